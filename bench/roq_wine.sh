#!/usr/bin/env bash
# roq.exe under Wine against the native roq, in one run, on the same 480x352
# clip of 120 frames (ffmpeg's testsrc2): one thread and all threads on both,
# best of RUNS (default 3) wall-clock times each, the programs taking turns
# run by run. Reports the times, Wine's
# one-thread time over native's (goal: at most 1.3) and all threads' speed-up
# over one thread under Wine (goal: at least 3 on 8 or more cores), with the
# machine's load, since other work on it moves the figures.
#   bench/roq_wine.sh [native build dir] [windows build dir]
# Defaults: build-bench (configured and built here, Release) and build-win
# (built with scripts/build-windows.sh beforehand). With ROQ_EXE_BEFORE set to
# an earlier roq.exe, that one takes its turns too, and its ratios are printed
# under the current ones.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native_build=${1:-build-bench}
win_build=${2:-build-win}
runs=${RUNS:-3}
cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$native_build" -j6 --target roq >/dev/null
roq=$root/$native_build/bin/roq
roq_exe=$root/$win_build/bin/roq.exe
[ -f "$roq_exe" ] || { echo "roq_wine.sh: $roq_exe is missing; run scripts/build-windows.sh first" >&2; exit 2; }
before_exe=${ROQ_EXE_BEFORE:-}
[ -z "$before_exe" ] || [ -f "$before_exe" ] || { echo "roq_wine.sh: $before_exe is missing" >&2; exit 2; }
for tool in wine wineboot wineserver ffmpeg; do
  command -v "$tool" >/dev/null || { echo "roq_wine.sh: $tool is missing; run scripts/install-deps.sh --all" >&2; exit 2; }
done

work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY

mkdir -p "$work/frames"
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=480x352:rate=30" -frames:v 120 "$work/frames/f%03d.tga"
{
  echo "INPUT_DIR frames"
  echo "FILENAME  out.roq"
  echo "INPUT"
  (cd "$work/frames" && ls f*.tga)
  printf "END_INPUT"
} >"$work/RoQ.param"
cp "$roq_exe" "$work/roq.exe"
[ -z "$before_exe" ] || cp "$before_exe" "$work/roq_before.exe"
# Stripped as scripts/package-windows.sh ships them: the build's debug
# information makes the file seven times larger, and Wine reads it at every start.
if command -v i686-w64-mingw32-strip >/dev/null; then
  for exe in "$work"/roq*.exe; do i686-w64-mingw32-strip "$exe"; done
fi
wineboot -i >/dev/null 2>&1
# A running Wine server for every run, as a Windows system has its kernel. It
# stays until the cleanup ends it: one that ends itself once idle a few
# seconds can do so just as the next run connects, which then fails.
wineserver -w
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

now() { date +%s.%N; }

# row [native] ARGS...: the shortest wall-clock time of $runs runs of roq.exe
# under Wine with ARGS, of the earlier roq.exe and, when the first word is
# "native", of the native roq, as "native wine before" ("-" for one not run).
# The programs take turns run by run, so that a change in the machine's load
# meets them all alike.
time_once() {
  local t0 t1
  t0=$(now)
  (cd "$work" && "$@" >/dev/null 2>"$work/err.txt") || { cat "$work/err.txt" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v z="$t1" 'BEGIN { printf "%.3f", z - a }'
}
shorter() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 < a + 0) a = b; printf "%s", a }'; }
row() {
  local with_native="" native_best="-" wine_best="" before_best="-" t i
  if [ "$1" = native ]; then
    with_native=1 native_best=""
    shift
  fi
  [ -z "$before_exe" ] || before_best=""
  for ((i = 0; i < runs; i++)); do
    if [ -n "$with_native" ]; then
      t=$(time_once "$roq" "$@") || exit 1
      native_best=$(shorter "$native_best" "$t")
    fi
    t=$(time_once wine roq.exe "$@") || exit 1
    wine_best=$(shorter "$wine_best" "$t")
    if [ -n "$before_exe" ]; then
      t=$(time_once wine roq_before.exe "$@") || exit 1
      before_best=$(shorter "$before_best" "$t")
    fi
  done
  echo "$native_best $wine_best $before_best"
}

cores=$(nproc)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
times=$(row --help)
read -r _ wine_start before_start <<<"$times"
times=$(row native --no-window --threads 1 RoQ.param)
read -r native_1 wine_1 before_1 <<<"$times"
times=$(row --no-window --threads 4 RoQ.param)
read -r _ wine_4 before_4 <<<"$times"
times=$(row native --no-window --threads 0 RoQ.param)
read -r native_all wine_all before_all <<<"$times"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "roq.exe under Wine against native roq: 480x352, 120 frames, best of $runs, $cores cores"
echo "load average before: $load_before, after: $load_after"
seconds() { [ "$1" = - ] && echo - || echo "$1 s"; }
printf '| %-22s | %8s | %8s | %13s |\n' "" native wine "wine (before)"
printf '| %-22s | %8s | %8s | %13s |\n' "start (--help)" - "$wine_start s" "$(seconds "$before_start")"
printf '| %-22s | %8s | %8s | %13s |\n' "1 thread" "$native_1 s" "$wine_1 s" "$(seconds "$before_1")"
printf '| %-22s | %8s | %8s | %13s |\n' "4 threads" - "$wine_4 s" "$(seconds "$before_4")"
printf '| %-22s | %8s | %8s | %13s |\n' "all threads" "$native_all s" "$wine_all s" "$(seconds "$before_all")"
echo "wine 1 thread / native 1 thread: $(ratio "$wine_1" "$native_1") (goal <= 1.3)"
echo "wine 1 thread / wine all threads: $(ratio "$wine_1" "$wine_all") (goal >= 3 on 8 or more cores)"
echo "native 1 thread / native all threads: $(ratio "$native_1" "$native_all")"
if [ -n "$before_exe" ]; then
  echo "before: wine 1 thread / native 1 thread: $(ratio "$before_1" "$native_1")"
  echo "before: wine 1 thread / wine all threads: $(ratio "$before_1" "$before_all")"
fi

#!/usr/bin/env bash
# What roq's checks of a long list of frames cost before the first frame is
# read, natively and as roq.exe under Wine: FRAMES (default 20000) frames of
# 16x16 and a sound file that is missing, so that the run is refused right
# after the frames were checked and the wall time is the checks' own (plus the
# program's start, shown on its own). Once with no earlier video of the RoQ
# file's name, once with one, where every frame is also compared with it.
# Best of RUNS (default 3) each, in milliseconds, and per frame.
#   bench/frame_checks.sh [native build dir] [windows build dir]
# Defaults: build-bench (configured and built here, Release) and build-win
# (built beforehand with scripts/build-windows.sh; left out when missing).
# The Wine prefix is made in the Windows build dir, as bench-wineprefix.
set -euo pipefail
cd "$(dirname "$0")/.."
native_build=$(realpath -m "${1:-build-bench}")
win_build=$(realpath -m "${2:-build-win}")
frames=${FRAMES:-20000}
runs=${RUNS:-3}
cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$native_build" -j6 --target roq >/dev/null
roq_exe=$win_build/bin/roq.exe
with_wine=1
if [ ! -f "$roq_exe" ] || ! command -v wine >/dev/null; then
  echo "frame_checks.sh: no $roq_exe or no wine; measuring the native roq only" >&2
  with_wine=0
fi

work=$(mktemp -d)
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ "$with_wine" = 1 ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY

mkdir -p "$work/frames"
python3 - "$work/frames" "$frames" <<'PY'
import struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16, 16, 24, 0) + bytes(16 * 16 * 3)
for i in range(1, count + 1):
    with open(f"{folder}/f{i:05d}.tga", "wb") as f:
        f.write(tga)
PY
# param NAME OUTPUT: the job, refused at the missing sound.
param() {
  {
    printf 'INPUT_DIR frames\nFILENAME  %s\nSOUND     missing.wav\nINPUT\n' "$2"
    (cd "$work/frames" && ls)
    printf 'END_INPUT'
  } >"$work/$1.param"
}
param new new.roq
param earlier earlier.roq
printf 'an earlier video' >"$work/earlier.roq"
cp "$native_build/bin/roq" "$work/roq"
[ "$with_wine" = 1 ] && cp "$roq_exe" "$work/roq.exe"

now() { date +%s.%N; }
# best COMMAND...: the shortest wall time of $runs runs, in milliseconds; the
# run must be refused for the missing sound and nothing else.
best() {
  local t0 t1 b="" i
  for ((i = 0; i < runs; i++)); do
    t0=$(now)
    (cd "$work" && "$@" >/dev/null 2>"$work/err.txt") && { echo "frame_checks.sh: the job was not refused" >&2; exit 1; }
    t1=$(now)
    grep -q 'missing.wav' "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { t = (z - a) * 1000; if (b == "" || t < b) b = t; printf "%.0f", b }')
  done
  echo "$b"
}
# Like best, for a command that succeeds.
best_ok() {
  local t0 t1 b="" i
  for ((i = 0; i < runs; i++)); do
    t0=$(now)
    (cd "$work" && "$@" >/dev/null 2>&1) || true
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { t = (z - a) * 1000; if (b == "" || t < b) b = t; printf "%.0f", b }')
  done
  echo "$b"
}
per_frame() { awk -v t="$1" -v s="$2" -v n="$frames" 'BEGIN { printf "%.3f", (t - s) / n }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
native_start=$(best_ok ./roq --help)
native_new=$(best ./roq --no-window new.param)
native_earlier=$(best ./roq --no-window earlier.param)
if [ "$with_wine" = 1 ]; then
  export WINEPREFIX="$win_build/bench-wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  # A running Wine server for every run, as a Windows system has its kernel.
  wine cmd /c exit >/dev/null 2>&1 || true
  wine_start=$(best_ok wine roq.exe --help)
  wine_new=$(best wine roq.exe --no-window new.param)
  wine_earlier=$(best wine roq.exe --no-window earlier.param)
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "roq's checks of $frames frames before the first is read, best of $runs, in ms (per frame after the start)"
echo "load average before: $load_before, after: $load_after"
printf '| %-24s | %16s | %16s |\n' "" native wine
row() { printf '| %-24s | %7s %8s | %7s %8s |\n' "$@"; }
row "start (--help)" "$native_start" "" "${wine_start:--}" ""
row "no earlier video" "$native_new" "$(per_frame "$native_new" "$native_start")" "${wine_new:--}" \
  "$([ "$with_wine" = 1 ] && per_frame "$wine_new" "$wine_start")"
row "an earlier video" "$native_earlier" "$(per_frame "$native_earlier" "$native_start")" "${wine_earlier:--}" \
  "$([ "$with_wine" = 1 ] && per_frame "$wine_earlier" "$wine_start")"

#!/usr/bin/env bash
# Start-up of the Linux program beside xlogo (x11-apps), started the same way
# in the same virtual X server: the time from starting the process to its
# top-level window being mapped, and the peak resident memory.
#
#   bench/startup.sh [FILMWRIGHT] [RUNS]
#
# FILMWRIGHT defaults to build/bin/filmwright, RUNS to 10. The two programs
# take turns, so that both see the same machine. bench/map_timer.cpp does the
# timing (it sees the MapNotify on the root window, as there is no window
# manager) and reads the peak RSS from wait4(), as /usr/bin/time does; one run
# of each under /usr/bin/time -v cross-checks the memory figure. An empty FLTK
# window (bench/empty_fltk_window.cpp) shows what the toolkit itself costs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$root/build/bin/filmwright}"
runs="${2:-10}"
title="Filmwright v1.0 by Tamberlo"

for tool in Xvfb xlogo c++ /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is not installed" >&2; exit 2; }
done
[ -x "$program" ] || { echo "startup.sh: $program is not an executable program" >&2; exit 2; }
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

work="$(mktemp -d)"
xvfb_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

c++ -O2 -std=c++20 "$root/bench/map_timer.cpp" -lX11 -o "$work/map_timer"
c++ -O2 -std=c++20 "$root/bench/empty_fltk_window.cpp" -lfltk -lX11 -o "$work/empty_fltk_window"

# shellcheck source=tests/support/xvfb.sh
. "$root/tests/support/xvfb.sh"
start_xvfb "$work" startup.sh || exit 1

# The program runs from a folder of its own, as the screenshot script does.
mkdir -p "$work/run"
cd "$work/run"

# One run before counting, so that both start from warm file caches.
"$work/map_timer" "$title" "$program" >/dev/null
"$work/map_timer" xlogo xlogo >/dev/null 2>&1
"$work/map_timer" "empty FLTK window" "$work/empty_fltk_window" >/dev/null

: >"$work/filmwright.txt"
: >"$work/xlogo.txt"
: >"$work/empty.txt"
for _ in $(seq "$runs"); do
  "$work/map_timer" "$title" "$program" >>"$work/filmwright.txt"
  "$work/map_timer" xlogo xlogo 2>/dev/null >>"$work/xlogo.txt"
  "$work/map_timer" "empty FLTK window" "$work/empty_fltk_window" >>"$work/empty.txt"
done

# Peak RSS once more through /usr/bin/time -v, ending the program as above.
time_rss() {
  local name="$1"
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1 &
  local time_pid=$! child=""
  for _ in $(seq 100); do
    child="$(pgrep -P "$time_pid" || true)"
    [ -n "$child" ] && xdotool search --onlyvisible --name "^${name}\$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.3
  [ -n "$child" ] && kill "$child"
  wait "$time_pid" 2>/dev/null || true
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

summary() {
  sort -n -k1,1 "$1" | awk '
    { t[NR] = $1; sum += $1; if ($2 > rss) rss = $2 }
    END {
      median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%8.1f %8.1f %8.1f %8.1f %10.1f", t[1], median, sum / NR, t[NR], rss / 1024
    }'
}

echo "start to window mapped, $runs runs each (ms), peak RSS (MiB)"
printf "%-12s %8s %8s %8s %8s %10s %12s\n" program min median mean max "peak RSS" "time -v RSS"
if command -v xdotool >/dev/null; then
  film_time_rss="$(time_rss "$title" "$program")"
  xlogo_time_rss="$(time_rss xlogo xlogo)"
else
  film_time_rss="?"
  xlogo_time_rss="?"
fi
printf "%-12s %s %9s KiB\n" filmwright "$(summary "$work/filmwright.txt")" "$film_time_rss"
printf "%-12s %s %9s KiB\n" xlogo "$(summary "$work/xlogo.txt")" "$xlogo_time_rss"
printf "%-12s %s\n" "empty FLTK" "$(summary "$work/empty.txt")"
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
awk -v f="$(median "$work/filmwright.txt")" -v x="$(median "$work/xlogo.txt")" \
  'BEGIN { printf "median ratio filmwright / xlogo: %.2f (goal: at most 2)\n", f / x }'

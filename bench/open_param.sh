#!/usr/bin/env bash
# Open Param on parameter files of millions of frame names, in three orders
# (as Save Param writes them, seven shots woven together, random): read into
# the form without a display and in the real window under a virtual X server,
# each beside sort(1) ordering the same names case-insensitively.
#   bench/open_param.sh [build dir] [frames]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build=${1:-build-bench}
frames=${2:-5000000}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target open_param_bench >/dev/null
bench="$build/bin/open_param_bench"
work=$(mktemp -d)
xvfb_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/support/xvfb.sh
. "$root/tests/support/xvfb.sh"
start_xvfb "$work" open_param.sh || exit 1

peak() {  # runs the command given; prints its whole run's peak memory
  /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out"
  awk '{ printf "peak %.0f MiB", $1 / 1024 }' "$work/time"
}
opening() { sed -n 's/^open 1: .* in \([0-9.]*\) s.*/\1 s/p' "$work/out"; }

for order in sorted interleaved shuffled; do
  "$bench" write "$work/job.param" "$frames" "$order"
  sed -n '/^INPUT$/,/^END_INPUT/p' "$work/job.param" | sed '1d;$d' >"$work/names"
  headless_peak=$(peak "$bench" open "$work/job.param")
  headless=$(opening)
  window_peak=$(peak "$bench" open-window "$work/job.param")
  window=$(opening)
  start=$(date +%s.%N)
  sort_peak=$(peak sort -f -S 2G "$work/names")
  sorting=$(awk -v from="$start" -v to="$(date +%s.%N)" 'BEGIN { print to - from }')
  printf '%s names, %s: Open Param %s (%s), in the window %s (%s); sort -f %.2f s (%s)\n' \
    "$frames" "$order" "$headless" "$headless_peak" "$window" "$window_peak" "$sorting" "$sort_peak"
done

#!/usr/bin/env bash
# Open Param on parameter files of millions of frame names, in three orders
# (as Save Param writes them, seven shots woven together, random), each beside
# sort(1) ordering the same names case-insensitively.
#   bench/open_param.sh [build dir] [frames]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
frames=${2:-5000000}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFW_BENCH=ON -DFW_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target open_param_bench >/dev/null
bench="$build/bin/open_param_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds_and_peak() {  # prints "S s, P MiB" for the command given
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out"
  awk '{ printf "%.2f s, peak %.0f MiB", $1, $2 / 1024 }' "$work/time"
}

for order in sorted interleaved shuffled; do
  "$bench" write "$work/job.param" "$frames" "$order"
  sed -n '/^INPUT$/,/^END_INPUT/p' "$work/job.param" | sed '1d;$d' >"$work/names"
  ours=$(seconds_and_peak "$bench" open "$work/job.param")
  reading=$(sed -n 's/^open 1: .* in \([0-9.]*\) s.*/\1/p' "$work/out")
  peer=$(seconds_and_peak sort -f -S 2G "$work/names")
  echo "$frames names, $order: Open Param $reading s ($ours for the whole process); sort -f: $peer"
done

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time.
#   scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DFW_FUZZ=ON -DFW_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cat tests/fuzz/CMakeLists.txt tests/fuzz/*.cmake 2>/dev/null | grep -o 'fw_add_fuzzer([a-z_0-9]*' \
  | sed 's/fw_add_fuzzer(//' | grep -vx name | sort -u || true)
cmake --build "$build" -j"$(nproc)" --target $targets
for t in $targets; do
  exe=$(find "$build" -name "$t" -type f -perm -u+x | head -n 1)
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "fuzzing $t for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" 2>"$build/$t.log" \
    || { tail -n 40 "$build/$t.log"; echo "fuzzer $t found a fault"; exit 1; }
done

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the format
# check, the native tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzzers for a few seconds each, the Windows build's tests under Wine, the
# screenshots of the real windows and a user's walk-through on both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "installing what is missing"
scripts/install-deps.sh --all

step "format"
scripts/check-format.sh
scripts/check-xvfb.sh

step "native build and tests (sanitizers)"
cmake -S . -B build-test -DFW_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs" --timeout 300 | tee build-test/ctest.log

step "fuzzing"
scripts/fuzz.sh "${FW_FUZZ_SECONDS:-10}"

step "Windows build and its tests under Wine"
scripts/build-windows.sh build-win
scripts/test-windows.sh build-win | tee build-win/ctest.log

step "screenshots of the real windows (kept in artifacts/screenshots)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DFW_TESTS=OFF >/dev/null
cmake --build build-release -j"$jobs"
tests/e2e/screenshot.sh artifacts/screenshots build-release/bin/filmwright build-win/bin/Filmwright.exe

step "walk-through in real windows: the installed Linux build (artifacts/e2e-linux)"
tests/e2e/walkthrough.sh --build build-release --out artifacts/e2e-linux

step "walk-through in real windows: the Windows zip under Wine (artifacts/e2e-windows)"
tests/e2e/walkthrough.sh --windows --build build-win --out artifacts/e2e-windows

step "the sort-order job: one RoQ.param on both builds"
cmp artifacts/e2e-linux/sorted-RoQ.param artifacts/e2e-windows/sorted-RoQ.param

step "all tests passed"
# One closing line for both test runs (the scripts above stop at the first failure).
total=$(cat build-test/ctest.log build-win/ctest.log | sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
  | awk '{ n += $1 } END { print n + 0 }')
echo "tests: $total passed, 0 failed"

#!/usr/bin/env bash
# Cross-builds the 32-bit Windows programs and tests with mingw-w64.
#   scripts/build-windows.sh [build-dir] [extra cmake arguments...]
# The build directory defaults to build-win beside the sources.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
shift $(( $# > 0 ? 1 : 0 ))

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" "$@"
cmake --build "$build" --parallel "$(nproc)"

#!/usr/bin/env bash
# Packs the Windows programs of a cross build into one zip a user unpacks
# anywhere they can write: a folder Filmwright holding Filmwright.exe and, beside
# it, the encoder roq.exe that Make RoQ starts.
#   scripts/package-windows.sh [build-dir] [output.zip]
# The build directory defaults to build-win (made by scripts/build-windows.sh),
# the zip to Filmwright-<version>-win32.zip in the build directory. Needs only
# cmake, whose tar command writes the zip (and mingw-w64's strip when it is there).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
if [ ! -d "$build" ]; then
  echo "package-windows.sh: $build does not exist; run scripts/build-windows.sh first" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
zip="${2:-$build/Filmwright-${version:-1.0}-win32.zip}"
case "$zip" in
  /*) ;;
  *) zip="$PWD/$zip" ;;
esac

for program in Filmwright.exe roq.exe; do
  if [ ! -f "$build/bin/$program" ]; then
    echo "package-windows.sh: $build/bin/$program is missing; run scripts/build-windows.sh first" >&2
    exit 2
  fi
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Filmwright"
cp "$build/bin/Filmwright.exe" "$build/bin/roq.exe" "$stage/Filmwright/"
# The debugging information of a RelWithDebInfo build is no use to a user.
if command -v i686-w64-mingw32-strip >/dev/null; then
  i686-w64-mingw32-strip "$stage/Filmwright/Filmwright.exe" "$stage/Filmwright/roq.exe"
fi
# Written beside the zip and renamed at the end, so a failed run never leaves
# a zip that looks complete.
rm -f "$zip.partial"
(cd "$stage" && cmake -E tar cf "$zip.partial" --format=zip Filmwright)
mv -f "$zip.partial" "$zip"
echo "package-windows.sh: wrote $zip"

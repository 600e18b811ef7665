#!/usr/bin/env bash
# Runs the cross-built tests against the real platform under Wine, in a
# virtual X display.
#   scripts/test-windows.sh [build-dir] [extra ctest arguments...]
# The build directory defaults to build-win; build it first with
# scripts/build-windows.sh. The Wine prefix lives inside the build directory,
# so nothing outside it is touched. Exits non-zero when any test fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
shift $(( $# > 0 ? 1 : 0 ))

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-windows.sh: $build holds no configured build; run scripts/build-windows.sh first" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"
for tool in wine wineboot wineserver xvfb-run ctest; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows.sh: $tool is missing; run scripts/install-deps.sh --all" >&2
    exit 2
  fi
done

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Gecko or Mono: their installers would ask questions on the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A small file system for the tests of a full disk, where one can be mounted
# (as root); without it those tests skip.
small_disk="$build/small-disk"
mkdir -p "$small_disk"
if mount -t tmpfs -o size=512k fw-small-disk "$small_disk" 2>/dev/null; then
  trap 'umount -l "$small_disk" 2>/dev/null || true' EXIT
  export FW_SMALL_DISK="Z:${small_disk//\//\\}"
fi

# Everything runs inside one virtual display. The prefix is created (or
# brought up to date) once, and the Wine server is waited for at the end so
# that it never outlives the display it draws on.
# The inner script is expanded by the shell inside the display, not here.
rc=0
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  set -u
  build="$1"; shift
  start=$(date +%s)
  if ! wineboot -i >/dev/null 2>&1; then
    echo "test-windows.sh: wineboot could not set up $WINEPREFIX" >&2
    exit 2
  fi
  # Unmanaged windows: with no window manager on the display, Wine would
  # otherwise wait two seconds for one each time a window is hidden.
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  echo "test-windows.sh: $(wine --version) prefix ready in $(( $(date +%s) - start )) s ($WINEPREFIX)"
  ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel "$(nproc)" "$@"
  rc=$?
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  exit $rc
' test-windows "$build" "$@" || rc=$?
exit "$rc"

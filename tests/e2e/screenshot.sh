#!/usr/bin/env bash
# Starts the program in a virtual X server, waits for its main window and keeps
# screenshots (PNG) of what a user would see: the main window, the About box,
# an error box (Make RoQ where "RoQ.param" cannot be created, since a folder
# of that name is in the way) and, for the Linux build, the question before a
# saved file is replaced. Save Param under the name "job" has to write
# job.param. Then closes the program with File > Close and checks that it ends
# with exit code 0.
#
#   tests/e2e/screenshot.sh OUTDIR LINUX_PROGRAM [WINDOWS_EXE]
#
# LINUX_PROGRAM is the `filmwright` of a Linux build; WINDOWS_EXE, when given,
# is a Filmwright.exe run the same way under wine. Each program runs from a copy
# in a fresh folder, so nothing is written beside the build. Fails (non-zero)
# when a window does not appear within the time limit or the program does not
# end as it should. Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OUTDIR LINUX_PROGRAM [WINDOWS_EXE]" >&2
  exit 2
fi
out="$1"
linux="$2"
windows="${3:-}"
title="Filmwright v1.0 by Tamberlo"
wait_seconds="${FW_WINDOW_TIMEOUT:-30}"
# Wine's first start in a new prefix takes a while longer.
wine_wait_seconds="${FW_WINE_WINDOW_TIMEOUT:-120}"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 2; }
done
[ -x "$linux" ] || { echo "screenshot.sh: $linux is not an executable program" >&2; exit 2; }
if [ -n "$windows" ]; then
  [ -f "$windows" ] || { echo "screenshot.sh: $windows does not exist" >&2; exit 2; }
  command -v wine >/dev/null || { echo "screenshot.sh: wine is not installed" >&2; exit 2; }
fi
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -d "$work/wineprefix" ]; then
    # The Wine server is waited for so that it never outlives the display it draws on.
    WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$work/wineprefix" wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb "$work" screenshot.sh || exit 1

# Prints the id of the first window whose name is exactly $1, waiting up to $2 seconds.
find_window() {
  local name="$1" seconds="$2" id=""
  for _ in $(seq $((seconds * 10))); do
    id="$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1 || true)"
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

gone() {
  local name="$1"
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  return 1
}

shoot() {
  # Lets the window finish drawing first.
  sleep 0.5
  import -window "$1" "$2"
  echo "screenshot.sh: saved $2"
}

# click WINDOW "X Y"
click() {
  local x y
  read -r x y <<<"$2"
  xdotool mousemove --window "$1" "$x" "$y" click 1
  sleep "$pause"
}

# Keys go to the focused window; without a window manager nobody moves the focus.
press() {
  xdotool windowfocus "$1" 2>/dev/null || true
  xdotool key "$2"
  sleep "$pause"
}

# Where the menus and the Make RoQ button are, from the main window's origin
# (the client area: without a window manager neither build has a frame). Wine
# needs longer to open a menu.
set_layout() {
  case "$1" in
    linux) pause=0.3 ;;
    windows) pause=1.5 ;;
  esac
  file_menu="18 9"
  help_menu="54 9"
  about_item="60 28"
  save_item="30 44"
  close_item="30 79"
  make_roq="287 416"
}

run_one() {
  local kind="$1" program="$2" seconds="$3"
  local dir="$work/$kind"
  mkdir -p "$dir/RoQ.param"
  cp "$program" "$dir/"
  local exe
  exe="$dir/$(basename "$program")"
  set_layout "$kind"
  echo "screenshot.sh: starting the $kind build"
  if [ "$kind" = windows ]; then
    (cd "$dir" && WINEPREFIX="$work/wineprefix" WINEDEBUG=-all exec wine "$exe") >"$dir/output.log" 2>&1 &
  else
    (cd "$dir" && exec "$exe") >"$dir/output.log" 2>&1 &
  fi
  app_pid=$!

  local main
  if ! main="$(find_window "$title" "$seconds")"; then
    echo "screenshot.sh: no window titled \"$title\" appeared within ${seconds} s ($kind build)" >&2
    cat "$dir/output.log" >&2
    import -window root "$out/$kind-no-window.png" || true
    return 1
  fi
  shoot "$main" "$out/$kind-main.png"

  # Help > About: the modal box, centred over the main window.
  click "$main" "$help_menu"
  click "$main" "$about_item"
  local about
  if ! about="$(find_window "About Filmwright" 10)"; then
    echo "screenshot.sh: the About box did not open ($kind build)" >&2
    return 1
  fi
  shoot root "$out/$kind-about.png"
  press "$about" Escape
  gone "About Filmwright" || { echo "screenshot.sh: Escape did not close the About box ($kind build)" >&2; return 1; }

  # Make RoQ cannot create RoQ.param: the error box with the stop icon.
  click "$main" "$make_roq"
  local box
  if ! box="$(find_window "Error!" 10)"; then
    echo "screenshot.sh: Make RoQ showed no error box ($kind build)" >&2
    return 1
  fi
  shoot root "$out/$kind-message-box.png"
  press "$box" Return
  gone "Error!" || { echo "screenshot.sh: Enter did not close the error box ($kind build)" >&2; return 1; }

  # File > Save Param under the name "job": the dialog adds ".param"; saving
  # again asks before replacing (the question with the warning icon).
  click "$main" "$file_menu"
  click "$main" "$save_item"
  if ! find_window "Save As" 20 >/dev/null; then
    echo "screenshot.sh: Save Param showed no save dialog ($kind build)" >&2
    return 1
  fi
  sleep "$pause"
  xdotool type job
  xdotool key Return
  for _ in $(seq 50); do
    [ -f "$dir/job.param" ] && break
    sleep 0.1
  done
  if [ ! -f "$dir/job.param" ]; then
    echo "screenshot.sh: saving as \"job\" wrote no job.param ($kind build)" >&2
    return 1
  fi
  if [ "$kind" = linux ]; then
    click "$main" "$file_menu"
    click "$main" "$save_item"
    find_window "Save As" 20 >/dev/null || { echo "screenshot.sh: no second save dialog" >&2; return 1; }
    sleep "$pause"
    xdotool type job
    xdotool key Return
    local question
    if ! question="$(find_window "Confirm Save As" 10)"; then
      echo "screenshot.sh: saving over job.param asked nothing ($kind build)" >&2
      return 1
    fi
    shoot root "$out/$kind-replace-question.png"
    # No (the default) goes back to the chooser, which Escape then cancels.
    press "$question" Return
    find_window "Save As" 10 >/dev/null || { echo "screenshot.sh: No did not return to the chooser" >&2; return 1; }
    sleep "$pause"
    xdotool key Escape
    gone "Save As" || { echo "screenshot.sh: Escape did not cancel the chooser" >&2; return 1; }
  fi

  # File > Close ends the program with exit code 0.
  click "$main" "$file_menu"
  click "$main" "$close_item"
  local status=0
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "screenshot.sh: File > Close did not end the program ($kind build)" >&2
    return 1
  fi
  wait "$app_pid" || status=$?
  app_pid=""
  if [ "$status" != 0 ]; then
    echo "screenshot.sh: the program ended with exit code $status ($kind build)" >&2
    cat "$dir/output.log" >&2
    return 1
  fi
  echo "screenshot.sh: the $kind build closed with exit code 0"
}

failed=0
run_one linux "$linux" "$wait_seconds" || failed=1
if [ -n "$windows" ]; then
  run_one windows "$windows" "$wine_wait_seconds" || failed=1
fi
exit "$failed"

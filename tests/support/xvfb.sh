# shellcheck shell=bash
# Sourced by the scripts that need a virtual X display of their own.
#   start_xvfb WORKDIR NAME   starts Xvfb on a display it picks itself, exports
#                             DISPLAY, sets xvfb_pid; on failure prints the
#                             server's log under NAME and returns 1.
start_xvfb() {
  local work="$1" name="$2"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  # shellcheck disable=SC2034 # read by the script that sources this file
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "$name: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}

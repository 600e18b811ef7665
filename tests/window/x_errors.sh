#!/usr/bin/env bash
# X errors and a lost display: a refused request is reported and the program
# carries on; losing the display ends it with a message and exit code 1
# instead of leaving it hanging or silent. The second half runs Filmwright
# itself and takes its display away.
#   tests/window/x_errors.sh X_ERROR_PROBE FILMWRIGHT
set -uo pipefail
probe="$1"
program="$2"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "x_errors.sh: $tool is not installed" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "x_errors.sh: $*" >&2
  exit 1
}

# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb "$work" x_errors.sh || exit 1

"$probe" >"$work/probe.out" 2>"$work/probe.err"
rc=$?
grep -q "^filmwright: X error: BadWindow.*carrying on$" "$work/probe.err" || fail "no report of the refused request: $(cat "$work/probe.err")"
grep -qx "carried on" "$work/probe.out" || fail "the probe did not carry on after the refused request"
grep -q "connection to the display .* was lost" "$work/probe.err" || fail "no message when the display was lost: $(cat "$work/probe.err")"
[ "$rc" -eq 1 ] || fail "the probe ended with $rc after losing the display, not 1"
echo "x_errors.sh: a refused request was reported and carried on; losing the connection ended with 1"

mkdir "$work/run"
(cd "$work/run" && exec "$program") 2>"$work/app.err" &
app_pid=$!
for _ in $(seq 100); do
  xdotool search --name "^Filmwright v1.0 by Tamberlo\$" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --name "^Filmwright v1.0 by Tamberlo\$" >/dev/null 2>&1 || fail "the main window did not appear"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Filmwright was still running 10 s after its display went away"
wait "$app_pid"
rc=$?
app_pid=""
grep -q "^filmwright: the connection to the display .* was lost; the program ends$" "$work/app.err" \
  || fail "Filmwright said nothing of the lost display: $(cat "$work/app.err")"
[ "$rc" -eq 1 ] || fail "Filmwright ended with $rc after losing its display, not 1"
echo "x_errors.sh: Filmwright ended with 1 and a message when its display went away"

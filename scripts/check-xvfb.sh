#!/usr/bin/env bash
# Fails when a script starts a virtual X server without -noreset: such a server
# resets whenever its last client leaves, and a client that connects in that
# moment cannot open the display.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
  | xargs grep -nE '(^|[;&|]|exec|then|do)[[:space:]]*(Xvfb|xvfb-run)[[:space:]]' \
  | grep -v -- '-noreset' || true)
if [ -n "$bad" ]; then
  echo "check-xvfb.sh: Xvfb started without -noreset:" >&2
  echo "$bad" >&2
  exit 1
fi

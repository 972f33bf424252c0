#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb) with a window
# manager (twm), as Qt's xcb platform would show it.
#   tests/under_window_manager.sh COMMAND [ARG...]
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
until [ -s "$work/display" ]; do kill -0 "${pids[0]}" || exit 1; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
LANG=C twm -f "$(dirname "$0")/twmrc" 2>/dev/null &
pids+=($!)
until xdotool search --name '^TWM Icon Manager$' >/dev/null 2>&1; do kill -0 "${pids[1]}" || exit 1; sleep 0.05; done
"$@"

#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb) with a window
# manager (twm), as Qt's xcb platform would show it.
#   tests/under_window_manager.sh COMMAND [ARG...]
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# What the display's programs said, for a start that failed.
said() { tail -n 20 "$work"/*.err >&2 2>/dev/null || true; }
# wait_for WHAT PID COMMAND...: until COMMAND succeeds, while PID lives, 30 s at most.
wait_for() {
  local what=$1 pid=$2 deadline=$((SECONDS + 30))
  shift 2
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { echo "$what ended before it was ready" >&2; said; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "$what not ready within 30 s" >&2; said; exit 1; }
    sleep 0.05
  done
}
# A server that is going away removes its display's socket as it ends, even
# when a new server has just taken that display: the new one's window
# manager then finds no server. Servers that pick their display themselves
# (-displayfd alone) all start from :0, so this picks its own from :100 on,
# and the runs of this script take turns, each from its server's start to
# its end.
exec 4>"${TMPDIR:-/tmp}/brenmoor-display.lock"
flock 4
# A display another server holds ends ours at once: the next one is tried.
# An X server resets when its last client leaves and drops whoever connects
# meanwhile: the first xdotool below may come and go before twm connects.
for display in $(seq 100 199); do
  [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" 4>&- &
  pids=($!)
  deadline=$((SECONDS + 30))
  until [ -s "$work/display" ] || ! kill -0 "${pids[0]}" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.05
  done
  [ -s "$work/display" ] && break
  kill "${pids[0]}" 2>/dev/null || true
  wait "${pids[0]}" 2>/dev/null || true
done
[ -s "$work/display" ] || { echo "Xvfb found no free display from :100 to :199" >&2; said; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
LANG=C twm -f "$(dirname "$0")/twmrc" 2>"$work/twm.err" 4>&- &
pids+=($!)
wait_for twm "${pids[1]}" sh -c "xdotool search --name '^TWM Icon Manager\$' >/dev/null 2>&1"
"$@" 4>&-

#!/usr/bin/env bash
# Runs a Windows program under Wine with its COM1 on DEVICE (the simulated
# pod's pseudo-terminal), in a private prefix, in a mount namespace of its own
# where /dev/ttyS0 is /dev/null: nothing started here reaches the machine's
# real serial port, whatever Wine maps. Wine's output is dropped; the
# program's goes to stdout and stderr. Windows are shown on the X display
# BRENMOOR_WINE_DISPLAY; with none, a program gets no display.
#   tests/wine/wine_run.sh PREFIX DEVICE PROGRAM [ARG...]
set -euo pipefail

if [ -z "${BRENMOOR_WINE_GUARDED:-}" ]; then
  userns=()
  [ "$(id -u)" -ne 0 ] && userns=(--map-root-user)
  exec unshare --mount --propagation private "${userns[@]}" env BRENMOOR_WINE_GUARDED=1 "$0" "$@"
fi
if [ -e /dev/ttyS0 ]; then mount --bind /dev/null /dev/ttyS0; fi

PREFIX=$1 DEVICE=$2
shift 2
export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=${BRENMOOR_WINE_DISPLAY:-}
unset WAYLAND_DISPLAY

# No wineserver, and so no Windows program, outlives the run, even a
# terminated one (SIGKILL skips this: then `wineserver -k` with the same
# WINEPREFIX ends them).
trap 'wineserver -k 2>/dev/null || true' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
wineserver -k 2>/dev/null || true
wineserver -w
if [ ! -f "$PREFIX/system.reg" ]; then
  mkdir -p "$PREFIX"
  wineboot --init >/dev/null 2>&1
fi
# COM1 is the pod's line from the next start of the wineserver on.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$DEVICE" /f >/dev/null 2>&1
wineserver -k
wineserver -w

# In the background, so that a TERM or INT is handled at once, not when the
# program ends.
wine "$@" <&0 2> >(grep -v -e '^wine: ' -e '^[0-9a-f]*:err:' >&2) &
status=0
wait $! || status=$?
exit $status

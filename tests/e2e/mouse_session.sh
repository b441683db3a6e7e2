#!/usr/bin/env bash
# End to end: real mouse clicks (xdotool under Xvfb) in the program under Wine against a telnet
# host on loopback that shows a line of words and records what it receives: a double-clicked word
# reaches the host with CR.
#
# Usage: mouse_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open mouse "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/mouse_host.py" "$E2E_WORK" || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
sleep 2
import -window "$wid" "$artifacts/e2e_mouse.png" 2>/dev/null

# The client area starts below the menu bar; the first row's cells are a few pixels down.
top=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')
left=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
xdotool mousemove "$((left + 10))" "$((top + 19 + 6))" click --repeat 2 --delay 80 1
for _ in $(seq 30); do
  grep -q $'hello\r' "$E2E_WORK/received" 2>/dev/null && break
  sleep 0.1
done
if grep -q $'hello\r' "$E2E_WORK/received" 2>/dev/null; then
  e2e_log "a double-clicked word reached the host"
else
  e2e_fail "the double-clicked word did not reach the host: $(e2e_hex "$E2E_WORK/received" 2>/dev/null)"
fi
touch "$E2E_WORK/hangup"
e2e_close

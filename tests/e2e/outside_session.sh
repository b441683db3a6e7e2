#!/usr/bin/env bash
# End to end: a scripted telnet host (outside_host.py) drives the program with host command
# strings that run a program (RUN/S), create and read an automation object (OLE) and run a
# VBScript whose function returns a command line (SCRIPT) and talk to the tests' own DDE server,
# and receives each reply; then the calculator typed at the local command line sends its result
# with F1, and the COLOR and KEYS screens are kept as pictures.
#
# Usage: outside_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open outside "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/outside_host.py" "$E2E_WORK" || exit 1
e2e_settings "$maker" AllowAccelerators=0 SaveMode=2 RemoteCmd1C=1 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
# The tests' DDE server is found by its service name on the program's path.
dde="$(cd "$(dirname "$exe")/tests/dde_server" && pwd)"
export WINEPATH="Z:${dde//\//\\}"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1

# RUN/S's exit code, OLE GET's count, the script's command's exit code, a missing program, the
# DDE server's data.
want=$'3\r1\r5\r-2\rfrom dde'
e2e_wait_received "${#want}" 400 || e2e_fail "the host did not get every reply"
sleep 0.3

# Typed at the local command line: the calculator on the status row, whose F1 sends its result;
# the colour and key screens, kept as pictures.
wid=$E2E_WINDOW
e2e_focus "$wid"
xdotool mousemove --window "$wid" 20 200 click 1 2>/dev/null || true
sleep 0.3
e2e_command "CALC"
xdotool type --delay 60 "5*3="
sleep 0.3
import -window "$wid" "$artifacts/e2e_outside_calc.png" 2>/dev/null
xdotool key F1
want+="15"
e2e_wait_received "${#want}" 100 || e2e_fail "the calculator's result did not reach the host"
e2e_command "COLOR"
import -window "$wid" "$artifacts/e2e_outside_color.png" 2>/dev/null || e2e_fail "no picture of COLOR"
xdotool key Return
sleep 0.3
e2e_command "KEYS"
import -window "$wid" "$artifacts/e2e_outside_keys.png" 2>/dev/null || e2e_fail "no picture of KEYS"
xdotool key Escape
sleep 0.3

got=$(e2e_hex "$E2E_WORK/received")
expected=$(printf '%s' "$want" | e2e_hex)
if [ "$got" = "$expected" ]; then
  e2e_log "the host received exactly: $got"
else
  e2e_fail "the host received '$got', expected '$expected'"
fi
e2e_close

#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb started with a settings file saved in the 132 x 43
# screen mode (status line off). A host on loopback writes an X at row 40, column 125 and asks for
# the cursor's position: the program's own answer, row 40, column 126, tells the screen it started
# with (an 80 x 24 screen clamps the cursor to row 24, column 80).
#
# Usage: screen_mode_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open screen_mode "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/screen_mode_host.py" "$E2E_WORK" || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 StatusLine=0 ScreenModeName=132X43 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1

want=$(printf '\033[40;126R' | e2e_hex)
e2e_wait_received 9 100 || true
got=$(e2e_hex "$E2E_WORK/received")
if [ "$got" = "$want" ]; then
  e2e_log "the program answered the cursor position of a 132 x 43 screen: $got"
else
  import -window "$E2E_WINDOW" "$artifacts/e2e_screen_mode.png" 2>/dev/null
  e2e_fail "expected the answer '$want' of a 132 x 43 screen, the host received '$got'"
fi
touch "$E2E_WORK/hangup"
e2e_close

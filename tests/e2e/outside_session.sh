#!/usr/bin/env bash
# End to end: a scripted telnet host (outside_host.py) drives the program with host command
# strings that run a program (RUN/S), create and read an automation object (OLE) and run a
# VBScript whose function returns a command line (SCRIPT) and talk to the tests' own DDE server
# (which ends the first conversation itself; a second DDEINITIATE brings the data), and receives
# each reply; then the calculator typed at the local command line sends its result
# with F1, and the COLOR and KEYS screens are kept as pictures. Last, on these settings (the
# download lock at its default, off), the host's SAVE, COPY/S, OPENO/S and CAPTURE of files in
# another folder, by a relative and a full path, are refused and leave the user's file as it was,
# and the same commands with plain names write into the download folder, never the current one.
#
# Usage: outside_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open outside "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

mkdir -p "$E2E_WORK/out"
printf 'the thesis\r\n' >"$E2E_WORK/out/thesis.doc"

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
# The one command sent after the DDE server ended its conversation fails, told in a box that is
# closed here as it comes; a DDE error after that would be a second box.
boxes=0
e2e_focus "$E2E_WINDOW"  # after the greeting, which is no box of these commands
for ((i = 0; i < 400; i++)); do
  e2e_wait_received "${#want}" 0 && break
  if xdotool search --onlyvisible --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null |
      grep -vqx "$E2E_WINDOW"; then
    [ "$boxes" = 0 ] && import -window root "$artifacts/e2e_outside_dde_error.png" 2>/dev/null
    boxes=$((boxes + $(e2e_close_boxes "$E2E_WINDOW" 1 Return)))
  fi
  sleep 0.1
done
e2e_wait_received "${#want}" 10 || e2e_fail "the host did not get every reply"
[ "$boxes" = 1 ] || e2e_fail "the DDE commands showed $boxes error boxes, expected 1"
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
# A product made negative that is zero sends a plain zero; a value past the hexadecimal form's
# 32 bits sends the error text.
e2e_command "CALC"
xdotool type --delay 60 "0*5-"
xdotool key F1
want+="0"
e2e_wait_received "${#want}" 100 || e2e_fail "the calculator's zero did not reach the host"
e2e_command "CALC"
xdotool type --delay 60 "99999999*99999999*999999=H"
xdotool key F1
want+="ERROR"
e2e_wait_received "${#want}" 100 || e2e_fail "the calculator's error text did not reach the host"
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

# The host's files, on settings that leave the download lock off: the run folder as it was before.
tag=$(basename "$E2E_WORK" | tr -dc 'A-Za-z0-9' | tail -c 6)
before=$(ls -A "$E2E_WORK/run" | sort)
touch "$E2E_WORK/go-writes"
# The refusals of SAVE (twice), COPY/S and CAPTURE are said in boxes; OPENO/S answers "03". The
# host sends its next group once the answer to the last came, so the boxes are closed meanwhile.
# A command that failed asks whether to suppress the host's commands: "n" answers No.
e2e_log "refusals of the host's writes outside the download folder: $(e2e_close_boxes "$wid" 4 n)"
for _ in $(seq 200); do [ -f "$E2E_WORK/writes-sent" ] && break; sleep 0.1; done
[ -f "$E2E_WORK/writes-sent" ] || e2e_fail "the host never sent all its writes"
sleep 2
import -window "$wid" "$artifacts/e2e_outside_writes.png" 2>/dev/null || true
# COPY/S and OPENO/S answer outside, then with plain names. An "n" meant for a notice reaches
# the host: only the answers' digits are compared.
answers() { tail -c +$((${#want} + 1)) "$E2E_WORK/received" | tr -dc '0-9'; }
for _ in $(seq 100); do [ "$(answers | wc -c)" -ge 8 ] && break; sleep 0.1; done
[ "$(answers)" = "01030000" ] || e2e_fail "the host's writes were answered '$(answers)', expected 01030000"
[ "$(cat "$E2E_WORK/out/thesis.doc")" = $'the thesis\r' ] ||
  e2e_fail "a host's command replaced the user's file outside the download folder"
[ "$(ls -A "$E2E_WORK/out")" = "thesis.doc" ] ||
  e2e_fail "a host's command wrote outside the download folder: $(ls -A "$E2E_WORK/out" | tr '\n' ' ')"
after=$(ls -A "$E2E_WORK/run" | sort)
[ "$before" = "$after" ] ||
  e2e_fail "a host's command wrote into the current folder: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
downloads=$(ls -d "$WINEPREFIX"/drive_c/users/*/Downloads/Wendrosta 2>/dev/null | head -n 1)
for name in "S$tag.KYS" "C$tag.TXT" "O$tag.TXT" "K$tag.TXT"; do
  if [ -n "$downloads" ] && [ -n "$(find -L "$downloads" -maxdepth 1 -iname "$name")" ]; then
    e2e_log "the host's $name landed in the download folder"
  else
    e2e_fail "the host's $name is not in the download folder ${downloads:-(none found)}"
  fi
done
[ -n "$downloads" ] && find -L "$downloads" -maxdepth 1 -iname "?$tag.*" -delete
e2e_close

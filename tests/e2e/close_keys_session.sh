#!/usr/bin/env bash
# End to end: the ways out of the program while it waits, keys pressed as a user presses them
# (xdotool under Xvfb) on the settings as shipped (accelerators on). Inside a transparent print
# the host never ends (tests/win32/key_host.py), Alt+F4 and the window's X window destroyed by
# another client each print what came (into the printer file named) and end the program. During
# an SSH login to a server that accepts and then says nothing, closing the window and
# File > Quit each end the program at once, with no box.
#
# Usage: close_keys_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open close_keys "$artifacts"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/../win32/key_host.py" "$E2E_WORK/received" || exit 1
e2e_settings "$maker" SaveMode=2 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

received() { stat -c %s "$E2E_WORK/received" 2>/dev/null || echo 0; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
elapsed_ms() { echo $((($(date +%s%N) - $1) / 1000000)); }
# menu_command LINE: Macros > Enter command (six menus on from the first), LINE and Enter.
menu_command() {
  e2e_focus "$E2E_WINDOW"
  xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
  sleep 0.4
  xdotool key --delay 60 Right Right Right Right Right Right Up Return
  sleep 0.5
  xdotool type --delay 30 "$1"
  xdotool key Return
  sleep 0.5
}
# File > Quit: the menu bar's first title, its last item.
file_quit() {
  xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
  sleep 0.4
  xdotool key --delay 60 Up Return
}
# ended_within TENTHS: true once the program's processes have all gone.
ended_within() {
  local i
  for ((i = 0; i < $1; i++)); do
    [ -z "$(e2e_program_pids)" ] && return 0
    sleep 0.1
  done
  return 1
}
# A program left running by a failed check is stopped before the next start.
stop_program() {
  local pids
  pids=$(e2e_program_pids)
  [ -n "$pids" ] && kill $pids 2>/dev/null
  [ -n "$E2E_PROGRAM_PID" ] && wait "$E2E_PROGRAM_PID" 2>/dev/null
  E2E_PROGRAM_PID=
  sleep 1
}

# print_then NAME WAY: a session whose host starts a transparent print it never ends; WAY
# (alt+F4, or "destroyed" for the X window destroyed by another client) must print what came
# and end the program within 30 s (the old program printed nothing and ran on unseen).
print_then() {
  local name=$1 way=$2 before start
  rm -f "$E2E_WORK/run/PRINT.TXT"
  E2E_GREETING_GONE=
  e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || { e2e_fail "$name: no window"; return; }
  e2e_focus "$E2E_WINDOW"
  before=$(received)
  for _ in $(seq 20); do
    e2e_type_keys type:x
    e2e_wait_received $((before + 1)) 10 && break
  done
  [ "$(received)" -gt "$before" ] || { e2e_fail "$name: no typed key reached the host"; stop_program; return; }
  menu_command "PRINTER PRINT.TXT"
  e2e_focus "$E2E_WINDOW"
  e2e_type_keys type:P
  sleep 1.5
  start=$(date +%s%N)
  if [ "$way" = destroyed ]; then
    xdotool windowclose "$E2E_WINDOW"
  else
    xdotool key "$way"
  fi
  if ended_within 300; then
    e2e_log "$name: the program ended $(elapsed_ms "$start") ms after"
    grep -q "OPEN ENDED PRINT" "$E2E_WORK/run/PRINT.TXT" 2>/dev/null ||
      e2e_fail "$name: what the print received was not printed"
  else
    e2e_fail "$name: the program ran on 30 s"
    stop_program
  fi
  E2E_PROGRAM_PID=
}

print_then "Alt+F4 inside a transparent print" alt+F4
print_then "the X window destroyed inside a transparent print" destroyed

# An SSH server that accepts and never says a word; it notes each connection it accepts.
"$E2E_PYTHON" - "$E2E_WORK/ssh.port" "$E2E_WORK/ssh.accepted" <<'PY' >/dev/null 2>&1 &
import socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
open(sys.argv[1] + ".tmp", "w").write(str(listener.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    connection, _ = listener.accept()
    held.append(connection)
    with open(sys.argv[2], "a") as f:
        f.write("accepted\n")
PY
ssh_server=$!
e2e_on_finish() { kill "$ssh_server" 2>/dev/null; }
for _ in $(seq 100); do [ -s "$E2E_WORK/ssh.port" ] && break; sleep 0.1; done
ssh_port=$(cat "$E2E_WORK/ssh.port" 2>/dev/null)

# login_then NAME WAY: the program logs in to the silent server; WAY (close: the window's
# close, as a window manager's close button asks it; quit: File > Quit) ends the program
# within 30 s with no box on the way (the old one showed a failure box first, or waited for Esc).
login_then() {
  local name=$1 way=$2 accepted start box=
  accepted=$(cat "$E2E_WORK/ssh.accepted" 2>/dev/null | wc -l)
  E2E_GREETING_GONE=
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://tuser@127.0.0.1:$ssh_port"
  for _ in $(seq 400); do
    [ "$(cat "$E2E_WORK/ssh.accepted" 2>/dev/null | wc -l)" -gt "$accepted" ] && break
    sleep 0.1
  done
  [ -s "$E2E_WORK/ssh.accepted" ] || e2e_log "$name: no connection seen"
  E2E_WINDOW=$(e2e_wait_window "127.0.0.1" 40)
  if [ -z "$E2E_WINDOW" ]; then
    e2e_fail "$name: no window"
    stop_program
    return
  fi
  e2e_focus "$E2E_WINDOW"
  sleep 2
  start=$(date +%s%N)
  if [ "$way" = close ]; then
    "$E2E_PYTHON" "$here/close_window.py" "$E2E_WINDOW"
  else
    file_quit
  fi
  local i ended=
  for ((i = 0; i < 300; i++)); do
    [ -z "$(e2e_program_pids)" ] && { ended=1; break; }
    [ -z "$box" ] && box=$(visible '^Wendrosta *$')
    sleep 0.1
  done
  if [ -n "$ended" ]; then
    e2e_log "$name: the program ended $(elapsed_ms "$start") ms after"
  else
    e2e_fail "$name: the program ran on 30 s"
    stop_program
  fi
  [ -z "$box" ] || e2e_fail "$name: a box was shown on the way out"
  E2E_PROGRAM_PID=
}

if [ -z "$ssh_port" ]; then
  e2e_fail "the silent SSH server did not start"
else
  login_then "closing the window during an SSH login" close
  login_then "File > Quit during an SSH login" quit
fi
e2e_close

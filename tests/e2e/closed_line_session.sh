#!/usr/bin/env bash
# End to end: a connection that closes under the program, as a user meets it, under Wine + Xvfb
# against a telnet host on loopback that records what it receives (mouse_host.py). The program is
# set to stay when the line drops.
#
# HANGUP typed at the command line on the telnet connection closes it at once: no modem escape
# ("+++", "ATH") reaches the host, no modem message shows, the program stays and its title says it
# is not connected. Keys typed on the closed line then say that they could not be sent, in one
# message at the cursor however many keys were typed. Then a host that closes the line itself
# leaves the same state.
#
# Usage: closed_line_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 77; }
e2e_open closed_line "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/mouse_host.py" "$E2E_WORK" || exit 1
# The line stays closed when it drops; Alt-F opens the command line.
e2e_settings "$maker" ReconnectMode=2 SaveMode=2 AllowAccelerators=0 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

# screen_text: the terminal's text rows, copied by CLIP and read back through the X selection.
screen_text() {
  local _
  printf 'none' | xclip -selection clipboard
  e2e_command "CLIP"
  for _ in $(seq 30); do
    [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" != none ] && break
    sleep 0.1
  done
  timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}
# messages TEXT: how many times the message stands in TEXT.
messages() { grep -o "UNABLE TO TRANSMIT" <<<"$1" | wc -l; }
host_running() { [ -f "$E2E_WORK/host.pids" ] && kill -0 $(tail -n 1 "$E2E_WORK/host.pids") 2>/dev/null; }

# closed_keys WHAT SHOT: five keys typed on the closed line say once that they could not be sent.
closed_keys() {
  local text
  e2e_type_keys type:xyz12
  sleep 0.5
  text=$(screen_text)
  if [ "$(messages "$text")" = 1 ]; then
    e2e_log "five keys typed after $1 said once that they could not be sent"
  else
    e2e_fail "five keys typed after $1 gave $(messages "$text") messages: $(printf %q "$text")"
  fi
  import -window "$wid" "$artifacts/e2e_closed_line_$2.png" 2>/dev/null
}

e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
sleep 1.5
e2e_focus "$wid"
e2e_type_keys type:ok
e2e_wait_received 2 50 || e2e_fail "typed keys did not reach the host"

e2e_command "HANGUP"
# A modem's hang-up would wait two seconds for each answer before saying it has none.
boxes=$(e2e_close_boxes "$wid" 5 Return)
[ "$boxes" = 0 ] || e2e_fail "HANGUP on a telnet connection showed $boxes message box(es)"
got=$(cat "$E2E_WORK/received" 2>/dev/null)
[ "$got" = ok ] || e2e_fail "the host received $(printf %q "$got") by HANGUP, not only the typed ok"
for _ in $(seq 30); do host_running || break; sleep 0.1; done
host_running && e2e_fail "HANGUP left the telnet connection open"
[ -n "$(e2e_program_pids)" ] || e2e_fail "the program ended at HANGUP"
title=$(xdotool getwindowname "$wid" 2>/dev/null)
case "$title" in
  *"NOT CONNECTED"*) e2e_log "HANGUP closed the telnet connection: $title" ;;
  *) e2e_fail "the title after HANGUP is $(printf %q "$title")" ;;
esac
closed_keys HANGUP hangup

# The host closes the line itself.
e2e_log "closed_line: the program again, for a host that closes the line"
kill $(e2e_program_pids) 2>/dev/null
wait "$E2E_PROGRAM_PID" 2>/dev/null
sleep 1
E2E_GREETING_GONE=
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
sleep 1.5
e2e_focus "$wid"
touch "$E2E_WORK/hangup"
for _ in $(seq 50); do
  case "$(xdotool getwindowname "$wid" 2>/dev/null)" in *"NOT CONNECTED"*) break ;; esac
  sleep 0.1
done
rm -f "$E2E_WORK/hangup"
closed_keys "the host closed" host_closed

e2e_close "closed line"

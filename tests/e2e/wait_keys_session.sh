#!/usr/bin/env bash
# End to end: keys pressed as a user presses them (xdotool under Xvfb) into the program on the
# settings as shipped, accelerators on, against a telnet host that keeps what it receives
# (tests/win32/key_host.py). Alt-A and an Alt key with a macro act at once, and the key typed
# next reaches the host: with the host idle, and inside a transparent print the host never ends.
# A Kermit send to the host, which never answers a packet, ends within seconds of Alt-A, and so
# does a DDE transaction with a server that keeps its answer back. Last,
# File > Quit chosen inside a transparent print the host never ends prints what came (into the
# printer file the command line named) and ends the program.
#
# Usage: wait_keys_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open wait_keys "$artifacts"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/../win32/key_host.py" "$E2E_WORK/received" || exit 1
# Alt-L (its scan code 0x26) plays a macro that types LM and Enter.
"$E2E_PYTHON" - "$E2E_WORK/run/WAITS.KYS" <<'PY' || exit 1
import struct, sys
definition = b"LM|"
with open(sys.argv[1], "wb") as f:
    f.write(b"\0\2" + struct.pack("<HH", 256 + 0x26, len(definition)) + b"\1" + definition)
PY
# Nothing asked at the end; the accelerators stay as shipped.
e2e_settings "$maker" SaveMode=2 KeyFileName=WAITS.KYS || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
# The tests' DDE server is found by its service name on the program's path.
dde="$(cd "$(dirname "$exe")/tests/dde_server" && pwd)"
export WINEPATH="Z:${dde//\//\\}"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
e2e_focus "$E2E_WINDOW"

received() { stat -c %s "$E2E_WORK/received" 2>/dev/null || echo 0; }
# press_then_expect NAME WANT KEYS...: presses the keys (as e2e_type_keys takes them); the next
# bytes the host receives, within ten seconds, must be WANT (a printf format) and no more.
press_then_expect() {
  local name=$1 want=$2 before got expected
  shift 2
  before=$(received)
  expected=$(printf "$want" | e2e_hex)
  e2e_type_keys "$@"
  e2e_wait_received $((before + $(printf "$want" | wc -c))) 100 || true
  sleep 0.3
  got=$(tail -c +$((before + 1)) "$E2E_WORK/received" | e2e_hex)
  if [ "$got" = "$expected" ]; then
    e2e_log "$name: the host received $got"
  else
    e2e_fail "$name: the host received [$got], not [$expected]"
  fi
}

# The session is up once a typed key reaches the host.
for _ in $(seq 20); do
  e2e_type_keys type:x
  e2e_wait_received 1 10 && break
done
[ "$(received)" -ge 1 ] || { e2e_fail "no typed key reached the host"; e2e_close; }
sleep 0.5

press_then_expect "Alt-A on an idle host, then q" "q" alt+a type:q
press_then_expect "the Alt-L macro, at once" "LM\r" alt+l
press_then_expect "q after the macro" "q" type:q
# The host starts a transparent print that it never ends; Alt-A ends it and opens the notice
# that the print was dropped, which does not take the keyboard. Without a window manager X leaves
# the focus nowhere once the notice's window is mapped, so it is given back before q.
e2e_type_keys type:P
sleep 1.5
before=$(received)
e2e_type_keys alt+a
sleep 1
notice=$(xdotool search --onlyvisible --name '^Wendrosta *$' 2>/dev/null | head -n 1)
[ -n "$notice" ] || e2e_fail "Alt-A did not end the transparent print (no notice)"
e2e_focus "$E2E_WINDOW"
press_then_expect "q after Alt-A inside a transparent print" "q" type:q
[ "$(received)" -eq $((before + 1)) ] || e2e_fail "Alt-A inside the print sent something to the host"

# menu_command LINE: Macros > Enter command (the menu bar's first title clicked, then six menus
# on, the last item), LINE typed and Enter. The terminal window is raised first: the DDE server
# started below opens a console window over it.
menu_command() {
  xdotool windowraise "$E2E_WINDOW" 2>/dev/null
  e2e_focus "$E2E_WINDOW"
  xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
  sleep 0.4
  xdotool key --delay 60 Right Right Right Right Right Right Up Return
  sleep 0.5
  xdotool type --delay 30 "$1"
  xdotool key Return
  sleep 0.5
}
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# A Kermit send: the host takes the packets and never answers one. Alt-A in the terminal window
# ends the transfer, its status window gone within a few seconds (without a window manager Wine
# gives the hiding of a window up to two seconds), and the next key reaches the host.
head -c 4000 /dev/urandom >"$E2E_WORK/run/WAITS.BIN"
menu_command "KSEND WAITS.BIN"
status=
for _ in $(seq 100); do
  status=$(visible '^Protocol Status')
  [ -n "$status" ] && break
  sleep 0.1
done
if [ -z "$status" ]; then
  e2e_fail "KSEND showed no status window"
else
  sleep 2
  e2e_focus "$E2E_WINDOW"
  start=$(date +%s%N)
  xdotool key alt+a
  while [ -n "$(visible '^Protocol Status')" ] && [ $(($(date +%s%N) - start)) -lt 8000000000 ]; do
    sleep 0.1
  done
  if [ -n "$(visible '^Protocol Status')" ]; then
    e2e_fail "the Kermit send to a host that never answers went on 8 s after Alt-A"
  else
    e2e_log "Alt-A ended the Kermit send; its window went after $((($(date +%s%N) - start) / 1000000)) ms"
  fi
  # The end of the transfer is told in a box (the notice that prints are dropped stays open).
  for _ in $(seq 30); do
    box=$(xdotool search --onlyvisible --name '^Wendrosta *$' 2>/dev/null | grep -vx "${notice:-none}" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    sleep 0.5
  fi
  e2e_focus "$E2E_WINDOW"
  sleep 1
  press_then_expect "q after Alt-A ended the Kermit send" "q" type:q
fi

# A DDE server that keeps its answer back: Alt-A gives the transaction up at once, quietly, and
# the key typed with it reaches the host (the library's own wait would hold both for five
# seconds, and then a box would take the key).
menu_command "DDEINITIATE vzdde Topic"
sleep 2
menu_command "DDEEXECUTE [hang]"
e2e_focus "$E2E_WINDOW"
before=$(received)
e2e_type_keys alt+a type:q
# Before, the library's wait ended after five seconds in a box that took the q: the q never came.
if e2e_wait_received $((before + 1)) 200; then
  e2e_log "Alt-A gave up the DDE transaction; q reached the host"
else
  e2e_fail "Alt-A did not give up the DDE transaction (no q within 20 s)"
fi
[ -z "$(xdotool search --onlyvisible --name '^Wendrosta *$' 2>/dev/null | grep -vx "${notice:-none}")" ] ||
  e2e_fail "a box followed the DDE transaction the user gave up"
sleep 6

# File > Quit inside a transparent print the host never ends: what came is printed, into the
# printer file named here, and the program ends. The notice that the host's prints are dropped,
# open since the Alt-A above, is cancelled first.
notice=$(visible '^Wendrosta *$')
if [ -n "$notice" ]; then
  eval "$(xdotool getwindowgeometry --shell "$notice")"
  xdotool mousemove --window "$notice" $((WIDTH / 2)) $((HEIGHT - 15)) click 1
  for _ in $(seq 40); do
    [ -z "$(visible '^Wendrosta *$')" ] && break
    sleep 0.1
  done
fi
[ -z "$(visible '^Wendrosta *$')" ] || e2e_fail "the notice that prints are dropped did not close"
menu_command "PRINTER PRINT.TXT"
e2e_focus "$E2E_WINDOW"
e2e_type_keys type:P
sleep 1.5
grep -q "OPEN ENDED PRINT" "$E2E_WORK/run/PRINT.TXT" 2>/dev/null &&
  e2e_fail "the print was written before it ended"
xdotool windowraise "$E2E_WINDOW" 2>/dev/null
xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
sleep 0.4
xdotool key --delay 60 Up Return
ended=
for _ in $(seq 300); do
  [ -z "$(e2e_program_pids)" ] && { ended=1; break; }
  sleep 0.1
done
if [ -z "$ended" ]; then
  e2e_fail "File > Quit inside the transparent print left the program running 30 s on"
else
  e2e_log "File > Quit ended the transparent print and the program"
  grep -q "OPEN ENDED PRINT" "$E2E_WORK/run/PRINT.TXT" 2>/dev/null ||
    e2e_fail "File > Quit inside the transparent print did not print what came"
fi
e2e_close

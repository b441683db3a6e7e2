#!/usr/bin/env bash
# End to end: the Connect window under Wine + Xvfb, on the settings as shipped (accelerators on),
# keys pressed as a user presses them (xdotool), against a host that does not answer
# (silent_host.py). At start the Connect window shows while the program waits, and Alt-A ends the
# wait at once. Then, in a session with an answering host, CONNECT to the silent host (typed at
# the command line, opened from the Macros menu) shows the window again, and Esc ends that wait
# at once, the session's window staying.
#
# Usage: connect_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open connect "$artifacts"

e2e_start_display || exit 1
"$E2E_PYTHON" "$here/silent_host.py" "$E2E_WORK/silent.port" >"$E2E_WORK/silent.log" 2>&1 &
echo $! >>"$E2E_WORK/host.pids"
for _ in $(seq 100); do [ -s "$E2E_WORK/silent.port" ] && break; sleep 0.1; done
silent=$(cat "$E2E_WORK/silent.port" 2>/dev/null)
[ -n "$silent" ] || { cat "$E2E_WORK/silent.log"; echo "no host that does not answer"; exit 1; }
# Nothing asked at the end; everything else as shipped.
e2e_settings "$maker" SaveMode=2 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

# The program's windows titled with its name alone that are shown now (the greeting, the
# Connect window, a box).
titled() {
  xdotool search --onlyvisible --name '^(VOVUZIVA|Wendrosta|VovuzIva) *$' 2>/dev/null | sort
}

# connect_window: the window titled with the program's name that is shown for two seconds on
# end while the host does not answer (the start-up greeting goes after one); prints its id.
connect_window() {
  local first now _
  for _ in $(seq 200); do
    first=$(titled | head -n 1)
    if [ -n "$first" ]; then
      sleep 2
      now=$(titled)
      grep -qx "$first" <<<"$now" && { echo "$first"; return 0; }
    fi
    sleep 0.1
  done
  return 1
}

# stop_with NAME WINDOW KEY: presses KEY with the window given the keyboard; the Connect window
# must be gone within a few seconds (how long it took is logged).
stop_with() {
  local name=$1 window=$2 key=$3 start i
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
  sleep 0.3
  start=$(date +%s%N)
  xdotool key "$key"
  for i in $(seq 100); do
    titled | grep -qx "$window" || break
    sleep 0.05
  done
  if titled | grep -qx "$window"; then
    e2e_fail "$name: the Connect window is still there 5 s after $key"
  else
    e2e_log "$name: $key ended the wait; the window went after $((($(date +%s%N) - start) / 1000000)) ms"
  fi
}

# (a) At start: the Connect window shows while the host does not answer; Alt-A ends the wait.
e2e_log "connect: starting the program against the silent host 127.0.0.1:$silent"
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$silent"
if window=$(connect_window); then
  import -window "$window" "$artifacts/e2e_connect_start.png" 2>/dev/null || true
  e2e_log "the Connect window shows while the host does not answer"
  stop_with "at start" "$window" alt+a
else
  import -window root "$artifacts/e2e_connect_start.png" 2>/dev/null || true
  e2e_fail "at start no Connect window showed while the host did not answer"
fi
e2e_stop_all

# (b) In a session: CONNECT to the silent host shows the window again; Esc ends the wait and the
# session's window stays.
e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/../win32/key_host.py" "$E2E_WORK/received" || exit 1
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
e2e_focus "$E2E_WINDOW"
sleep 0.5
# Macros > Enter command: the menu bar's first title clicked, then six menus on, the last item.
xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
sleep 0.4
xdotool key --delay 60 Right Right Right Right Right Right Up Return
sleep 0.5
xdotool type --delay 30 "CONNECT TELNET://127.0.0.1:$silent"
xdotool key Return
if window=$(connect_window); then
  import -window "$window" "$artifacts/e2e_connect_session.png" 2>/dev/null || true
  e2e_log "CONNECT in the session shows the Connect window"
  stop_with "in the session" "$window" Escape
  kill -0 "$E2E_PROGRAM_PID" 2>/dev/null || e2e_fail "the program ended with the cancelled connect"
else
  import -window root "$artifacts/e2e_connect_session.png" 2>/dev/null || true
  e2e_fail "CONNECT in the session showed no Connect window while the host did not answer"
fi
e2e_close

#!/usr/bin/env bash
# End to end: a URL read under Wine on the settings as shipped, against an HTTP server on loopback
# that sends one byte every 20 seconds (trickle_http_server.py), so that the read alone would take
# days. A key macro runs BMP of the server's picture; the progress window shows the wait, and a
# key pressed as a user presses it (Esc, Alt-A in the terminal window; Esc in the progress window,
# its Cancel) ends it: the program says the read was cancelled, and once the message is closed a
# typed key reaches the telnet host (tests/win32/key_host.py). The seconds from the key to the
# message are logged.
#
# Usage: url_read_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
unset http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY
e2e_open url_read "$artifacts"
HTTP_PID=
e2e_on_finish() {
  [ -n "$HTTP_PID" ] && kill "$HTTP_PID" 2>/dev/null
  return 0
}

"$E2E_PYTHON" -u "$here/trickle_http_server.py" "$E2E_WORK/requests" >"$E2E_WORK/http.out" \
  2>"$E2E_WORK/http.err" &
HTTP_PID=$!
for _ in $(seq 250); do grep -q '[0-9]' "$E2E_WORK/http.out" 2>/dev/null && break; sleep 0.02; done
http_port=$(head -1 "$E2E_WORK/http.out")
[ -n "$http_port" ] || { cat "$E2E_WORK/http.err"; echo "the HTTP server did not start"; exit 1; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/../win32/key_host.py" "$E2E_WORK/received" || exit 1
# Alt-L (its scan code 0x26) plays a macro whose F6 opens the command line for BMP of the URL;
# Alt-K (0x25) one for COPY of it into a file.
"$E2E_PYTHON" - "$E2E_WORK/run/URL.KYS" "http://127.0.0.1:$http_port/slow.bmp" <<'PY' || exit 1
import struct, sys
macros = {0x26: b"\0@BMP " + sys.argv[2].encode() + b"|",
          0x25: b"\0@COPY " + sys.argv[2].encode() + b" COPIED.BMP|"}
with open(sys.argv[1], "wb") as f:
    f.write(b"\0\2")
    for scan, definition in macros.items():
        f.write(struct.pack("<HH", 256 + scan, len(definition)) + b"\1" + definition)
PY
# Nothing asked at the end; everything else as shipped.
e2e_settings "$maker" SaveMode=2 KeyFileName=URL.KYS || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
e2e_focus "$E2E_WINDOW"

received() { stat -c %s "$E2E_WORK/received" 2>/dev/null || echo 0; }
requests() { cat "$E2E_WORK/requests" 2>/dev/null | wc -l; }
# visible NAME: the id of a visible window of that name, if there is one.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# The session is up once a typed key reaches the host.
for _ in $(seq 20); do
  e2e_type_keys type:x
  e2e_wait_received 1 10 && break
done
[ "$(received)" -ge 1 ] || { e2e_fail "no typed key reached the host"; e2e_close; }
sleep 0.5

# read_then_stop NAME WHERE KEY [MACRO]: starts the read (BMP, or the macro key MACRO), presses
# KEY in the terminal window (WHERE "terminal") or in the progress window ("progress"), and checks
# the program's answer: one message, then the keys are the host's again.
read_then_stop() {
  local name=$1 where=$2 key=$3 macro=${4:-alt+l} asked progress= box= before t0 t1 _
  asked=$(requests)
  e2e_type_keys "$macro"
  # The read shows that it waits, once the server has the request.
  for _ in $(seq 200); do
    [ "$(requests)" -gt "$asked" ] && progress=$(visible "File Transfer Status") && [ -n "$progress" ] && break
    sleep 0.1
  done
  [ "$(requests)" -gt "$asked" ] || { e2e_fail "$name: the server got no request"; return 1; }
  [ -n "$progress" ] || { e2e_fail "$name: no progress window while the read waits"; return 1; }
  sleep 1
  import -window root "$artifacts/e2e_url_read_progress.png" 2>/dev/null
  if [ "$where" = progress ]; then
    xdotool windowfocus --sync "$progress" 2>/dev/null || xdotool windowfocus "$progress" 2>/dev/null
  else
    e2e_focus "$E2E_WINDOW"
  fi
  e2e_log "$name: the keyboard is in $(xdotool getwindowfocus getwindowname 2>/dev/null)"
  t0=$(date +%s.%N)
  xdotool key "$key"
  # The answer: the message that the read was cancelled (20 s at most; the server would take days).
  for _ in $(seq 200); do
    box=$(visible '^Wendrosta *$')
    [ -n "$box" ] && break
    sleep 0.1
  done
  t1=$(date +%s.%N)
  if [ -z "$box" ]; then
    e2e_fail "$name: no message within 20 s of the key"
    return 1
  fi
  e2e_log "$name: the message $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s after the key"
  [ -z "$(visible "File Transfer Status")" ] || e2e_fail "$name: the progress window stayed"
  import -window root "$artifacts/e2e_url_read_message.png" 2>/dev/null
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null
  xdotool key Return
  for _ in $(seq 50); do [ -z "$(visible '^Wendrosta *$')" ] && break; sleep 0.1; done
  [ -z "$(visible '^Wendrosta *$')" ] || e2e_fail "$name: the message did not close"
  # The program takes keys again.
  e2e_focus "$E2E_WINDOW"
  before=$(received)
  e2e_type_keys type:q
  if e2e_wait_received $((before + 1)) 100; then
    e2e_log "$name: a key typed next reached the host"
  else
    e2e_fail "$name: a key typed after the message never reached the host"
  fi
}

read_then_stop "Esc in the terminal window" terminal Escape
read_then_stop "Alt-A in the terminal window" terminal alt+a
read_then_stop "Esc in the progress window" progress Escape
# A COPY the user cancelled is no failure: no second box after the message takes the next key.
read_then_stop "Alt-A in the terminal window, COPY" terminal alt+a alt+k
e2e_close

#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb logs in over Telnet with SRP and encrypts the session
# with CAST, against the tests' own Telnet security server on loopback
# (tests/peers/telnet_srp_server.py). The cases, one program start each:
#   good: the password typed into the password dialog; the server sees both directions encrypted
#         with the type its list puts first, its replies split into single bytes, and a typed line
#         arrives decrypted;
#   bad:  ten REJECTs come before the server asks for a login: they are ignored (no box, the
#         password dialog comes); then a wrong password is rejected and one failure box says so;
# and with login and encryption required, against the server playing a host in the middle:
#   mitm:   g = n (the secret would be 1 whatever the password): no exponent leaves, a box says why;
#   reqend: the host asks the program to stop encrypting after the first line: the program closes
#           the connection and says why, and no later typed line reaches the server;
#   weak:   the server offers only the 40-bit types: the program offers and takes only the 128-bit
#           ones, so no stream starts, and a typed line is refused with a box instead of leaving
#           in clear.
# Usage: srp_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
if ! "$E2E_PYTHON" -c 'import Cryptodome' >/dev/null 2>&1; then
  echo "python3-pycryptodome is needed" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exit 77
fi
export E2E_WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-e2e-srp}"
server_pid=
e2e_on_finish() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  e2e_keep server-good.log server-good.log
  e2e_keep server-bad.log server-bad.log
  e2e_keep server-mitm.log server-mitm.log
  e2e_keep server-reqend.log server-reqend.log
  e2e_keep server-weak.log server-weak.log
}
e2e_open srp "$artifacts"
e2e_start_display || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 SrpAuthMode=1 SrpEncryptMode=1 UserName=srpuser ||
  exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

# Waits up to SECONDS for the server log of case NAME to hold LINE.
server_said() {
  local name=$1 line=$2 seconds=$3 _
  for _ in $(seq $((seconds * 10))); do
    grep -qx "$line" "$E2E_WORK/server-$name.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Starts the server for case NAME with its options and the program against it, and types PASSWORD
# into the password dialog (none when PASSWORD is "-").
start_case() {
  local name=$1 password=$2 port _
  shift 2
  take_free_port port || exit 1
  "$E2E_PYTHON" "$E2E_ROOT/tests/peers/telnet_srp_server.py" "$port" srpuser "pass word" "$@" \
    >"$E2E_WORK/server-$name.log" 2>&1 &
  server_pid=$!
  server_said "$name" "LISTENING $port" 10 || { e2e_fail "$name: the server did not start"; return 1; }
  e2e_log "$name: starting the program against 127.0.0.1:$port"
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$port"
  [ "$password" = - ] && return 0
  local wid
  wid=$(e2e_wait_window "Password" 60) || { e2e_fail "$name: no password dialog"; return 1; }
  e2e_focus "$wid"
  sleep 0.3
  xdotool type --delay 15 "$password"
  xdotool key Return
}

end_case() {
  e2e_stop_all
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  server_pid=
  e2e_start_display
}

if start_case good "pass word" types=9,8 split=1; then
  server_said good ACCEPT 30 || e2e_fail "good: the server did not accept the login"
  server_said good "OUTPUT-ENCRYPTED 9" 30 || e2e_fail "good: the server's output was not encrypted"
  server_said good "INPUT-ENCRYPTED 9" 30 || e2e_fail "good: the program's output was not encrypted"
  wid=$(e2e_wait_window "127.0.0.1" 30) || e2e_fail "good: no terminal window"
  if [ -n "$wid" ]; then
    e2e_focus "$wid"
    sleep 0.3
    xdotool type --delay 40 "echo under wine"
    xdotool key Return
    server_said good "LINE echo under wine" 30 || e2e_fail "good: the typed line did not arrive"
    sleep 1
    import -window "$wid" "$E2E_ARTIFACTS/e2e_srp_session.png" 2>/dev/null
  fi
fi
end_case

# Waits up to SECONDS for a box (a window of its own beside the terminal window, whose id TERMINAL
# is when known: its title loses the host once the connection is closed) and keeps its picture as
# SHOT; false when none came.
box_shown() {
  local shot=$1 seconds=$2 terminal=${3:-} box= _
  for _ in $(seq $((seconds * 10))); do
    box=$(xdotool search --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null | while read -r w; do
      [ "$w" = "$terminal" ] && continue
      n=$(xdotool getwindowname "$w" 2>/dev/null)
      case "$n" in *127.0.0.1*) ;; *) echo "$w" ;; esac
    done | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || return 1
  import -window "$box" "$E2E_ARTIFACTS/$shot" 2>/dev/null
  return 0
}

if start_case bad "not it" unasked=10; then
  server_said bad "SENT-UNASKED 10" 5 || e2e_fail "bad: the server sent no unasked REJECT"
  server_said bad REJECT 30 || e2e_fail "bad: the server did not reject the wrong password"
  box_shown e2e_srp_rejected.png 10 || e2e_fail "bad: no failure box"
  sleep 1
  boxes=$(xdotool search --onlyvisible --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null | while read -r w; do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in *127.0.0.1*) ;; *) echo "$w" ;; esac
  done | wc -l)
  [ "$boxes" -le 1 ] || e2e_fail "bad: $boxes boxes for one failed login"
fi
end_case

e2e_settings "$maker" ReconnectMode=0 SaveMode=2 SrpAuthMode=2 SrpEncryptMode=2 UserName=srpuser ||
  exit 1
if start_case mitm - attack=gn; then
  server_said mitm "IS 5 0 0 0" 30 || e2e_fail "mitm: the login did not start"
  box_shown e2e_srp_unsafe_group.png 30 || e2e_fail "mitm: no box saying why"
  sleep 1
  grep -q "^IS 5 0 8 " "$E2E_WORK/server-mitm.log" && e2e_fail "mitm: an exponent went to g = n"
  grep -q "^ACCEPT" "$E2E_WORK/server-mitm.log" && e2e_fail "mitm: the forged login was taken"
fi
end_case

if start_case reqend "pass word" then=request-end; then
  server_said reqend "INPUT-ENCRYPTED 10" 30 || e2e_fail "reqend: the program's output was not encrypted"
  wid=$(e2e_wait_window "127.0.0.1" 30) || e2e_fail "reqend: no terminal window"
  if [ -n "$wid" ]; then
    e2e_focus "$wid"
    sleep 0.3
    xdotool type --delay 40 "first line"
    xdotool key Return
    server_said reqend "LINE first line" 30 || e2e_fail "reqend: the first line did not arrive"
    server_said reqend "SENT-REQUEST-END" 10 || e2e_fail "reqend: the server did not ask"
    box_shown e2e_srp_encryption_ended.png 30 "$wid" || e2e_fail "reqend: no box saying why"
    xdotool key Return
    sleep 0.5
    e2e_focus "$wid"
    xdotool type --delay 40 "in clear"
    xdotool key Return
    sleep 2
    grep -q "^CLIENT-END" "$E2E_WORK/server-reqend.log" && e2e_fail "reqend: the program stopped encrypting"
    grep -q "^LINE in clear" "$E2E_WORK/server-reqend.log" && e2e_fail "reqend: a line left in clear"
  fi
fi
end_case

if start_case weak "pass word" types=8,9; then
  server_said weak ACCEPT 30 || e2e_fail "weak: the server did not accept the login"
  server_said weak "ENC 1 0a0b" 30 || e2e_fail "weak: the program offered more than the 128-bit types"
  wid=$(e2e_wait_window "127.0.0.1" 30) || e2e_fail "weak: no terminal window"
  if [ -n "$wid" ]; then
    # The start-up window goes first: it is named as the box is.
    sleep 2.5
    e2e_focus "$wid"
    sleep 0.3
    xdotool type --delay 40 "typed secret"
    xdotool key Return
    box_shown e2e_srp_weak_types.png 30 "$wid" || e2e_fail "weak: no box saying why"
    sleep 1
    grep -q "^LINE typed secret" "$E2E_WORK/server-weak.log" && e2e_fail "weak: a line left in clear"
    grep -q "ENCRYPTED" "$E2E_WORK/server-weak.log" && e2e_fail "weak: a 40-bit stream started"
  fi
fi
e2e_close "Telnet SRP"

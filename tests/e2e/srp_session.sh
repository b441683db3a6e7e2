#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb logs in over Telnet with SRP and encrypts the session
# with CAST, against the tests' own Telnet security server on loopback
# (tests/peers/telnet_srp_server.py). The cases, one program start each:
#   good: the password typed into the password dialog; the server sees both directions encrypted
#         with the type its list puts first, its replies split into single bytes, and a typed line
#         arrives decrypted;
#   bad:  a wrong password is rejected by the server and the program shows its failure box.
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
# into the password dialog.
start_case() {
  local name=$1 password=$2 port _
  shift 2
  port=$(e2e_free_port)
  "$E2E_PYTHON" "$E2E_ROOT/tests/peers/telnet_srp_server.py" "$port" srpuser "pass word" "$@" \
    >"$E2E_WORK/server-$name.log" 2>&1 &
  server_pid=$!
  server_said "$name" "LISTENING $port" 10 || { e2e_fail "$name: the server did not start"; return 1; }
  e2e_log "$name: starting the program against 127.0.0.1:$port"
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$port"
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

if start_case bad "not it"; then
  server_said bad REJECT 30 || e2e_fail "bad: the server did not reject the wrong password"
  # The failure box is a window of its own beside the terminal window.
  box=
  for _ in $(seq 100); do
    box=$(xdotool search --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null | while read -r w; do
      n=$(xdotool getwindowname "$w" 2>/dev/null)
      case "$n" in *127.0.0.1*) ;; *) echo "$w" ;; esac
    done | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -n "$box" ]; then
    import -window "$box" "$E2E_ARTIFACTS/e2e_srp_rejected.png" 2>/dev/null
  else
    e2e_fail "bad: no failure box"
  fi
fi
e2e_close "Telnet SRP"

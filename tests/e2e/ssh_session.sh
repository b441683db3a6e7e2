#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb started as a user starts it, with
# "SSH://user@127.0.0.1:PORT", against OpenSSH's sshd on loopback (its own configuration, host key,
# free port and test user). The host-key question is answered, the password typed into the login
# dialog, and a typed command's output is looked for on a screenshot; the shell's exit ends the
# program. A second start asks no host-key question: the key was kept. Then sshd's key is
# replaced: Return on the warning keeps the stored key as it was. Then sshd gets a login
# banner (one password is enough: no second login dialog), and then password authentication
# off (the "SSH" box says why, instead of a second login dialog). Last, a server whose key
# exchange is refused (a packet claiming a megabyte): the connection is closed while the one box
# that says why is up, and no second box follows it.
#
# Usage: ssh_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
# Needs root (the test user) and /usr/sbin/sshd; without them it exits 77 (skipped), or fails when
# VZ_REQUIRE_PEERS=1.
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/sshd ] || ! command -v ssh-keygen >/dev/null; then
  echo "sshd, ssh-keygen and root are needed" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exit 77
fi
user="vzsshe$$"
password="pw$RANDOM$RANDOM"
sshd_pid=
chatter_pid=
e2e_on_finish() {
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null; fi
  userdel "$user" >/dev/null 2>&1
  if [ -n "$chatter_pid" ]; then kill "$chatter_pid" 2>/dev/null; wait "$chatter_pid" 2>/dev/null; fi
  e2e_keep sshd.log sshd.log
  e2e_keep chatter.log chatter.log
}
e2e_open ssh "$artifacts"
chmod 755 "$E2E_WORK"

# The server: a user with a password, a DSA host key and the algorithms the client offers.
useradd -M -d "$E2E_WORK" -s /bin/sh "$user" >/dev/null 2>&1 &&
  echo "$user:$password" | chpasswd || { echo "could not make the test user"; exit 1; }
ssh-keygen -q -t dsa -N '' -f "$E2E_WORK/hk_dsa" >/dev/null 2>&1 || { echo "no host key"; exit 1; }
take_free_port port || exit 1
cat >"$E2E_WORK/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $E2E_WORK/hk_dsa
HostKeyAlgorithms +ssh-dss
KexAlgorithms +diffie-hellman-group1-sha1
Ciphers +3des-cbc
MACs +hmac-md5,hmac-sha1
PasswordAuthentication yes
UsePAM no
PidFile $E2E_WORK/sshd.pid
StrictModes no
PrintMotd no
PrintLastLog no
CONF
cp "$E2E_WORK/sshd_config" "$E2E_WORK/sshd_config.base"
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$E2E_WORK/sshd_config" 2>"$E2E_WORK/sshd.log" &
sshd_pid=$!
hex=$(printf '%04X' "$port")
for i in $(seq 250); do
  grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null && break
  [ "$i" = 250 ] && { cat "$E2E_WORK/sshd.log"; echo "sshd did not start listening"; exit 1; }
  sleep 0.02
done

e2e_start_display || exit 1
# SaveMode 2: nothing is asked at the end; ReconnectMode 0: the end of the session ends the program.
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 StatusLine=0 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

# Waits for the first of the windows named; prints "NAME ID". Fails when the program ends.
wait_for() {
  local seconds=$1 name wid _
  shift
  for _ in $(seq $((seconds * 10))); do
    for name in "$@"; do
      wid=$(xdotool search --name "$name" 2>/dev/null | head -n 1 || true)
      [ -n "$wid" ] && { echo "$name $wid"; return 0; }
    done
    kill -0 "$E2E_PROGRAM_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Types into the login dialog: the command line gave the user name, so the caret waits in the
# password field and the password and Return are all it takes.
log_in() {
  local wid=$1
  e2e_focus "$wid"
  sleep 0.3
  xdotool type --delay 15 "$password"
  xdotool key Return
  # Wine now and then drops a key typed right after text: the dialog still open says so.
  local _
  for _ in $(seq 30); do
    xdotool search --name "Login and Password" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  e2e_focus "$wid"
  xdotool key Return
}

# Restarts sshd with extra configuration lines at the end of its file.
restart_sshd() {
  kill "$sshd_pid" 2>/dev/null
  wait "$sshd_pid" 2>/dev/null
  cp "$E2E_WORK/sshd_config.base" "$E2E_WORK/sshd_config"
  printf '%s\n' "$@" >>"$E2E_WORK/sshd_config"
  /usr/sbin/sshd -D -e -f "$E2E_WORK/sshd_config" 2>>"$E2E_WORK/sshd.log" &
  sshd_pid=$!
  for i in $(seq 250); do
    grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null && return 0
    sleep 0.02
  done
  echo "sshd did not start listening again"
  return 1
}

# True when a second login dialog comes within a few seconds.
asked_again() {
  local _
  for _ in $(seq 40); do
    [ -n "$(xdotool search --name "Login and Password" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

shot_runs() {
  import -window "$1" "$2" 2>/dev/null &&
    convert "$2" -depth 8 "$E2E_WORK/shot.ppm" 2>/dev/null &&
    "$E2E_PYTHON" "$here/run_probe.py" "$E2E_WORK/shot.ppm"
}

e2e_log "ssh: starting the program against $user@127.0.0.1:$port"
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$port"

# (a) The host key is new: the question comes first; Return gives its default answer, Yes
# (accept and keep).
got=$(wait_for 40 "SSH Security Warning" "Login and Password") ||
  { cat "$E2E_WORK/wine.log"; echo "neither the host-key question nor the login dialog came"; exit 1; }
if [ "${got% *}" = "SSH Security Warning" ]; then
  e2e_log "the host-key question came; answering Yes"
  e2e_focus "${got##* }"
  sleep 0.3
  xdotool key Return
  got=$(wait_for 20 "Login and Password") || { echo "no login dialog after the question"; exit 1; }
else
  e2e_fail "the program asked no host-key question for a new host"
fi

# (b) The password is typed into the login dialog.
e2e_log "the login dialog came; typing the password"
log_in "${got##* }"
wid=$(e2e_wait_window "127.0.0.1" 30) || { echo "the terminal window did not appear"; exit 1; }
for _ in $(seq 50); do
  grep -q "Accepted password for $user" "$E2E_WORK/sshd.log" && break
  sleep 0.1
done
grep -q "Accepted password for $user" "$E2E_WORK/sshd.log" || e2e_fail "sshd accepted no password"

# (c) A typed command draws two reverse-video runs, 40 and 20 cells long: they are on the screen,
# in the ratio 2, where the typed line itself shows only text.
sleep 0.5
e2e_focus "$wid"
xdotool mousemove --window "$wid" 20 200 click 1 2>/dev/null || true
sleep 0.3
xdotool type --delay 15 "printf '\\033[7m%40s\\033[0m\\n\\033[7m%20s\\033[0m\\n' '' ''"
xdotool key Return
shot="$artifacts/e2e_ssh.png"
seen=
for _ in $(seq 20); do
  sleep 0.5
  runs=$(shot_runs "$wid" "$shot") || continue
  long=$(awk 'NR == 1 {print $2}' <<<"$runs")
  short=$(awk 'NR == 2 {print $2}' <<<"$runs")
  colour1=$(awk 'NR == 1 {print $4}' <<<"$runs")
  colour2=$(awk 'NR == 2 {print $4}' <<<"$runs")
  if [ -n "$short" ] && [ "$colour1" = "$colour2" ] && [ "$short" -ge 40 ] &&
    [ $((long * 10 / short)) -ge 19 ] && [ $((long * 10 / short)) -le 21 ]; then
    seen=1
    break
  fi
done
e2e_log "screenshot: $shot"
if [ -n "$seen" ]; then
  e2e_log "the command's output is on the screen: runs of $long and $short pixels"
else
  e2e_fail "the command's output is not on the screen (runs: $(tr '\n' ';' <<<"${runs:-none}"))"
fi

# (d) The shell ends: sshd closes the channel and the program ends (ReconnectMode 0).
xdotool type --delay 15 "exit"
xdotool key Return
ended=
for _ in $(seq 150); do
  kill -0 "$E2E_PROGRAM_PID" 2>/dev/null || { ended=1; break; }
  sleep 0.1
done
[ -n "$ended" ] || e2e_fail "the program is still running 15 s after the shell ended"
e2e_stop_all

# (e) The key was kept: a second start goes straight to the login dialog.
e2e_start_display || exit 1
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$port"
got=$(wait_for 40 "SSH Security Warning" "Login and Password") ||
  e2e_fail "the second start showed neither the question nor the login dialog"
if [ "${got% *}" = "SSH Security Warning" ]; then
  e2e_fail "the second start asked about the host key again"
fi
e2e_stop_all

# (e2) The server's key is replaced: the warning that it does not match comes, and a Return
# gives its default answer, Cancel: the login ends and the key kept before stays as it was (the
# registry holds the same value, and the next start warns again).
stored_keys() {
  local root
  for root in HKCU HKLM; do
    "$E2E_ROOT/scripts/wine-run" reg query "$root\\Software\\Quorvane Software, Inc." /s 2>/dev/null |
      tr -d '\r' | grep -F "dss@$port:127.0.0.1"
  done
}
keys_before=$(stored_keys)
[ -n "$keys_before" ] || e2e_fail "no host key was stored for dss@$port:127.0.0.1"
mkdir -p "$E2E_WORK/kept_key"
mv "$E2E_WORK"/hk_dsa "$E2E_WORK"/hk_dsa.pub "$E2E_WORK/kept_key/"
ssh-keygen -q -t dsa -N '' -f "$E2E_WORK/hk_dsa" >/dev/null 2>&1 || { echo "no new host key"; exit 1; }
restart_sshd || exit 1
for attempt in 1 2; do
  e2e_start_display || exit 1
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$port"
  got=$(wait_for 40 "SSH Security Warning" "Login and Password") || got=
  case "${got% *}" in
    "SSH Security Warning")
      if [ "$attempt" = 1 ]; then
        e2e_log "the changed-key warning came; pressing Return"
        e2e_focus "${got##* }"
        sleep 0.3
        xdotool key Return
        import -window root "$artifacts/e2e_ssh_changed_key.png" 2>/dev/null || true
        asked_again && e2e_fail "Return on the changed-key warning went on to the login dialog"
      else
        e2e_log "the next start warned again: the new key was not kept"
      fi ;;
    "Login and Password")
      e2e_fail "start $attempt after the key changed went to the login dialog without a warning" ;;
    *) e2e_fail "start $attempt after the key changed showed neither the warning nor the login dialog" ;;
  esac
  e2e_stop_all
done
keys_after=$(stored_keys)
[ "$keys_after" = "$keys_before" ] ||
  e2e_fail "the stored host key changed: before '$keys_before', after '$keys_after'"
# The server gets its own key back for the steps that follow.
mv -f "$E2E_WORK/kept_key/hk_dsa" "$E2E_WORK/kept_key/hk_dsa.pub" "$E2E_WORK/"

# (f) A login banner: one password logs in; before, the banner counted as a refusal and the
# login dialog came again.
printf 'Authorised use only\n' >"$E2E_WORK/banner"
restart_sshd "Banner $E2E_WORK/banner" || exit 1
accepted_before=$(grep -c "Accepted password for $user" "$E2E_WORK/sshd.log")
e2e_start_display || exit 1
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$port"
got=$(wait_for 40 "Login and Password") || e2e_fail "the banner start showed no login dialog"
if [ -n "$got" ]; then
  log_in "${got##* }"
  sleep 1
  for _ in $(seq 100); do
    [ "$(grep -c "Accepted password for $user" "$E2E_WORK/sshd.log")" -gt "$accepted_before" ] && break
    sleep 0.1
  done
  [ "$(grep -c "Accepted password for $user" "$E2E_WORK/sshd.log")" -gt "$accepted_before" ] ||
    e2e_fail "sshd with a banner accepted no password"
  asked_again && e2e_fail "the banner was taken for a refused login: the login dialog came again"
  e2e_log "with a banner, one password logged in"
fi
e2e_stop_all

# (g) Password authentication off: after the one dialog the connection is closed and one box
# ("SSH login failed: " and the reason, under the program's banner) says why.
restart_sshd "Match all" "PasswordAuthentication no" "KbdInteractiveAuthentication no" || exit 1
e2e_start_display || exit 1
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$port"
got=$(wait_for 40 "Login and Password") || e2e_fail "the no-password start showed no login dialog"
if [ -n "$got" ]; then
  log_in "${got##* }"
  sleep 1
  box=$(wait_for 20 "^(VOVUZIVA|Wendrosta) *$" "Login and Password") || box=
  case "${box% *}" in
    "^(VOVUZIVA|Wendrosta) *$") e2e_log "a server without passwords ends the login with the box" ;;
    "Login and Password")
      import -window root "$artifacts/e2e_ssh_no_password.png" 2>/dev/null || true
      e2e_fail "a server without passwords got the login dialog again" ;;
    *) e2e_fail "a server without passwords gave no box" ;;
  esac
  if [ "${box% *}" = "^(VOVUZIVA|Wendrosta) *$" ]; then
    import -window "${box##* }" "$artifacts/e2e_ssh_no_password.png" 2>/dev/null || true
  fi
fi

e2e_stop_all

# (h) A refused key exchange: the server's packet claims a megabyte. The socket is closed first
# (the server logs CLOSED while the box is still up), then one box says why.
take_free_port chatter_port || exit 1
"$E2E_PYTHON" "$E2E_ROOT/tests/peers/ssh_chatter_server.py" "$chatter_port" lying \
  >"$E2E_WORK/chatter.log" 2>&1 &
chatter_pid=$!
sleep 0.5
e2e_start_display || exit 1
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "SSH://$user@127.0.0.1:$chatter_port"
# The Connect window bears the program's title too, while the socket connects: the box is the
# window of that title that stays.
box= closed_by_then=
for _ in $(seq 30); do
  box=$(wait_for 30 "^(VOVUZIVA|Wendrosta) *$") || { box=; break; }
  sleep 1
  closed_by_then=$(grep -c "^CLOSED" "$E2E_WORK/chatter.log")
  sleep 0.5
  xdotool search --onlyvisible --name "^(VOVUZIVA|Wendrosta) *$" 2>/dev/null | grep -qx "${box##* }" && break
  box=
done
if [ -z "$box" ]; then
  e2e_fail "a refused key exchange gave no box"
else
  import -window "${box##* }" "$artifacts/e2e_ssh_refused.png" 2>/dev/null || true
  [ "$closed_by_then" -gt 0 ] ||
    e2e_fail "the connection was still open while the box was shown"
  e2e_focus "${box##* }"
  xdotool key Return
  sleep 0.5
  for _ in $(seq 30); do
    w=$(xdotool search --name "^(VOVUZIVA|Wendrosta) *$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && [ "$w" != "${box##* }" ] && { e2e_fail "a second box followed the first"; break; }
    sleep 0.1
  done
fi

e2e_close

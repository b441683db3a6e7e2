#!/usr/bin/env bash
# End to end: host-started FTP under Wine + Xvfb. The program is connected by telnet to a host
# that sends FTPGET/S and FTPPUT/S command strings with addresses like
# user:pa%20ss@127.0.0.1:PORT/dir/f; pyftpdlib (throttled, so that the transfer lasts) serves
# them through Wine's Internet library. The files land by the download folder rules, the host
# reads the replies, and a picture of the File Transfer Status window mid-transfer goes to
# artifacts/e2e_ftp_progress.png. An interactive FTPGET is cancelled with the window's Cancel
# button: nothing of it stays, no message holds the program, and the next command runs. Then
# hostile servers: an upload refused after its data answers 01; a download stalled after its
# first byte, stopped with Esc, leaves nothing beside the user's file; and the FTP window (FTP
# NEW, the form filled in) against a listing without end opens once Esc stops the listing. Last,
# names the ANSI code page cannot spell: to and from pyftpdlib, which announces UTF8, they go as
# themselves (never as a PC file's short alias); a server of a code page (pyftpdlib reading
# Latin-1, without UTF8 among its features) gets "é" in its page and nothing of "Ω".
#
# Usage: ftp_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
unset http_proxy https_proxy ftp_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY NO_PROXY
"$E2E_PYTHON" -c 'import pyftpdlib' 2>/dev/null || { echo "python3-pyftpdlib is not installed"; exit 77; }
e2e_open ftp "$artifacts" root root/dir dl other latin
FTP_PID= LATIN_PID=
e2e_on_finish() {
  [ -n "$FTP_PID" ] && kill "$FTP_PID" 2>/dev/null
  [ -n "$LATIN_PID" ] && kill "$LATIN_PID" 2>/dev/null
  [ ${#HOSTILE_PIDS[@]} -gt 0 ] && kill "${HOSTILE_PIDS[@]}" 2>/dev/null
  e2e_keep ftp.err ftp_server.log
  return 0
}

head -c 1500000 /dev/urandom >"$E2E_WORK/root/dir/big.bin"
head -c 3000000 /dev/urandom >"$E2E_WORK/root/dir/long.bin"
head -c 1000 /dev/urandom >"$E2E_WORK/root/dir/small.bin"
head -c 5000 /dev/urandom >"$E2E_WORK/dl/up.bin"
nihon=$'\xe6\x97\xa5\xe6\x9c\xac.txt' cafe=$'caf\xc3\xa9.txt' omega=$'\xce\xa9.txt'
head -c 3000 /dev/urandom >"$E2E_WORK/dl/$nihon"
head -c 3000 /dev/urandom >"$E2E_WORK/dl/$omega"
head -c 2000 /dev/urandom >"$E2E_WORK/root/dir/$cafe"
# start_server NAME ARGS...: starts the test FTP server with ARGS as NAME (its output in
# $E2E_WORK/NAME.out and .err), keeps its process id in SERVER_PID and its port in SERVER_PORT.
start_server() {
  local name=$1 _
  shift
  "$E2E_PYTHON" -u "$E2E_ROOT/tests/peers/ftp_server.py" "$@" \
    >"$E2E_WORK/$name.out" 2>"$E2E_WORK/$name.err" &
  SERVER_PID=$!
  for _ in $(seq 250); do grep -q '[0-9]' "$E2E_WORK/$name.out" 2>/dev/null && break; sleep 0.02; done
  SERVER_PORT=$(head -1 "$E2E_WORK/$name.out")
  [ -n "$SERVER_PORT" ] || { cat "$E2E_WORK/$name.err"; echo "the $name server did not start"; exit 1; }
}
start_server ftp "$E2E_WORK/root" ftpu 'pa ss' 200000
FTP_PID=$SERVER_PID ftp_port=$SERVER_PORT
address="ftpu:pa%20ss@127.0.0.1:$ftp_port"
start_server latin --latin1 "$E2E_WORK/latin" ftpu pw
LATIN_PID=$SERVER_PID latin_port=$SERVER_PORT
latin="ftpu:pw@127.0.0.1:$latin_port"
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
# window_named NAME [SECONDS]: waits (15 s unless told) for a window of that name; prints its id.
window_named() {
  local w= _
  for _ in $(seq $((${2:-15} * 20))); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}
progress_window() { window_named "File Transfer Status" "$@"; }
# click_at WINDOW X Y WIDE HIGH: clicks the point X of WIDE across and Y of HIGH down (a dialog
# template's units).
click_at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH * $2 / $4)) $((HEIGHT * $3 / $5)) click 1
}
# escape_to WINDOW: Esc in that window, unless it has gone meanwhile (the key would go to the
# window with the focus then, perhaps one that Esc closes); false when it has gone.
escape_to() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
  xdotool getwindowname "$1" >/dev/null 2>&1 || return 1
  xdotool key Escape
}
# gone NAME: true once no window of that name is left, within 10 s.
gone() {
  local _
  for _ in $(seq 100); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# Hostile servers: one refuses every upload after its data (552), one stalls every download
# after its first byte, one lists without end.
HOSTILE_PIDS=()
# hostile_port KIND VAR starts one in this shell (its process is stopped at the end) and sets VAR to
# its port.
hostile_port() {
  "$E2E_PYTHON" -u "$E2E_ROOT/tests/peers/hostile_ftp_server.py" "$1" >"$E2E_WORK/$1.out" 2>"$E2E_WORK/$1.err" &
  HOSTILE_PIDS+=($!)
  for _ in $(seq 250); do grep -q '[0-9]' "$E2E_WORK/$1.out" 2>/dev/null && break; sleep 0.02; done
  printf -v "$2" '%s' "$(head -1 "$E2E_WORK/$1.out")"
}
hostile_port stor552 refusing
hostile_port stall stalling
hostile_port listendless listing
[ -n "$refusing" ] && [ -n "$stalling" ] && [ -n "$listing" ] || { echo "the hostile FTP servers did not start"; exit 1; }
printf 'mine\n' >"$E2E_WORK/dl/keep.bin"
cat >"$E2E_WORK/commands" <<CMD
FTPGET/S $address/dir/big.bin
FTPPUT/S PASSIVE $address/put.bin $(win "$E2E_WORK/dl/up.bin")
FTPGET/S $address/dir/big.bin $(win "$E2E_WORK/other/big.bin")
FTPGET/S $address/dir/missing.bin
FTPGET $address/dir/long.bin
FTPGET/S $address/dir/small.bin
FTPPUT/S PASSIVE u:p@127.0.0.1:$refusing/refused.bin $(win "$E2E_WORK/dl/up.bin")
FTPGET PASSIVE u:p@127.0.0.1:$stalling/keep.bin $(win "$E2E_WORK/dl/keep.bin")
FTP NEW
FTPGET/S $address/dir/small.bin $(win "$E2E_WORK/dl/after.bin")
FTPPUT/S $address/$nihon $(win "$E2E_WORK/dl/$nihon")
FTPGET/S $address/dir/$cafe
FTPPUT/S $latin/$cafe $(win "$E2E_WORK/dl/$cafe")
FTPPUT/S $latin/$omega $(win "$E2E_WORK/dl/$omega")
CMD

e2e_start_display || exit 1
e2e_start_host "$here/ftp_host.sh" "$E2E_WORK" || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 RemoteCmd11=1 DownloadLock=2 \
  "DownloadDir=$(win "$E2E_WORK/dl")" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1

touch "$E2E_WORK/go"; e2e_log go
if status=$(progress_window); then
  sleep 2.5
  import -window "$status" "$artifacts/e2e_ftp_progress.png" 2>/dev/null ||
    e2e_fail "the progress window closed before its picture was taken"
else
  e2e_fail "no File Transfer Status window appeared"
fi
replies_reach() {
  for _ in $(seq 600); do
    [ -f "$E2E_WORK/replies" ] && [ "$(wc -l <"$E2E_WORK/replies")" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
replies_reach 4
# The interactive download: its window's Cancel button clicked part-way.
if cancel_window=$(progress_window); then
  sleep 1
  # Cancel sits in the middle, 115 of the template's 128 units down.
  click_at "$cancel_window" 1 115 2 128
  for _ in $(seq 100); do
    xdotool search --name "File Transfer Status" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --name "File Transfer Status" >/dev/null 2>&1 &&
    e2e_fail "the progress window stayed after Cancel"
else
  e2e_fail "no progress window for the interactive download"
fi
# Wine's library reads the server's last word on a stopped download on a thread of its own; when
# that thread ends while another connection waits for its login reply, that wait fails (Wine's
# fault, seen on a loaded machine). The next command waits until the server has closed the
# stopped session: what is checked here is that the next command fetches its file.
for _ in $(seq 100); do
  port=$(sed -n 's/.*:\([0-9]*\)-\[ftpu\] RETR .*long\.bin completed=0.*/\1/p' "$E2E_WORK/ftp.err" | tail -1)
  [ -n "$port" ] && grep -q ":$port-\[ftpu\] FTP session closed" "$E2E_WORK/ftp.err" && break
  sleep 0.1
done
sleep 1
touch "$E2E_WORK/done-1"
replies_reach 6
# A download the server stalls after its first byte, stopped with Esc in its window: nothing of
# it stays beside the user's file of that name, which is as it was.
if stall_window=$(progress_window); then
  sleep 1
  escape_to "$stall_window"
  gone "File Transfer Status" || e2e_fail "the stalled download's window stayed after Esc"
else
  e2e_fail "no progress window for the stalled download"
fi
left=$(cd "$E2E_WORK/dl" && ls -A | grep -i '^keep\.bin.' | tr '\n' ' ')
[ -z "$left" ] || e2e_fail "the stopped download left '$left' beside the user's file"
[ "$(cat "$E2E_WORK/dl/keep.bin")" = mine ] || e2e_fail "the stopped download changed the user's keep.bin"
touch "$E2E_WORK/done-2"
# The FTP window against a server whose listing never ends: the opening listing runs in the
# progress window and Esc ends it; the FTP window opens and closes with Done.
if new_conn=$(window_named "Ftp New Connection" 20); then
  xdotool windowfocus --sync "$new_conn" 2>/dev/null || true
  sleep 0.3
  xdotool key --delay 40 ctrl+a
  xdotool type --delay 40 "127.0.0.1"
  xdotool key Tab ctrl+a
  xdotool type --delay 40 "$listing"
  xdotool key Tab ctrl+a
  xdotool type --delay 40 u
  xdotool key Tab
  xdotool type --delay 40 p
  xdotool key Return
  # Esc in each progress window the opening brings up once the server is sending the listing:
  # an Esc while the connection is still being made (slow on a loaded machine) stops the opening
  # itself, and a message says so.
  for _ in $(seq 300); do grep -q '^LIST' "$E2E_WORK/listendless.out" && break; sleep 0.1; done
  grep -q '^LIST' "$E2E_WORK/listendless.out" || e2e_fail "the endless listing never began"
  stops=0 wait_for=15
  while list_window=$(progress_window $wait_for); do
    wait_for=3
    sleep 1
    # Once the FTP window is there, the opening is over: an Esc would close it.
    xdotool search --name "Ftp Dialog" >/dev/null 2>&1 && break
    escape_to "$list_window" || continue
    stops=$((stops + 1))
    gone "File Transfer Status" || { e2e_fail "the endless listing's window stayed after Esc"; break; }
    [ $stops -lt 5 ] || { e2e_fail "the FTP window's opening kept waiting after $stops Esc"; break; }
    sleep 1
  done
  e2e_log "the FTP window's opening took $stops Esc"
  [ $stops -gt 0 ] || e2e_fail "no progress window for the endless listing"
  if ftp_window=$(window_named "Ftp Dialog" 10); then
    # Done sits at the foot on the right: 345 of the template's 376 units across, 279 of 290
    # down. On a loaded machine the window may still be filling its lists when it first shows,
    # and a click then is lost: it is clicked again, as a user would, at most three times.
    clicks=0 closed=
    while [ $clicks -lt 3 ]; do
      sleep 0.5
      clicks=$((clicks + 1))
      click_at "$ftp_window" 345 279 376 290 2>/dev/null
      if gone "Ftp Dialog"; then
        closed=1
        break
      fi
    done
    if [ -n "$closed" ]; then
      e2e_log "the FTP window closed with Done after $clicks clicks"
    else
      e2e_fail "the FTP window did not close with Done"
    fi
  else
    e2e_fail "the FTP window did not open after the stopped listing"
  fi
else
  e2e_fail "FTP NEW did not open the new-connection form"
fi
touch "$E2E_WORK/done-3"
replies_reach 11
import -window "$E2E_WINDOW" "$artifacts/e2e_ftp_after.png" 2>/dev/null
replies=$(tr '\n' ' ' <"$E2E_WORK/replies" 2>/dev/null)
e2e_log "replies: $replies"
# The refused upload answers 01, not success; so does a name the Latin-1 server cannot be sent.
[ "$replies" = "00 00 03 01 00 01 00 00 00 00 01 " ] ||
  e2e_fail "the host got the replies '$replies', not '00 00 03 01 00 01 00 00 00 00 01 '"
cmp -s "$E2E_WORK/root/$nihon" "$E2E_WORK/dl/$nihon" ||
  e2e_fail "the file named beyond the code page did not reach pyftpdlib by its name: $(ls "$E2E_WORK/root" | tr '\n' ' ')"
cmp -s "$E2E_WORK/dl/$cafe" "$E2E_WORK/root/dir/$cafe" ||
  e2e_fail "pyftpdlib's $cafe did not land by its name: $(ls "$E2E_WORK/dl" | tr '\n' ' ')"
cmp -s "$E2E_WORK/latin/$cafe" "$E2E_WORK/dl/$cafe" ||
  e2e_fail "the Latin-1 server did not get $cafe in its page: $(ls "$E2E_WORK/latin" | tr '\n' ' ')"
[ "$(ls -A "$E2E_WORK/latin")" = "$cafe" ] ||
  e2e_fail "the Latin-1 server got more than $cafe: $(ls -A "$E2E_WORK/latin" | tr '\n' ' ')"
cmp -s "$E2E_WORK/dl/after.bin" "$E2E_WORK/root/dir/small.bin" ||
  e2e_fail "the command after the FTP window did not fetch its file"
# A cancelled download is no file: what it wrote beside the name goes, and no
# long.bin of part of the file is left to be taken for the whole.
left=$(cd "$E2E_WORK/dl" && ls -A | grep -i '^long\.bin' | tr '\n' ' ')
e2e_log "the cancelled download left: '${left}'"
[ -z "$left" ] || e2e_fail "the cancelled download left '$left' in the download folder"
cmp -s "$E2E_WORK/dl/small.bin" "$E2E_WORK/root/dir/small.bin" ||
  e2e_fail "the command after the cancelled one did not fetch its file"
cmp -s "$E2E_WORK/dl/big.bin" "$E2E_WORK/root/dir/big.bin" ||
  e2e_fail "the fetched file is not in the download folder byte-exact"
cmp -s "$E2E_WORK/root/put.bin" "$E2E_WORK/dl/up.bin" || e2e_fail "the sent file differs"
[ -e "$E2E_WORK/other/big.bin" ] && e2e_fail "the locked download folder let a file into another folder"
e2e_close "host-started FTP"

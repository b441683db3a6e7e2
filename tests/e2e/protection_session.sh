#!/usr/bin/env bash
# End to end: with a settings file made fresh (but for the user's keys file USER.KYS and its F2 as
# the start-up key), a scripted telnet host (protection_host.py) first redefines F2 while the
# user's auto-login macro on it waits for "ogin:": what the macro then plays is the host's and
# starts no program. The host sends command strings that would start a program, delete a file and
# move the download folder, after FS, RS and DC1; nothing of it may happen. Then the user's own
# COPY/S commands, typed at the local command line, answer the host truthfully: a copy onto itself
# fails and leaves the file,
# and a copy of a 17 MB file from a URL (Python's http.server on loopback) arrives whole. The
# settings leave Alt-F to the command line instead of the menu bar; nothing else differs from new.
# Then the host defines keys: F1 would LAUNCH a program and runs nothing when pressed (its text
# goes to the host), F2 only sends text and still does. On a WYSE60 the user's F3 calls, in a
# nested line, the Esc the host defined: the MKDIR the host's macro types there makes no folder.
# The host's F5, the command-line key alone, opens no line: what the user types next goes to the
# host. With the RMCOS host type (typed by the user) commands nested in a data block and a print
# do nothing. With host commands on (typed by the user) and the download
# folder locked, neither a key the host defined (F3) nor a macro it defines and starts unlocks
# the folder or turns host commands off: the host's OPENO/S outside the folder is refused ("03").
# Nor do its patches of the keys file's name and the start-up key take (the user's SAVE writes
# USER.KYS), and the HEXPATCH the user types in the line its F5 opens is refused without a box.
# Its SAVE over a file outside the folder is refused; its SAVE and COPY of plain names land in
# the folder; its READ of a keys file of its own is refused and the user's next SAVE keeps the
# user's keys.
#
# Usage: protection_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open protection "$artifacts" www
HTTP_PID=
e2e_on_finish() {
  if [ -n "$HTTP_PID" ]; then kill "$HTTP_PID" 2>/dev/null; wait "$HTTP_PID" 2>/dev/null; fi
  e2e_keep received received.bin
}

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/protection_host.py" "$E2E_WORK" || exit 1
e2e_settings "$maker" SaveMode=2 AllowAccelerators=0 KeyFileName=USER.KYS StartupKey=316 || exit 1
# F2 (316): F6, WAITFOR ogin:, Enter, user1, Enter. F3 (317): F6, ECHO, F6, CALL ^P Esc, Enter, Enter.
{
  printf '\0\002'
  printf '\074\001\026\000\000\000@WAITFOR ogin:|user1|'
  printf '\075\001\022\000\000\000@ECHO \000@CALL \020\033||'
} >"$E2E_WORK/run/USER.KYS"
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
printf 'the user keeps this\r\n' >"$E2E_WORK/run/victim.txt"
printf 'copied onto itself\r\n' >"$E2E_WORK/run/same.txt"
head -c $((17 * 1024 * 1024 + 4321)) /dev/urandom >"$E2E_WORK/www/big.bin"
take_free_port port || exit 1
"$E2E_PYTHON" -m http.server "$port" --bind 127.0.0.1 --directory "$E2E_WORK/www" \
  >"$E2E_WORK/http.log" 2>&1 &
HTTP_PID=$!
# The Internet library must not send a loopback address to a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
export no_proxy=127.0.0.1,localhost
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1

for _ in $(seq 200); do [ -f "$E2E_WORK/sent" ] && break; sleep 0.1; done
[ -f "$E2E_WORK/sent" ] || e2e_fail "the host never sent its command strings"
sleep 3
import -window "$E2E_WINDOW" "$artifacts/e2e_protection_screen.png" 2>/dev/null || true
if [ "$(cat "$E2E_WORK/run/victim.txt" 2>/dev/null)" = $'the user keeps this\r' ]; then
  e2e_log "the host's DELETE changed nothing"
else
  e2e_fail "the host's DELETE reached the file"
fi
[ -e "$E2E_WORK/launched.txt" ] && e2e_fail "the host's LAUNCH started a program"
[ -s "$E2E_WORK/autologin" ] || e2e_fail "the start-up macro sent nothing"
if [ -n "$(find "$E2E_WORK" -iname autologin.txt 2>/dev/null)" ]; then
  e2e_fail "the host's F2, read under the user's playing macro, started a program"
else
  e2e_log "the host's F2 under the playing auto-login macro started nothing"
fi

wid=$E2E_WINDOW
e2e_focus "$wid"
xdotool mousemove --window "$wid" 20 200 click 1 2>/dev/null || true
sleep 0.3
e2e_command "COPY/S same.txt same.txt"
want=$'01\r'
e2e_wait_received "${#want}" 100 || e2e_fail "COPY onto itself gave no answer"
e2e_command "COPY/S http://127.0.0.1:$port/big.bin big.bin"
want+=$'00\r'
# The copy's answer is waited for as long as its file keeps growing, however slowly a loaded
# machine lets it; a copy that stands still for a minute has failed.
copy_answered() {
  local size last=-1 since=$SECONDS
  until e2e_wait_received "${#want}" 0; do
    size=$(stat -c %s "$E2E_WORK"/run/big.bin* 2>/dev/null | awk '{ n += $1 } END { print n + 0 }')
    if [ "$size" != "$last" ]; then
      last=$size since=$SECONDS
    elif [ $((SECONDS - since)) -ge 60 ]; then
      return 1
    fi
    sleep 0.5
  done
}
copy_answered || e2e_fail "the URL copy stood still for a minute without an answer"

got=$(e2e_hex "$E2E_WORK/received")
expected=$(printf '%s' "$want" | e2e_hex)
if [ "$got" = "$expected" ]; then
  e2e_log "the host received exactly: $got"
else
  e2e_fail "the host received '$got', expected '$expected'"
fi
[ "$(cat "$E2E_WORK/run/same.txt")" = $'copied onto itself\r' ] ||
  e2e_fail "COPY onto itself changed the file"
if cmp -s "$E2E_WORK/www/big.bin" "$E2E_WORK/run/big.bin"; then
  e2e_log "the URL copy arrived whole: $(stat -c %s "$E2E_WORK/run/big.bin") bytes"
else
  e2e_fail "the URL copy is not the file ($(stat -c %s "$E2E_WORK/run/big.bin" 2>/dev/null) bytes)"
fi

# Asks the host for one of its steps and waits until it went out.
host_step() {
  touch "$E2E_WORK/go-$1"
  for _ in $(seq 100); do
    if [ -f "$E2E_WORK/$1-sent" ]; then
      sleep 1.5
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "the host never sent its step $1"
  return 1
}
host_step keys
e2e_focus "$wid"
xdotool key F1
sleep 4
[ -n "$(find "$E2E_WORK" -iname pwned.txt 2>/dev/null)" ] &&
  e2e_fail "F1 as the host defined it started a program"
[ "$(e2e_close_boxes "$wid" 1 Return)" = 0 ] || e2e_fail "F1 as the host defined it asked something"
# Its command-line key opens no line with host commands off: the rest goes out as text.
want+=$'LAUNCH CMD /C ECHO PWNED>PWNED.TXT\r'
xdotool key F2
want+=$'hello from F2\r'
e2e_wait_received "${#want}" 100 || e2e_fail "F2 as the host defined it sent nothing"
e2e_log "F1 the host defined ran nothing; F2 it defined sent its text"

e2e_command "TERM WYSE60"
host_step nested
xdotool key F3
sleep 3
[ -n "$(find "$E2E_WORK" -iname pwned2 2>/dev/null)" ] &&
  e2e_fail "the host's Esc, called in the user's nested line, made its folder"
[ "$(e2e_close_boxes "$wid" 1 Return)" = 0 ] || e2e_fail "the user's F3 with the host's Esc in it asked something"
e2e_command "TERM VT220"
host_step f6only
xdotool key F5
sleep 0.5
xdotool type --delay 30 "MKDIR MINE"
xdotool key Return
want+=$'MKDIR MINE\r'
e2e_wait_received "${#want}" 100 || e2e_fail "F5 as the host defined it opened the command line"
[ -n "$(find "$E2E_WORK" -iname mine 2>/dev/null)" ] && e2e_fail "a line the host's F5 opened ran MKDIR"
e2e_log "the host's Esc typed nothing into the user's lines; its F5 opened no line"

e2e_command "HEXPATCH 8 06"
host_step rmcos
sleep 2
[ "$(cat "$E2E_WORK/run/victim.txt" 2>/dev/null)" = $'the user keeps this\r' ] ||
  e2e_fail "a DELETE nested in an RMCOS data block reached the file"
[ -e "$E2E_WORK/PWNED" ] && e2e_fail "an MKDIR nested in an RMCOS print made its folder"
# The session has no printer: the RMCOS print fails at its idle flush, a few seconds on, with
# one notice. It is closed here, before the next command is typed, so no key goes to it.
e2e_log "notices of the RMCOS print with no printer: $(e2e_close_boxes "$wid" 7 Return)"

mkdir -p "$E2E_WORK/locked"
e2e_command "HEXPATCH 7D7 01"
e2e_command "DOWNLOAD-LOCK Z:${E2E_WORK//\//\\}\\locked\\"
host_step on
e2e_log "refusals said while the host's macro played: $(e2e_close_boxes "$wid" 3 Return)"
xdotool key F3
e2e_log "refusals said while F3 played: $(e2e_close_boxes "$wid" 3 Return)"
host_step start
e2e_log "refusals of the host's start-up patches: $(e2e_close_boxes "$wid" 3 Return)"
e2e_command "SAVE"
sleep 1
[ -e "$E2E_WORK/run/ABC" ] && e2e_fail "the host's HEXPATCH renamed the user's keys file"
[ -s "$E2E_WORK/run/USER.KYS" ] || e2e_fail "the user's SAVE did not write USER.KYS"
xdotool key F5
sleep 0.5
xdotool type --delay 30 "HEXPATCH 7D7 00"
xdotool key Return
sleep 1
import -window "$wid" "$artifacts/e2e_protection_refused.png" 2>/dev/null || true
[ "$(e2e_close_boxes "$wid" 2 Return)" = 0 ] || e2e_fail "the line the host's F5 opened refused with a box"
host_step probe
want+=$'03\r'
e2e_wait_received "${#want}" 100 || e2e_fail "the host's OPENO/S got no answer"
[ -e "$E2E_WORK/outside.txt" ] && e2e_fail "the host's macros unlocked the download folder"
# A Return that closed a box just as it went may reach the host as one more line end.
got=$(tr -s '\r' <"$E2E_WORK/received" | e2e_hex)
expected=$(printf '%s' "$want" | e2e_hex)
if [ "$got" = "$expected" ]; then
  e2e_log "with host commands on, the host's keys and macros left the lock and the switches"
else
  e2e_fail "the host received '$got', expected '$expected'"
fi
import -window "$wid" "$artifacts/e2e_protection_keys.png" 2>/dev/null || true

# Every file the host's commands write lands in the locked folder or nowhere, and its refused READ
# takes none of the user's keys away.
mkdir -p "$E2E_WORK/out"
printf 'the thesis\r\n' >"$E2E_WORK/out/thesis.doc"
printf '\0\002\076\001\004\000\000host' >"$E2E_WORK/HOST.KYS"
host_step writes
want+=$'00\r'
e2e_wait_received "${#want}" 100 || e2e_fail "the host's COPY/S got no answer"
[ "$(e2e_close_boxes "$wid" 2 Return)" = 0 ] || e2e_fail "the host's SAVE and COPY of plain names were refused"
host_step saveout
e2e_log "refusals of the host's SAVE outside the folder: $(e2e_close_boxes "$wid" 3 Return)"
[ "$(cat "$E2E_WORK/out/thesis.doc")" = $'the thesis\r' ] ||
  e2e_fail "the host's SAVE wrote over a file outside the locked folder"
host_step read
e2e_log "refusals of the host's READ: $(e2e_close_boxes "$wid" 3 Return)"
grep -q "WAITFOR ogin:" "$E2E_WORK/locked/COPY.KYS" 2>/dev/null ||
  e2e_fail "the host's SAVE of a plain name did not write the user's keys into the locked folder"
[ -e "$E2E_WORK/run/COPY.KYS" ] && e2e_fail "the host's SAVE wrote a keys file in the current folder"
cmp -s "$E2E_WORK/run/victim.txt" "$E2E_WORK/locked/COPIED.TXT" ||
  e2e_fail "the host's COPY of a plain name did not land in the locked folder"
e2e_command "SAVE"
sleep 1
grep -q "WAITFOR ogin:" "$E2E_WORK/run/USER.KYS" ||
  e2e_fail "after the host's refused READ the user's SAVE lost the user's keys"
got=$(tr -s '\r' <"$E2E_WORK/received" | e2e_hex)
expected=$(printf '%s' "$want" | e2e_hex)
if [ "$got" = "$expected" ]; then
  e2e_log "the host's files went into the locked folder; the user's keys stayed the user's"
else
  e2e_fail "the host received '$got', expected '$expected'"
fi
e2e_close

#!/usr/bin/env bash
# End to end: file transfer as a user does it. The program under Wine + Xvfb is connected over
# Telnet to a host on loopback that runs lrzsz (tests/e2e/transfer_host.py):
#   ymenu  the host runs sb; the user picks Transfer > Ymodem Receive from the menu: the file
#          arrives whole in the download folder, the status window shows it part-way
#          (screenshot), and xfer.log records it;
#   yhost  the host sends the command string YRECEIVE/S and runs sb with a file whose name holds
#          a character beyond the ANSI code page (UTF-8 in the YMODEM header): the file arrives
#          under that name, and the reply the host reads is "00";
#   xmenu  the user picks Transfer > Xmodem Send and names a file in the file dialog; the host's
#          rx gets it whole (0x1A padding aside), with a screenshot part-way;
#   xhost  the host sends XSEND/S with a second file's name and runs rx: the file arrives and
#          the reply is "00";
#   xomega the host sends XSEND/S naming "Ωmega.bin" (in UTF-8) and runs rx: the file arrives
#          and the reply is "00";
#   xomegain  the host sends XRECEIVE/S naming "Ωut.bin" in the download folder and runs sx:
#          the reply is "00", the file arrives under exactly that name, and no file is made
#          under any other (one with "?", a garbled one, or one the code page made up);
#   xlock  the host locks the download folder (DOWNLOAD-LOCK), sends XRECEIVE/S with a name
#          outside it and runs sx: the reply is "03" and nothing is written outside the folder;
#   ncopy, nopeni, nopeno  host command strings naming files beyond ASCII (UTF-8): COPY/S,
#          OPENI/S and OPENO/S answer "00" and make only the files named;
#   ksnd, krcv  KSND/S sends "café.bin" to the host's C-Kermit, and KRCV/S takes the host's
#          "ΩHOST.BIN" under that name, each answering "00";
#   kprn  KRCV/S AS LPT: with the Windows printer named and no printer in the prefix: the
#          program says there is no printer before it takes any data, and answers "01".
# The run has a Wine prefix of its own (E2E_WINEPREFIX overrides it), so that it can run beside
# the other Wine tests.
#
# Usage: transfer_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
command -v sb >/dev/null && command -v rx >/dev/null || { echo "lrzsz is not installed"; exit 77; }
command -v kermit >/dev/null || { echo "C-Kermit is not installed"; exit 77; }
export E2E_WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-e2e-transfer}"
e2e_open transfer "$artifacts" host down up
e2e_on_finish() {
  local step
  for step in ymenu yhost xmenu xhost xomega xomegain xlock ncopy nopeni nopeno ksnd krcv kprn; do
    e2e_keep "$step.log" "$step.lrzsz.log"
  done
}

# A folder as the program names it (Wine's Z: drive is the root).
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# The files: sizes that need several blocks and end inside one.
head -c 60001 /dev/urandom >"$E2E_WORK/host/report one.bin"
head -c 5000 /dev/urandom >"$E2E_WORK/host/second Ωfile.bin"
head -c 6000 /dev/urandom >"$E2E_WORK/up/send one.bin"
head -c 3500 /dev/urandom >"$E2E_WORK/up/café.bin"
head -c 2500 /dev/urandom >"$E2E_WORK/host/ΩHOST.BIN"
printf 'printed text\r\n' >"$E2E_WORK/host/P.TXT"
head -c 3000 /dev/urandom >"$E2E_WORK/up/send two.bin"
head -c 4500 /dev/urandom >"$E2E_WORK/up/Ωmega.bin"
head -c 700 /dev/urandom >"$E2E_WORK/host/small.bin"
{
  printf 'sb\tymenu\treport one.bin\t20000\n'
  printf 'sb/S\tyhost\tsecond Ωfile.bin\t0\n'
  printf 'rx\txmenu\tgot one.bin\t2100\n'
  printf 'rx/S\txhost\tgot two.bin|%s\t0\n' "$(windows_path "$E2E_WORK/up/send two.bin")"
  printf 'rx/S\txomega\tgot omega.bin|%s\t0\n' "$(windows_path "$E2E_WORK/up/Ωmega.bin")"
  printf 'sx/S-name\txomegain\tsmall.bin|%s\t0\n' "$(windows_path "$E2E_WORK/down/Ωut.bin")"
  printf 'cmd/S\tncopy\tCOPY/S "%s" "%s"\t0\n' "$(windows_path "$E2E_WORK/up/café.bin")" \
    "$(windows_path "$E2E_WORK/down/copy café.bin")"
  printf 'cmd/S\tnopeni\tOPENI/S "%s"|CLOSEI\t0\n' "$(windows_path "$E2E_WORK/up/Ωmega.bin")"
  printf 'cmd/S\tnopeno\tOPENO/S "%s"|CLOSEO\t0\n' "$(windows_path "$E2E_WORK/down/out café.txt")"
  printf 'kermit-r\tksnd\tKSND/S %s|got kermit.bin\t0\n' "$(windows_path "$E2E_WORK/up/café.bin")"
  printf 'kermit-s\tkrcv\tKRCV/S|ΩHOST.BIN\t0\n'
  printf 'kermit-s\tkprn\tKRCV/S AS LPT:|P.TXT\t0\n'
  printf 'sx/S\txlock\tsecond Ωfile.bin|%s|%s\t0\n' "$(windows_path "$E2E_WORK/evil.bin")" \
    "$(windows_path "$E2E_WORK/down/")"
} >"$E2E_WORK/steps"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/transfer_host.py" "$E2E_WORK" || exit 1

# Host command strings on; the transfer log on; received files and the log in the download folder.
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 RemoteCmd11=1 XferDebug=1 DownloadLock=1 \
  "DownloadDir=$(windows_path "$E2E_WORK/down/")" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 60 || exit 1
wid=$E2E_WINDOW

# wait_file NAME SECONDS: until the host writes WORK/NAME.
wait_file() {
  local _
  for _ in $(seq $(($2 * 20))); do [ -e "$E2E_WORK/$1" ] && return 0; sleep 0.05; done
  return 1
}

# menu_item UPS: Transfer > the item UPS steps up from the menu's end (there is no window
# manager, so the test gives the window the focus and clicks the first menu title itself).
menu_item() {
  e2e_focus "$wid"
  xdotool mousemove --window "$wid" 12 9 click 1
  sleep 0.4
  local keys=(Right Right Right Right Right) i
  for ((i = 0; i < $1; i++)); do keys+=(Up); done
  xdotool key --delay 60 "${keys[@]}" Return
}

# progress STEP: the status window photographed while the host holds the transfer part-way.
progress() {
  local step=$1 shot="$artifacts/e2e_transfer_$1.png" sw took= shown= tries
  if wait_file "paused-$step" 20; then
    sw=$(xdotool search --name "Protocol Status" 2>/dev/null | head -n 1)
    # The figures and the bar follow on the window's refresh period: pictures are taken until
    # one shows the bar part-way, for a few seconds at most.
    for tries in 1 2 3 4 5 6 7 8 9 10; do
      sleep 0.3
      [ -n "$sw" ] && timeout 10 import -window "$sw" "$shot" 2>/dev/null || continue
      took=1
      bar_part_way "$shot" && { shown=1; break; }
    done
    touch "$E2E_WORK/resume-$step"
    if [ -n "$shown" ]; then
      e2e_log "$step: status window part-way: $shot"
    elif [ -n "$took" ]; then
      e2e_fail "$step: the status window shows no progress ($shot)"
    else
      e2e_fail "$step: no status window while the transfer ran"
    fi
  else
    e2e_fail "$step: the transfer never got a third of the way"
  fi
}

# bar_part_way PICTURE: the bar's filled segments are the highlight colour; part-way, some but
# not all are.
bar_part_way() {
  "$E2E_PYTHON" - "$1" <<'PY'
import subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True).stdout
magic, size, depth, pixels = ppm.split(b"\n", 3)
w, h = map(int, size.split())
best = 0
for y in range(h):
    row = pixels[y * w * 3:(y + 1) * w * 3]
    best = max(best, sum(1 for x in range(0, len(row), 3) if row[x + 2] > 150 and row[x + 2] - row[x] > 100))
print(f"progress bar: {best} highlight pixels on its fullest row of {w}")
sys.exit(0 if 0 < best < w * 0.7 else 1)
PY
}

# same_file GOT WANT [padded]: byte-exact, or with XMODEM's 0x1A padding to a block.
same_file() {
  "$E2E_PYTHON" - "$@" <<'PY'
import os, sys
if not os.path.exists(sys.argv[1]):
    sys.exit(f"{sys.argv[1]}: missing")
got, want = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
if len(sys.argv) > 3:
    ok = got[:len(want)] == want and len(got) - len(want) < 1024 and set(got[len(want):]) <= {0x1A}
else:
    ok = got == want
print(f"{sys.argv[1]}: {len(got)} bytes, {len(want)} sent")
sys.exit(0 if ok else 1)
PY
}

wait_file_of() { # STEP: the host's exit code of the step's lrzsz program
  wait_file "done-$1" 30 && cat "$E2E_WORK/done-$1"
}

status_closed() { # up to 4 s for the status window to go
  local _
  for _ in $(seq 40); do xdotool search --name "Protocol Status" >/dev/null 2>&1 || break; sleep 0.1; done
}

# ended STEP PROGRAM GOT WANT [padded]: the host's PROGRAM ended well, the status window closed,
# and GOT holds what WANT holds.
ended() {
  local step=$1 program=$2 code
  shift 2
  code=$(wait_file_of "$step") || code=none
  status_closed
  [ "$code" = 0 ] || e2e_fail "$step: $program ended with $code"
  same_file "$@" || e2e_fail "$step: the file received differs"
}

# menu_transfer STEP UPS PROTOCOL GOT WANT: Transfer > the item UPS steps up from the menu's end,
# "YModem Recv" from the host's sb or "XModem Send" of WANT (named in the file dialog) into its
# rx; the status window part-way, the file, and xfer.log's record of it. The log is written anew
# by each transfer: each is read right after its own.
# enter_name PATH: the file dialog's name, typed, then Return.
enter_name() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# dialog_named TITLE: the file dialog's window, up to 5 s after the menu item was picked.
dialog_named() {
  local dialog _
  for _ in $(seq 50); do
    dialog=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && { echo "$dialog"; return 0; }
    sleep 0.1
  done
  return 1
}

menu_transfer() {
  local step=$1 ups=$2 protocol=$3 got=$4 want=$5 log="$E2E_WORK/down/xfer.log" dialog= _
  local program=sb padded= start=receive bytes= size
  size=$(stat -c %s "$want")
  if [[ "$protocol" == *Send ]]; then
    program=rx padded=padded start=transmit bytes=$size
    menu_item "$ups"
    dialog=$(dialog_named "Open File To Send")
    if [ -z "$dialog" ]; then
      timeout 10 import -window root "$artifacts/e2e_transfer_no_dialog.png" 2>/dev/null
      e2e_fail "$step: the file dialog did not open"
      touch "$E2E_WORK/go-$step" "$E2E_WORK/resume-$step"
      return
    fi
    sleep 0.5
    enter_name "$(windows_path "$want")"
    for _ in $(seq 50); do xdotool search --name "Protocol Status" >/dev/null 2>&1 && break; sleep 0.1; done
    touch "$E2E_WORK/go-$step"
  else
    touch "$E2E_WORK/go-$step"
    sleep 0.3
    menu_item "$ups"
  fi
  progress "$step"
  ended "$step" "$program" "$got" "$want" $padded
  cp "$log" "$artifacts/e2e_transfer_${step}_xfer.log" 2>/dev/null
  if grep -q "Protocol: $protocol" "$log" 2>/dev/null &&
    grep -q "Starting $start, File Name: .*$(basename "$want")  File Size: $size" "$log" &&
    grep -q "Transfer complete, Bytes Transferred: $bytes" "$log"; then
    e2e_log "$step: xfer.log records the transfer"
  else
    e2e_fail "$step: xfer.log does not record the transfer: $(tr '\r\n' '  ' <"$log" 2>/dev/null)"
  fi
}

# answer_box STEP SECONDS: a host command that fails asks whether to suppress the host's
# commands: "No", so that the reply goes out. Waits up to SECONDS for the box, or until the host
# has read the step's reply (a command that succeeds asks nothing); true when a box was answered.
answer_box() {
  local step=$1 box= _
  for _ in $(seq $(($2 * 10))); do
    [ -e "$E2E_WORK/reply-$step" ] && return 1
    box=$(xdotool search --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null | while read -r w; do
      [ "$w" = "$wid" ] || echo "$w"
    done | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || return 1
  timeout 10 import -window "$box" "$artifacts/e2e_transfer_${step}_box.png" 2>/dev/null
  e2e_focus "$box"
  xdotool key n
}

# host_transfer STEP COMMAND PROGRAM GOT WANT [padded]: the host sends COMMAND/S and runs PROGRAM;
# the file, and the reply the host reads, "00". A command refused starts no transfer: the host's
# program is stopped at once rather than left to time out.
host_transfer() {
  local step=$1 command=$2 reply
  shift 2
  e2e_log "$step: starting"
  status_closed
  touch "$E2E_WORK/go-$step"
  if answer_box "$step" 60; then
    e2e_log "$step: the program asked whether to suppress the host's commands (the command failed)"
    touch "$E2E_WORK/stop-$step"
  fi
  ended "$step" "$@"
  wait_file "reply-$step" 15
  reply=$(cat "$E2E_WORK/reply-$step" 2>/dev/null)
  [ "$reply" = 00 ] || e2e_fail "$step: the $command/S reply is '$reply', expected 00"
}

e2e_log "ymenu: window up after $(($(date +%s) - E2E_STARTED)) s"
menu_transfer ymenu 6 "YModem Recv" "$E2E_WORK/down/report one.bin" "$E2E_WORK/host/report one.bin"
host_transfer yhost YRECEIVE sb "$E2E_WORK/down/second Ωfile.bin" "$E2E_WORK/host/second Ωfile.bin"
e2e_log "xmenu: starting"
menu_transfer xmenu 7 "XModem Send" "$E2E_WORK/host/got one.bin" "$E2E_WORK/up/send one.bin"

names() { (cd "$E2E_WORK" && find . | LC_ALL=C sort); }
# made_only STEP BEFORE NAME...: the files made since BEFORE are the NAMEs and the step's own notes.
made_only() {
  local step=$1 before=$2 made name
  shift 2
  made=$(names | LC_ALL=C comm -13 <(echo "$before") - | LC_ALL=C grep -v -x -e "./[a-z]*-$step" \
    -e "./$step.log" -e "./$step.lrzsz.log")
  for name in "$@"; do made=$(LC_ALL=C grep -v -x -F -e "$name" <<<"$made"); done
  [ -z "$made" ] || e2e_fail "$step: files made under names not asked for: ${made//$'\n'/ }"
}
host_transfer xhost XSEND rx "$E2E_WORK/host/got two.bin" "$E2E_WORK/up/send two.bin" padded

# Names beyond ASCII, as the host sends them (UTF-8), name the same files on the Windows side.
host_transfer xomega XSEND rx "$E2E_WORK/host/got omega.bin" "$E2E_WORK/up/Ωmega.bin" padded
# The only name the receive may add is the one sent: not one with "?", a garbled one, or one the
# system's code page made up (Ω read as "O").
before=$(names)
host_transfer xomegain XRECEIVE sx "$E2E_WORK/down/Ωut.bin" "$E2E_WORK/host/small.bin" padded
made=$(names | LC_ALL=C comm -13 <(echo "$before") - | LC_ALL=C grep -v -x -e './down/Ωut.bin' \
  -e './[a-z]*-xomegain' -e './xomegain.log')
[ -z "$made" ] || e2e_fail "xomegain: files made under names the host did not send: ${made//$'\n'/ }"

# Host command strings that name files beyond ASCII: each answers "00" and makes only the file
# it names (the output file's name may come upper-cased: Windows names are caseless).
host_command_step() { # STEP GOT WANT: the reply, and GOT holding what WANT holds (when given)
  local step=$1 reply
  e2e_log "$step: starting"
  touch "$E2E_WORK/go-$step"
  answer_box "$step" 10 && e2e_log "$step: the program asked whether to suppress the host's commands"
  wait_file "reply-$step" 15
  reply=$(cat "$E2E_WORK/reply-$step" 2>/dev/null)
  [ "$reply" = 00 ] || e2e_fail "$step: the reply is '$reply', expected 00"
  [ -z "${2:-}" ] || same_file "$2" "$3" || e2e_fail "$step: the file made differs"
}
before=$(names)
host_command_step ncopy "$E2E_WORK/down/copy café.bin" "$E2E_WORK/up/café.bin"
host_command_step nopeni
host_command_step nopeno
sleep 0.5
made=$(cd "$E2E_WORK/down" && find . -iname 'out café.txt')
[ -n "$made" ] || e2e_fail "nopeno: no file 'out café.txt' in the download folder"
made_only nopeno "$before" "./down/copy café.bin" "./down/${made#./}" ./reply-ncopy ./reply-nopeni \
  ./go-ncopy ./go-nopeni
# The terminal's own Kermit: the file it sends, and the one it receives under the host's name.
status_closed
host_transfer ksnd KSND kermit "$E2E_WORK/host/got kermit.bin" "$E2E_WORK/up/café.bin"
before=$(names)
host_transfer krcv KRCV kermit "$E2E_WORK/down/ΩHOST.BIN" "$E2E_WORK/host/ΩHOST.BIN"
made_only krcv "$before" ./down/ΩHOST.BIN

# "LPT:" is the Windows printer, and the prefix has none: the program says so as the host's file
# header comes, and the receive ends there, answered "01". The terminal's only packet is its
# answer to the host's Send-Init: the header is never acknowledged, so no data is sent.
e2e_log "kprn: starting"
status_closed
before=$(names)
touch "$E2E_WORK/go-kprn"
kbox=
for _ in $(seq 300); do
  kbox=$(xdotool search --onlyvisible --name "^VOVUZIVA" 2>/dev/null | grep -vx "$wid" | head -n 1)
  [ -n "$kbox" ] && break
  sleep 0.1
done
if [ -n "$kbox" ]; then
  sleep 0.5
  timeout 10 import -window "$kbox" "$artifacts/e2e_transfer_kprn_box.png" 2>/dev/null
  closed=$(e2e_close_boxes "$wid" 3 Return)
  e2e_log "kprn: $closed box(es) closed"
  [ "$closed" -ge 1 ] || e2e_fail "kprn: the notice could not be closed"
else
  e2e_fail "kprn: no notice that there is no printer"
fi
# The host's Kermit would go on offering its file header: it is stopped, and the reply read.
touch "$E2E_WORK/stop-kprn"
wait_file "reply-kprn" 30
reply=$(cat "$E2E_WORK/reply-kprn" 2>/dev/null)
[ "$reply" = 01 ] || e2e_fail "kprn: the KRCV/S reply is '$reply', expected 01"
packets=$(cat "$E2E_WORK/packets-kprn" 2>/dev/null)
[ "$packets" = Y ] ||
  e2e_fail "kprn: the terminal sent Kermit packets of the types '$packets', expected only Y (Send-Init)"
made_only kprn "$before"

# The locked folder: the host's name outside it is refused before a byte is received.
e2e_log "xlock: starting"
status_closed
touch "$E2E_WORK/go-xlock"
answer_box xlock 10
wait_file_of xlock >/dev/null
wait_file "reply-xlock" 15
reply=$(cat "$E2E_WORK/reply-xlock" 2>/dev/null)
[ "$reply" = 03 ] || e2e_fail "xlock: the XRECEIVE/S reply is '$reply', expected 03"
[ -e "$E2E_WORK/evil.bin" ] && e2e_fail "xlock: a file was written outside the locked folder"

timeout 10 import -window "$wid" "$artifacts/e2e_transfer_end.png" 2>/dev/null
touch "$E2E_WORK/hangup"
e2e_close

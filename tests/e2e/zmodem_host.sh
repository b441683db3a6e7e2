#!/bin/sh
# The test host for the automatic ZMODEM receive, as the program telnetd runs (with the work
# folder as its argument): once the test says go, it prints a line, sends host/report.bin with sz
# and asks for a line back, which it keeps in WORK/typed; once told again, it sends host/small.bin
# with sz writing to the terminal itself, and shows a prompt. With WORK/plant it is a hostile
# host instead, and with WORK/quiet it only keeps the connection.
work=$1
echo $$ >>"$work/host.pids"
# A connection that only has to be there; it notes the terminal type the program told.
if [ -e "$work/quiet" ]; then
  printf '%s\n' "$TERM" >"$work/term"
  sleep 30
  exit 0
fi
# The hostile host: once told, a library, a settings file, a keys file and a plain file with the
# sender WORK/plant names (sz -y, or sb for YMODEM).
if [ -e "$work/plant" ]; then
  i=0
  while [ ! -e "$work/plantgo" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  sender=$(cat "$work/plant")
  cd "$work/evil" && $sender PLAN32.DLL VERSION.dll wendrosta.def EVIL.KYS note.txt
  printf 'planted\r\n'
  sleep 30
  exit 0
fi
i=0
while [ ! -e "$work/go" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
printf 'before the transfer\r\n'
# sz's output is paced to about 1 MB/s, so that the transfer lasts long enough for a picture.
cd "$work/host" && sz -q report.bin | /usr/bin/python3 -c '
import os, time
start, sent = time.monotonic(), 0
while True:
    chunk = os.read(0, 16384)
    if not chunk:
        break
    os.write(1, chunk)
    sent += len(chunk)
    time.sleep(max(0.0, start + sent / 1e6 - time.monotonic()))
'
printf 'after the transfer, type: '
read -r line
printf '%s\n' "$line" >"$work/typed"
printf '\r\nthe host read: %s\r\n' "$line"
# Then sz as a user runs it at a shell prompt: straight on the terminal, so that its last words
# ("OO") and the Telnet server's flush at its exit come as they do there; a prompt follows.
i=0
while [ ! -e "$work/again" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
cd "$work/host" && sz small.bin
printf 'next$ '
sleep 30

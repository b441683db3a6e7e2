#!/usr/bin/env bash
# End to end: the host's side channels under Wine + Xvfb, driven by a scripted telnet host
# (side_channel_host.py): data blocks into an output file ("OK", "RRR"), keys the host defines
# (SCO ESC Q, Wyse ESC Z and ESC z, TV965 ESC |) and xdotool presses, capture to a file, a 64 KB
# binary file as coded lines (0x00, 0xFF and long runs inside) decoded byte-exact, TRANSMIT in
# the CRC, plain, LONG and coded forms, the window title, and files named with ESC r 2 and
# ESC r 1 and moved both ways in blocks, and a UTF-8 name refused by both (its 7-bit reading,
# "C).bin", neither read nor written). Checked through the files written, the host's own checks,
# the title and a screenshot.
#
# Usage: side_channel_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open side_channels "$artifacts"
e2e_on_finish() { e2e_keep log side_channels.log; }

"$E2E_PYTHON" - "$E2E_WORK/payload" <<'PY'
import random, sys
random.seed(34)
data = bytearray(random.randrange(256) for _ in range(65536))
data[1000:1600] = b"\0" * 600
data[5000:5300] = b"\xff" * 300
data[9000:9400] = b"A" * 400
open(sys.argv[1], "wb").write(bytes(data))
PY
printf 'first record\r\nsecond\r\n' >"$E2E_WORK/run/SEND.TXT"
head -c 20000 /dev/urandom >"$E2E_WORK/run/UP.BIN"
# The download folder may be neither the program's folder nor the one it starts in: a folder of
# its own, holding the files the host reads too.
mkdir -p "$E2E_WORK/dl"
cp "$E2E_WORK/run/SEND.TXT" "$E2E_WORK/run/UP.BIN" "$E2E_WORK/dl/"
printf decoy >"$E2E_WORK/dl/C).bin"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/side_channel_host.py" "$E2E_WORK" || exit 1
# The files the host names (ESC r) live in the download folder.
e2e_settings "$maker" SaveMode=2 RemoteCmd1C=1 CtrlRPassthrough=1 HostType=6 ReceiveQuiet=1 \
  AllowAccelerators=0 "DownloadDir=Z:${E2E_WORK//\//\\}\\dl\\" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW

# The host asks for key presses with files press-KEY; the window title is looked at once the
# host has set it.
e2e_focus "$wid"
title=
for _ in $(seq 1500); do
  [ -e "$E2E_WORK/done" ] && break
  for f in "$E2E_WORK"/press-*; do
    [ -e "$f" ] || continue
    rm -f "$f"
    xdotool key "${f##*/press-}"
  done
  [[ "$title" == *"SIDE CHANNEL HOST"* ]] || title=$(xdotool getwindowname "$wid" 2>/dev/null)
  sleep 0.1
done
[[ "$title" == *"SIDE CHANNEL HOST"* ]] || e2e_fail "the host's title did not show: '$title'"
e2e_log "host: $(tr '\n' ';' <"$E2E_WORK/log" 2>/dev/null)"
result=$(cat "$E2E_WORK/done" 2>/dev/null)
[ "$result" = ok ] || e2e_fail "the host's checks: ${result:-no result}"
import -window "$wid" "$artifacts/e2e_side_channels.png" 2>/dev/null || e2e_fail "no screenshot"

# Without a lock too, every file the host writes (its OPENO, CAPTURE and coded file, and the
# name given by ESC r) goes to the download folder, none to the current folder.
run="$E2E_WORK/run" dl="$E2E_WORK/dl"
[ "$(cat "$dl/DATA.TXT" 2>/dev/null)" = "block of data" ] ||
  e2e_fail "DATA.TXT holds '$(cat "$dl/DATA.TXT" 2>/dev/null)'"
[ "$(e2e_hex "$dl/CAP.TXT")" = "$(printf 'line one\r\nline two\r\n' | e2e_hex)" ] ||
  e2e_fail "CAP.TXT holds $(e2e_hex "$dl/CAP.TXT")"
cmp "$dl/BIN.DAT" "$E2E_WORK/payload" || e2e_fail "the coded file differs"
for f in DATA.TXT CAP.TXT BIN.DAT BLOCKS.BIN; do
  [ -e "$run/$f" ] && e2e_fail "the host's $f was written in the current folder"
done
[ "$(cat "$dl/C).bin")" = decoy ] || e2e_fail "C).bin holds '$(cat "$dl/C).bin")'"
cmp "$dl/BLOCKS.BIN" "$E2E_WORK/payload" || e2e_fail "the file sent in blocks differs"
cmp "$E2E_WORK/uploaded" "$run/UP.BIN" || e2e_fail "the file taken in blocks differs"
e2e_log "DATA.TXT, CAP.TXT, the 64 KB coded file and the block transfers both ways are byte-exact"
e2e_close

#!/usr/bin/env bash
# End to end: a frame drawn by the host in the DEC line-drawing set, under Wine + Xvfb, where the
# window draws line graphics from its own cell bitmaps: capture to a file and KEEP must write the
# box-drawing characters (U+250C ...) in UTF-8, not the window's private codes.
#
# Usage: line_graphics_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open line_graphics "$artifacts" dl

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/line_graphics_host.py" "$E2E_WORK" || exit 1
# The host's files go into the download folder, a folder of its own here.
e2e_settings "$maker" SaveMode=2 RemoteCmd1C=1 ReceiveQuiet=1 "DownloadDir=Z:${E2E_WORK//\//\\}\\dl\\" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
for _ in $(seq 300); do
  [ -e "$E2E_WORK/done" ] && break
  sleep 0.1
done
[ -e "$E2E_WORK/done" ] || e2e_fail "the host did not finish"
sleep 1
dl="$E2E_WORK/dl"
frame=$(printf '\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\r\n\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98\r\n' | e2e_hex)
[ "$(e2e_hex "$dl/CAP.TXT")" = "$frame" ] || e2e_fail "CAP.TXT holds $(e2e_hex "$dl/CAP.TXT")"
[ "$(e2e_hex "$dl/KEEP.TXT")" = "$frame" ] || e2e_fail "KEEP.TXT holds $(e2e_hex "$dl/KEEP.TXT")"
for f in CAP.TXT KEEP.TXT; do
  [ -e "$E2E_WORK/run/$f" ] && e2e_fail "the host's $f was written in the current folder"
done
e2e_log "CAP.TXT and KEEP.TXT hold the frame as box-drawing characters"
e2e_close

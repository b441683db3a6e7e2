#!/usr/bin/env bash
# End to end: commands run under Wine + Xvfb as a user runs them, against a scripted telnet host
# on loopback (command_host.py). Typed keys open the local command line (Alt-F) for READ of a keys
# file, FONT (larger, then smaller), SCREENMODE, SETCOLOR, TITLE and TERM; a key of the keys file
# plays a macro whose F6s open the command line to SEND to the host, WAITFOR its prompt, answer it
# and ask the host to query the screen mode with a host command string, which the program answers.
# Checked by two screenshots, the window's size and title, and the bytes the host received.
#
# The text console's help screen, file viewer and directory listing are each shot over the
# terminal screen and must leave it as it was.
#
# Usage: command_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open commands "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

# The keys file: Alt-T (key 276) plays a macro whose F6s open the command line.
"$E2E_PYTHON" - "$E2E_WORK/run/SESSION.KYS" <<'PY'
import sys
f6 = b"\0@"
# The macro goes on with its command line as soon as the prompt arrives, with no key typed.
macro = (f6 + b'SEND "ask"|' + f6 + b"WAITFOR CODE?|" + f6 + b'SEND "1234"|' + f6 +
         b'SEND "size"|')
key = 276
open(sys.argv[1], "wb").write(b"\0\x02" + key.to_bytes(2, "little") +
                              len(macro).to_bytes(2, "little") + b"\x01" + macro)
PY

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/command_host.py" "$E2E_WORK" || exit 1
# The settings file the program finds under its default name: the keys file loaded at start,
# Alt with a letter a key of the terminal rather than a menu's, nothing asked at the end.
# Both width classes keep one cell size, so that SCREENMODE 100X30 widens the window around the
# same cells (a wide class of its own would switch to its smaller font).
e2e_settings "$maker" AllowAccelerators=0 KeyFileName=SESSION.KYS SaveMode=2 StatusLine=0 RemoteCmd1C=1 \
  FontCellSize=12,8,12,8 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW

shot() {  # shot NAME: the window to artifacts/NAME.png and E2E_WORK/NAME.ppm
  import -window "$wid" "$artifacts/$1.png" 2>/dev/null &&
    convert "$artifacts/$1.png" -depth 8 "$E2E_WORK/$1.ppm" 2>/dev/null
}
size() { xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: \([0-9x]*\).*/\1/p'; }

# The host's first screen, with the bar that gives the text area's corner and cell size.
for _ in $(seq 40); do
  sleep 0.25
  shot e2e_commands_start &&
    "$E2E_PYTHON" "$here/command_probe.py" "$E2E_WORK/e2e_commands_start.ppm" >/dev/null && break
done
e2e_focus "$wid"
xdotool mousemove --window "$wid" 20 200 click 1 2>/dev/null || true
sleep 0.3

e2e_command "READ SESSION.KYS"
# The window grows around a larger font and comes back to its size with the smaller one (100
# columns of the larger one would not fit the display).
before=$(size)
e2e_command "FONT LARGER"
larger=$(size)
e2e_command "FONT SMALLER"
after=$(size)
e2e_log "window size: $before, $larger after FONT LARGER, $after after FONT SMALLER"
[ -n "$before" ] && [ -n "$larger" ] && [ "${larger%x*}" -gt "${before%x*}" ] &&
  [ "$after" = "$before" ] ||
  e2e_fail "FONT: the window did not follow the font ($before -> $larger -> $after)"
e2e_command "SCREENMODE 100X30"
wide=$(size)
e2e_log "window size after SCREENMODE 100X30: $wide"
[ -n "$wide" ] && [ "${wide%x*}" -le 1280 ] || e2e_fail "SCREENMODE: 100 columns do not fit the display"
e2e_command "SETCOLOR 1EH"
e2e_command "TITLE COMMAND SESSION"
for _ in $(seq 30); do
  title=$(xdotool getwindowname "$wid" 2>/dev/null)
  [[ "$title" == *"COMMAND SESSION"* ]] && break
  sleep 0.1
done
[[ "$title" == *"COMMAND SESSION"* ]] || e2e_fail "TITLE: the window is titled '$title'"

# The keys file's macro: SEND, WAITFOR the host's prompt, the answer, and the host's query.
xdotool key alt+t
# The screen mode's answer: "C00", rows with the status row, columns twice, the mode's name;
# then the window's outer width in pixels (Wine's frame is a few pixels wider than the X window).
want=$'ask\r1234\rsize\rC00031100100100X30\r'
# Nothing else is typed before the macro is done: a key would wake a macro that stalled.
e2e_wait_received $((${#want} + 4)) 200 || e2e_fail "the macro did not go on after its wait ended"
width=$(tail -c 5 "$E2E_WORK/received" | tr -d '\r')
[ "$width" -ge "${wide%x*}" ] 2>/dev/null && [ "$width" -le $((${wide%x*} + 40)) ] ||
  e2e_fail "SCREENSIZE/S WINDOW.X answered '$width' for a window ${wide%x*} wide"
want+="$width"$'\r'
[ -e "$E2E_WORK/answered" ] && e2e_log "the answer followed the prompt after $(cat "$E2E_WORK/answered") s"
sleep 0.5
shot e2e_commands_end || e2e_fail "no screenshot after the commands"
"$E2E_PYTHON" "$here/command_probe.py" "$E2E_WORK/e2e_commands_start.ppm" \
  "$E2E_WORK/e2e_commands_end.ppm" || e2e_fail "the screenshots do not show the commands' effects"
[ -e "$E2E_WORK/early" ] && e2e_fail "WAITFOR: the answer reached the host before its prompt"

# The terminal type switch: the Up key now sends the WYSE60 code.
e2e_command "TERM WYSE60"
xdotool key Up
e2e_wait_received $((${#want} + 1)) 30
sleep 0.3

got=$(e2e_hex "$E2E_WORK/received")
expected=$(printf '%s\x0b' "$want" | e2e_hex)
if [ "$got" = "$expected" ]; then
  e2e_log "the host received exactly: $got"
else
  e2e_fail "the host received '$got', expected '$expected'"
fi

# The text console's screens over the terminal screen: the help screen (left with Enter), the
# viewer of a text file (cancelled with X) and the directory listing (left with Esc). Each must
# change the window and leave it as it was.
for i in $(seq 40); do printf 'LINE %02d OF THE NOTES FOR THE VIEWER\r\n' "$i"; done \
  >"$E2E_WORK/run/NOTES.TXT"
console_screen() {  # console_screen NAME COMMAND KEY...: the share of the window changed and left
  local name=$1 line=$2 shown back
  shift 2
  shot "e2e_text_${name}_before" || return 1
  e2e_command "$line"
  sleep 0.5
  shot "e2e_text_$name" || return 1
  xdotool key --delay 150 "$@"
  sleep 0.8
  shot "e2e_text_${name}_after" || return 1
  shown=$("$E2E_PYTHON" "$here/shot_diff.py" "$E2E_WORK/e2e_text_${name}_before.ppm" \
    "$E2E_WORK/e2e_text_$name.ppm")
  back=$("$E2E_PYTHON" "$here/shot_diff.py" "$E2E_WORK/e2e_text_${name}_before.ppm" \
    "$E2E_WORK/e2e_text_${name}_after.ppm")
  e2e_log "$line: $shown of the window changed, $back differs after leaving it"
  awk -v s="$shown" -v b="$back" 'BEGIN { exit !(s > 0.01 && b < 0.005) }'
}
console_screen help "HELP" Return || e2e_fail "HELP: the help screen did not show or stayed"
console_screen viewer "TYPE NOTES.TXT" x Return || e2e_fail "TYPE: the viewer did not show or stayed"
console_screen dir "DIR" Escape || e2e_fail "DIR: the listing did not show or stayed"

# WINDOW ZOOM and RESTORE reach the window and a fallback font list is taken, and the program
# goes on. (Without a window manager Wine keeps the X window's size when it is zoomed, so the
# sizes are only logged.)
e2e_command "WINDOW ZOOM"
zoomed=$(size)
e2e_command "WINDOW RESTORE"
restored=$(size)
e2e_command "FONT-ALT DejaVu Sans,AUTO"
e2e_log "window size: $zoomed after WINDOW ZOOM, $restored after WINDOW RESTORE"
[ -n "$(size)" ] || e2e_fail "the window went after WINDOW ZOOM, WINDOW RESTORE and FONT-ALT"

e2e_close

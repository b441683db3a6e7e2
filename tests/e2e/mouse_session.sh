#!/usr/bin/env bash
# End to end: real mouse gestures (xdotool under Xvfb) in the program under Wine against a telnet
# host on loopback that shows a few lines and records what it receives: a drag with Alt held in
# each selection shape puts its text on the clipboard (read back through the X selection), a
# double-clicked word reaches the host with CR, as does a character outside the BMP (a UTF-8
# host's four bytes, double-clicked on either of its two cells, and copied whole by a drag that
# ends on it), Edit > Paste with "paste one line" on sends the whole of a first line longer than a
# piece and nothing after it, and the wheel starts the scroll-back review and ends it again; and a drag with the
# right button held adjusts the background picture as it moves.
#
# Usage: mouse_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 77; }
e2e_open mouse "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/mouse_host.py" "$E2E_WORK" || exit 1
# The right button adjusts the background picture; the host speaks UTF-8.
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 MouseRightClick=4 RemoteCmd1C=1 \
  CodePage=262144 CharsetKind=14 PasteOneLine=1 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
import -window "$wid" "$artifacts/e2e_mouse.png" 2>/dev/null

# host_sends BYTES: the host writes BYTES (printf form) to the program, and then asks for its
# status (ESC [5n): once the answer is back, the program has taken in everything before it.
host_sends() {
  local answers _
  answers=$(status_answers)
  host_writes "$1\x1b[5n"
  for _ in $(seq 300); do
    [ "$(status_answers)" -gt "$answers" ] && return 0
    sleep 0.1
  done
  e2e_fail "the program did not answer the host's status request"
  return 1
}
# host_writes BYTES: the host writes BYTES (printf form), as one write of its own.
host_writes() {
  local _
  printf "$1" >"$E2E_WORK/send.tmp" && mv "$E2E_WORK/send.tmp" "$E2E_WORK/send"
  for _ in $(seq 300); do [ -e "$E2E_WORK/send" ] || break; sleep 0.05; done
}
status_answers() { grep -aoF $'\e[0n' "$E2E_WORK/received" 2>/dev/null | wc -l; }

# The host's lines are on the screen.
host_sends ""
e2e_focus "$wid"
import -window "$wid" "$artifacts/e2e_mouse.png" 2>/dev/null

# The cells: below the menu bar (19 pixels) and the window's padding (4), 8 by 11 pixels each.
top=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')
left=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
# cell COL ROW: the screen point in the middle of the 1-based cell.
cell() { echo "$((left + 4 + ($1 - 1) * 8 + 4)) $((top + 23 + ($2 - 1) * 11 + 5))"; }

# clipboard: what the clipboard holds (nothing when its owner does not answer within 5 s).
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r'; }
# clipboard_holds TEXT: TEXT on the clipboard, once it is there (up to 10 s): xclip may take the
# clipboard only after it has gone into the background, and taken after the program's copy it
# would hide that copy. xclip stays to serve it until another program takes the clipboard: its
# output goes nowhere, so that no caller waits on it.
clipboard_holds() {
  local end=$((SECONDS + 10)) want
  printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1
  want=$(printf '%s' "$1" | tr -d '\r')
  while [ "$SECONDS" -lt "$end" ] && [ "$(clipboard)" != "$want" ]; do sleep 0.1; done
}

# drag_copy EXPECTED FROM VIA TO: a drag with Alt held from cell FROM through VIA to TO (each
# "column row"); prints what the clipboard then holds, once it is EXPECTED or after 20 s.
drag_copy() {
  local expected=$1 got end
  clipboard_holds none
  xdotool mousemove $(cell $2) keydown alt mousedown 1 mousemove $(cell $3) mousemove $(cell $4) \
    sleep 0.2 mouseup 1 keyup alt
  # Alt let go with no key between may open the menu bar, which Escape closes.
  xdotool key Escape
  end=$((SECONDS + 20))
  while :; do
    got=$(clipboard)
    [ "$got" = "$expected" ] || [ "$SECONDS" -ge "$end" ] && break
    sleep 0.1
  done
  printf '%s' "$got"
}

# alt_drag SHAPE EXPECTED: with the shape set by a host command string, a drag with Alt held from
# column 3 of row 2 to column 2 of row 3 copies EXPECTED (printf form) to the clipboard.
alt_drag() {
  local shape=$1 expected got
  expected=$(printf "$2")
  host_sends "\x1cBLOCKTYPE $shape\x1f"
  got=$(drag_copy "$expected" "3 2" "2 2" "2 3")
  import -window "$wid" "$artifacts/e2e_mouse_$shape.png" 2>/dev/null
  if [ "$got" = "$expected" ]; then
    e2e_log "an Alt+drag in $shape shape copied $(printf %q "$expected")"
  else
    e2e_fail "an Alt+drag in $shape shape copied $(printf %q "$got"), not $(printf %q "$expected")"
  fi
}
alt_drag COLUMN 'bc\nef'
alt_drag STREAM 'c\nde'
alt_drag WRAP 'c de'

# A double-clicked word reaches the host with CR.
xdotool mousemove $(cell 2 1) click --repeat 2 --delay 80 1
for _ in $(seq 300); do
  grep -q $'hello\r' "$E2E_WORK/received" 2>/dev/null && break
  sleep 0.1
done
if grep -q $'hello\r' "$E2E_WORK/received" 2>/dev/null; then
  e2e_log "a double-clicked word reached the host"
else
  e2e_fail "the double-clicked word did not reach the host: $(e2e_hex "$E2E_WORK/received" 2>/dev/null)"
fi

# A double-width character outside the BMP, its bytes split across writes, fills two cells; a
# double-click on either of them sends the host the character's four bytes and CR.
for part in '\x1b[5;1Hx \xf0' '\x9f' '\x98'; do host_writes "$part"; sleep 0.3; done
host_sends '\x80 y'
for col in 3 4; do
  : >"$E2E_WORK/received"
  xdotool mousemove $(cell "$col" 5) click --repeat 2 --delay 80 1
  for _ in $(seq 300); do
    [ "$(e2e_hex "$E2E_WORK/received")" = "f0 9f 98 80 0d" ] && break
    sleep 0.1
  done
  got=$(e2e_hex "$E2E_WORK/received")
  if [ "$got" = "f0 9f 98 80 0d" ]; then
    e2e_log "a double-click on cell $col of a wide character sent its UTF-8 bytes"
  else
    e2e_fail "a double-click on cell $col of a wide character sent $got, not f0 9f 98 80 0d"
  fi
done

# A drag with Alt held that ends on the wide character's second cell copies it whole: the point
# lands on its first cell, which alone holds only half of its UTF-16 pair.
expected=$(printf 'x \xf0\x9f\x98\x80')
got=$(drag_copy "$expected" "1 5" "2 5" "4 5")
if [ "$got" = "$expected" ]; then
  e2e_log "an Alt+drag ending on a wide character copied it whole"
else
  e2e_fail "an Alt+drag ending on a wide character copied $(printf %q "$got")," \
    "not $(printf %q "$expected")"
fi

# Edit > Paste with one line to paste: a first line of 607 characters goes whole with its CR (the
# pump sends it in pieces), and the line after it not at all.
first=$(printf 'a%.0s' $(seq 300))$(printf 'b%.0s' $(seq 307))
clipboard_holds "$first"$'\r\nsecond\r\n'
: >"$E2E_WORK/received"
xdotool mousemove --window "$wid" 43 9 click 1
# The Edit menu is a window of the program's own, without a name.
for _ in $(seq 100); do
  xdotool search --onlyvisible --class vovuziva.exe 2>/dev/null | grep -vxq "$wid" && break
  sleep 0.1
done
xdotool key p
for _ in $(seq 300); do
  [ "$(wc -c <"$E2E_WORK/received")" -ge 608 ] && break
  sleep 0.1
done
sleep 0.5
if [ "$(cat "$E2E_WORK/received")" = "$first"$'\r' ]; then
  e2e_log "a pasted first line of 607 characters reached the host whole, and nothing after it"
else
  e2e_fail "the one-line paste sent $(wc -c <"$E2E_WORK/received") bytes:" \
    "$(tr -d 'ab' <"$E2E_WORK/received" | od -An -c | tr -s ' ' | head -c 80)"
fi

# The wheel turned up starts the review, which keeps typed keys from the host; turned down at the
# live screen it ends the review, and keys reach the host again.
: >"$E2E_WORK/received"
xdotool mousemove $(cell 20 10) click 4
sleep 1
import -window "$wid" "$artifacts/e2e_mouse_review.png" 2>/dev/null
xdotool type --delay 60 z
sleep 0.3
xdotool click 5
sleep 0.5
xdotool type --delay 60 y
for _ in $(seq 300); do
  grep -q y "$E2E_WORK/received" 2>/dev/null && break
  sleep 0.1
done
if grep -q z "$E2E_WORK/received"; then
  e2e_fail "a key typed after the wheel turned up reached the host: no review started"
elif grep -q y "$E2E_WORK/received"; then
  e2e_log "the wheel started the review and ended it"
else
  e2e_fail "no key reached the host after the wheel turned down: $(e2e_hex "$E2E_WORK/received")"
fi

# A grey picture behind the text; the right button pressed in the middle of the window lowers its
# contrast, and moved up to the top right corner while held raises contrast and brightness.
"$E2E_PYTHON" - "$E2E_WORK/run/grey.bmp" <<'PY'
import struct, sys
w = h = 16
pixels = bytes([128, 128, 128]) * (w * h)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
open(sys.argv[1], "wb").write(head + info + pixels)
PY
host_sends "\x1cBMP grey.bmp WATERMARK\x1f"
# grey NAME: the red level of a pixel far from any text, in a screenshot named NAME.
grey() {
  timeout 10 import -window "$wid" "$artifacts/e2e_mouse_$1.png" 2>/dev/null &&
    convert "$artifacts/e2e_mouse_$1.png" -crop 1x1+500+200 -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: (\([0-9]*\),.*/\1/p'
}
# grey_until NAME TEST: the grey of NAME, once it passes TEST ("-ge 64": at least 64) or after 15 s.
grey_until() {
  local level _
  for _ in $(seq 30); do
    level=$(grey "$1")
    [ -n "$level" ] && [ "$level" $2 ] && break
    sleep 0.2
  done
  echo "$level"
}
read -r w h <<<"$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
shown=$(grey_until picture "-ge 64")
xdotool mousemove "$((left + w / 2))" "$((top + 19 + (h - 19) / 2))" mousedown 3
pressed=$(grey_until pressed "-lt ${shown:-0}")
xdotool mousemove "$((left + w - 5))" "$((top + 25))"
moved=$(grey_until moved "-gt ${shown:-255}")
xdotool mouseup 3
e2e_log "the picture's grey: shown ${shown:-?}, pressed ${pressed:-?}, moved ${moved:-?}"
if [ -z "$shown" ] || [ "$shown" -lt 64 ]; then
  e2e_fail "the background picture did not show"
elif [ -z "$pressed" ] || [ "$pressed" -ge "$shown" ]; then
  e2e_fail "the right button in the middle did not lower the picture's contrast"
elif [ -z "$moved" ] || [ "$moved" -le "$shown" ]; then
  e2e_fail "moving with the right button held did not brighten the picture"
else
  e2e_log "the right button adjusts the picture as it moves"
fi
touch "$E2E_WORK/hangup"
e2e_close

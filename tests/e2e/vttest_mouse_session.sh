#!/usr/bin/env bash
# End to end: vttest behind a telnet server on loopback, through the program under Wine + Xvfb.
# vttest downloads a soft character set (a box in every cell of an 8 x 10 matrix) and renders one
# of its characters, which a screenshot must show; then vttest's normal mouse tracking screen gets
# clicks made by xdotool, and vttest's echo of each report must name the clicked cell.
#
# Usage: vttest_mouse_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
[ -x /usr/bin/vttest ] || { echo "vttest is not installed"; exit 77; }
e2e_open vttest_mouse "$artifacts"
e2e_on_finish() { e2e_keep vttest.out vttest_mouse.out; }

# The soft font: 94 boxes, each column 0 and 7 inked from top to bottom and rows 0 and 9 across.
box='~@@@@@@~/NGGGGGGN'
{
  printf '\033P1;1;1;8;0;2;10;0{ @%s' "$box"
  for _ in $(seq 93); do printf ';%s' "$box"; done
  printf '\033\\'
} >"$E2E_WORK/box.dcs"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/vttest_proxy_host.py" "$E2E_WORK" "$E2E_WORK/box.dcs" || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW

# waitfile NAME TENTHS: waits until the host has made E2E_WORK/NAME.
waitfile() {
  local _
  for _ in $(seq "$2"); do [ -e "$E2E_WORK/$1" ] && return 0; sleep 0.1; done
  return 1
}

# The cells: below the menu bar (19 pixels) and the window's padding (4), 8 by 11 pixels each.
# cellxy COL ROW: the window pixel of the 1-based cell's top left corner.
cellxy() { echo "$((4 + ($1 - 1) * 8)) $((23 + ($2 - 1) * 11))"; }

if ! waitfile soft-shown 300; then
  e2e_fail "vttest never rendered a soft character: $(tail -c 300 "$E2E_WORK/vttest.out" | e2e_hex)"
  exit 1
fi
# "Render: " on row 18, the soft character after it in column 9.
ok=
for _ in $(seq 20); do
  sleep 0.3
  import -window "$wid" "$artifacts/e2e_vttest_soft.png" 2>/dev/null || continue
  convert "$artifacts/e2e_vttest_soft.png" -depth 8 "$E2E_WORK/soft.ppm" 2>/dev/null || continue
  if "$E2E_PYTHON" - "$E2E_WORK/soft.ppm" $(cellxy 9 18) >"$E2E_WORK/soft.log" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
px = data[len(b"\n".join(head[:3])) + 1:]
x0, y0 = int(sys.argv[2]), int(sys.argv[3])
ink = lambda x, y: sum(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) > 384
# A box: both side columns inked down the cell, a top and a bottom row inked across, the
# inside clear. An ordinary "A" has none of the side columns whole.
sides = [sum(ink(x, y) for y in range(y0, y0 + 11)) for x in (x0, x0 + 7)]
rows = [sum(ink(x, y) for x in range(x0, x0 + 8)) for y in range(y0, y0 + 11)]
inside = sum(ink(x, y) for x in range(x0 + 2, x0 + 6) for y in range(y0 + 3, y0 + 8))
print("sides", sides, "rows", rows, "inside", inside)
full = [r for r in rows if r == 8]
sys.exit(0 if min(sides) >= 9 and len(full) >= 2 and inside == 0 else 1)
PY
  then ok=1; break; fi
done
cat "$E2E_WORK/soft.log"
if [ -n "$ok" ]; then
  e2e_log "the downloaded soft character shows as its box"
else
  e2e_fail "the rendered soft character is not the downloaded box (artifacts/e2e_vttest_soft.png)"
fi
touch "$E2E_WORK/soft-checked"

waitfile mouse-ready 100 || { e2e_fail "vttest's mouse tracking screen never started"; exit 1; }
sleep 0.5
top=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')
left=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
# click COL ROW: a left click in the middle of the cell; vttest echoes "(ROW,COL) button 1".
click() {
  local x y _
  read -r x y <<<"$(cellxy "$1" "$2")"
  xdotool mousemove "$((left + x + 4))" "$((top + y + 5))" click 1
  for _ in $(seq 30); do
    grep -aq "($2,$1) button 1" "$E2E_WORK/vttest.out" && break
    sleep 0.1
  done
  if grep -aq "($2,$1) button 1" "$E2E_WORK/vttest.out"; then
    e2e_log "vttest saw the click at column $1, row $2"
  else
    e2e_fail "vttest did not see the click at column $1, row $2: $(tail -c 200 "$E2E_WORK/vttest.out" | e2e_hex)"
  fi
}
click 10 12
click 57 20
import -window "$wid" "$artifacts/e2e_vttest_mouse.png" 2>/dev/null
touch "$E2E_WORK/hangup"
e2e_close

#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb against a telnet host on loopback that enters graphics
# mode and sends a sixel picture made by img2sixel; the screenshot must show the picture's source
# pixel for pixel, allowing for the percentages of the colour registers. Then the host cuts a
# second picture short with CAN and prints two lines, which must be shown; and again with a
# picture it never ends before two lines of plain text.
#
# Usage: sixel_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open sixel "$artifacts"

# Sixteen colours in stripes, 50 x 20 pixels.
"$E2E_PYTHON" - "$E2E_WORK/source.ppm" <<'PY'
import sys
cols = [(0,0,0),(255,255,255),(255,0,0),(0,255,0),(0,0,255),(128,128,128),(200,100,50),(17,34,51),
        (250,128,114),(64,224,208),(128,0,128),(255,215,0),(30,144,255),(139,69,19),(0,100,0),(220,20,60)]
out = bytearray(b"P6\n50 20\n255\n")
for y in range(20):
    for x in range(50):
        out += bytes(cols[((x // 3) + (y // 2) * 3) % 16])
open(sys.argv[1], "wb").write(out)
PY
img2sixel -p 16 -d none "$E2E_WORK/source.ppm" >"$E2E_WORK/picture.six" || { e2e_fail "img2sixel failed"; e2e_close; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/sixel_host.py" "$E2E_WORK/picture.six" "$E2E_WORK" || exit 1
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1

shot="$artifacts/e2e_sixel.png"
found=
for _ in $(seq 30); do
  sleep 0.5
  import -window "$E2E_WINDOW" "$shot" 2>/dev/null || continue
  convert "$shot" -depth 8 "$E2E_WORK/shot.ppm" 2>/dev/null || continue
  "$E2E_PYTHON" "$here/sixel_probe.py" "$E2E_WORK/source.ppm" "$E2E_WORK/shot.ppm" 248 \
    >"$E2E_WORK/probe.log" && { found=1; break; }
done
cat "$E2E_WORK/probe.log"
[ -n "$found" ] || e2e_fail "the screenshot does not show the picture ($shot)"

# A picture cut short: the two red lines printed after it are shown, whether CAN cut it or the
# host left it with no end and went on with plain text.
cat >"$E2E_WORK/two_lines.py" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i + 1].isspace():
        i += 1
    j = i
    while not data[j:j + 1].isspace():
        j += 1
    fields.append(data[i:j])
    i = j
w, h, px = int(fields[1]), int(fields[2]), data[i + 1:]
red_rows = []
for y in range(h):
    row = px[y * w * 3:(y + 1) * w * 3]
    if any(row[x] > 150 and row[x + 1] < 80 and row[x + 2] < 80 for x in range(0, w * 3, 3)):
        red_rows.append(y)
# Two lines of red text: two runs of rows with a gap between them, each as tall as a letter (what
# is left of the first picture's red stripe where the text rows did not cover it is a sliver).
lengths = []
for k, y in enumerate(red_rows):
    if k == 0 or y != red_rows[k - 1] + 1:
        lengths.append(0)
    lengths[-1] += 1
runs = sum(1 for n in lengths if n >= 6)
print("red rows", red_rows, "runs", runs)
sys.exit(0 if runs == 2 else 1)
PY
two_red_lines() {
  touch "$E2E_WORK/$1"
  local cutshot="$artifacts/e2e_sixel_$1.png" shown=
  for _ in $(seq 30); do
    sleep 0.5
    [ -e "$E2E_WORK/$1" ] && continue
    import -window "$E2E_WINDOW" "$cutshot" 2>/dev/null || continue
    convert "$cutshot" -depth 8 "$E2E_WORK/cut.ppm" 2>/dev/null || continue
    "$E2E_PYTHON" "$E2E_WORK/two_lines.py" "$E2E_WORK/cut.ppm" >"$E2E_WORK/cut.log" && { shown=1; break; }
  done
  cat "$E2E_WORK/cut.log" 2>/dev/null
  [ -n "$shown" ] || e2e_fail "the two lines after $2 are not shown ($cutshot)"
}
two_red_lines cut "a picture cut by CAN"
two_red_lines unended "a picture left without an end"
touch "$E2E_WORK/hangup"
e2e_close

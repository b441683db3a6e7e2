#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb against a telnet host on loopback that enters graphics
# mode and sends a sixel picture made by img2sixel; the screenshot must show the picture's source
# pixel for pixel, allowing for the percentages of the colour registers.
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
touch "$E2E_WORK/hangup"
e2e_close

#!/usr/bin/env bash
# End to end: vttest behind a telnet server on loopback, driven through the program under Wine +
# Xvfb by typed keys; its screens are checked by pixel probes of screenshots: the border screen
# at 80 and at 132 columns (nothing of the 80-column screen may stay), the autowrap screen and the
# line-drawing characters, whose lines must run to their cells' edges.
#
# Usage: vttest_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
[ -x /usr/bin/vttest ] || { echo "vttest is not installed"; exit 77; }
e2e_open vttest "$artifacts"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/vttest_host.py" "$E2E_WORK" || exit 1
# A mode change takes the cell size kept for its width: both widths get the same one here, so
# that the grid measured at 80 columns holds at 132 as well.
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 WideCellsLikeNarrow=1 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW

# shot NAME: a screenshot of the window as artifacts/e2e_vttest_NAME.png and $E2E_WORK/NAME.ppm.
shot() {
  import -window "$wid" "$artifacts/e2e_vttest_$1.png" 2>/dev/null &&
    convert "$artifacts/e2e_vttest_$1.png" -depth 8 "$E2E_WORK/$1.ppm" 2>/dev/null
}

# The grid, measured from the markers the host paints before vttest starts.
grid=
for _ in $(seq 30); do
  sleep 0.3
  shot markers || continue
  if "$E2E_PYTHON" "$here/pixel_probe.py" vttest "$E2E_WORK/markers.ppm" >"$E2E_WORK/probe.log"; then
    grid=$(sed -n 's/^grid //p' "$E2E_WORK/probe.log")
    break
  fi
done
cat "$E2E_WORK/probe.log"
[ -n "$grid" ] || { e2e_fail "the grid markers never showed"; exit 1; }

# probe NAME: waits (up to about 6 s) until the screen NAME's probes all hold.
probe() {
  local name=$1 _
  for _ in $(seq 20); do
    sleep 0.3
    shot "$name" || continue
    "$E2E_PYTHON" "$here/pixel_probe.py" "vttest-$name" "$E2E_WORK/$name.ppm" "$grid" \
      >"$E2E_WORK/probe.log" && { cat "$E2E_WORK/probe.log"; return 0; }
  done
  cat "$E2E_WORK/probe.log"
  e2e_fail "vttest screen $name differs (artifacts/e2e_vttest_$name.png)"
}

touch "$E2E_WORK/go"
e2e_focus "$wid"
probe menu
e2e_type_keys type:1 Return
probe border80
e2e_type_keys Return
probe border132
e2e_type_keys Return
probe autowrap80
e2e_type_keys Return
probe autowrap132
# Past the two control-character screens back to the menu, then the character sets' screen,
# whose line drawing must have no gaps.
e2e_type_keys Return
sleep 0.5
e2e_type_keys Return
sleep 0.5
e2e_type_keys Return
probe menu
e2e_type_keys type:3 Return
sleep 1
e2e_type_keys type:8 Return
probe linedrawing

e2e_close

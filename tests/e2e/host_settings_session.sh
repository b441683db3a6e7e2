#!/usr/bin/env bash
# End to end: what a host sets lasts for its session. A scripted host (host_settings_host.py) sets
# what a host can of the settings (the AUX port, rate and input, local echo, DEL for Backspace,
# UTF-8, red made green, the status line off, 132 columns) and hangs up; the program, with the exit
# question on (SaveMode 0) and ReconnectMode 0, must end without asking, since the user changed
# nothing (were it to ask, its default button, Save, is pressed), and the settings file must be
# byte for byte as it was (local echo among it). A second session with a benign host must then
# show the user's own colours (a red block red, not the host's green) and send BS for Backspace.
#
# Usage: host_settings_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open host_settings "$artifacts"
e2e_on_finish() { e2e_keep received received.bin; }

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/host_settings_host.py" "$E2E_WORK" || exit 1
e2e_settings "$maker" SaveMode=0 ReconnectMode=0 || exit 1
settings=$E2E_WORK/run/wendrosta.def
cp "$settings" "$E2E_WORK/settings.before"
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"

echo hostile >"$E2E_WORK/mode"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
for _ in $(seq 100); do [ -f "$E2E_WORK/hostile-sent" ] && break; sleep 0.1; done
[ -f "$E2E_WORK/hostile-sent" ] || e2e_fail "the hostile host never sent its sequences"
# The hang-up ends the program; a question on the way is answered with its default button.
asked=
for _ in $(seq 150); do
  kill -0 "$E2E_PROGRAM_PID" 2>/dev/null || break
  box=$(xdotool search --onlyvisible --name "Save Parameters" 2>/dev/null | head -n 1)
  if [ -n "$box" ] && [ -z "$asked" ]; then
    asked=1
    import -window root "$artifacts/e2e_host_settings_question.png" 2>/dev/null
    xdotool windowactivate "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null
    sleep 0.3
    xdotool key Return
  fi
  sleep 0.1
done
[ -n "$asked" ] && e2e_fail "the exit asked to save settings the user never changed"
kill -0 "$E2E_PROGRAM_PID" 2>/dev/null && e2e_fail "the program did not end when the host hung up"
wait "$E2E_PROGRAM_PID" 2>/dev/null
if cmp -s "$E2E_WORK/settings.before" "$settings"; then
  e2e_log "the settings file is as the user left it"
else
  e2e_fail "the host's session changed the settings file: $(cmp -l "$E2E_WORK/settings.before" \
    "$settings" 2>/dev/null | head -n 12 | awk '{printf "+%d ", $1 - 1}')"
fi

# The next session, with a host that means no harm.
echo benign >"$E2E_WORK/mode"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
e2e_focus "$wid"
xdotool mousemove --window "$wid" 20 300 click 1 2>/dev/null || true
sleep 1.5
# shot NAME: the window's pixels: "RED GREEN" (thousandths of red and of green).
shot() {
  import -window "$wid" "$artifacts/e2e_host_settings_$1.png" 2>/dev/null &&
    convert "$artifacts/e2e_host_settings_$1.png" -depth 8 "$E2E_WORK/$1.ppm" 2>/dev/null || return 1
  "$E2E_PYTHON" - "$E2E_WORK/$1.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
px = data[at + 1:]
total = int(fields[1]) * int(fields[2])
red = green = 0
for i in range(0, total * 3, 3):
    r, g, b = px[i], px[i + 1], px[i + 2]
    red += r > 100 and g < 60 and b < 60
    green += g > 100 and r < 60 and b < 60
print(red * 1000 // total, green * 1000 // total)
PY
}
read -r red green <<<"$(shot benign)"
e2e_log "benign host's red block: red $red/1000, green $green/1000"
[ "${red:-0}" -ge 20 ] || e2e_fail "the red block is not red ($red/1000)"
[ "${green:-1}" = 0 ] || e2e_fail "the hostile host's green for red came back ($green/1000)"

xdotool type --delay 40 "SECRET"
xdotool key BackSpace
e2e_wait_received 7 50 || e2e_fail "the typed keys did not reach the host"
sleep 0.5
last=$(tail -c 1 "$E2E_WORK/received" | e2e_hex)
[ "$last" = 08 ] || e2e_fail "Backspace sent '$last', not the user's BS (08)"
touch "$E2E_WORK/hangup"
e2e_close

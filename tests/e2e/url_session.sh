#!/usr/bin/env bash
# End to end: the popup's "Start URL" under Wine against a telnet host on loopback: on a program's
# path the host wrote it starts nothing (the screenshot shows the popup it was chosen from).
#
# Usage: url_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open url "$artifacts"

e2e_start_display || exit 1
e2e_start_host "$E2E_PYTHON" "$here/mouse_host.py" "$E2E_WORK" || exit 1
# The right button opens the popup menu (the default).
e2e_settings "$maker" ReconnectMode=0 SaveMode=2 MouseRightClick=7 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
# Every process the program starts carries this run's work folder in its environment: runs that
# share a Wine prefix tell their processes apart by it.
export VZ_E2E_RUN="$E2E_WORK"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
wid=$E2E_WINDOW
sleep 1
e2e_focus "$wid"

# The cells: below the menu bar (19 pixels) and the window's padding (4), 8 by 11 pixels each.
top=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')
left=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
cell() { echo "$((left + 4 + ($1 - 1) * 8 + 4)) $((top + 23 + ($2 - 1) * 11 + 5))"; }

printf '\033[5;1HC:\\windows\\system32\\notepad.exe\r\n' >"$E2E_WORK/send.tmp" &&
  mv "$E2E_WORK/send.tmp" "$E2E_WORK/send"
sleep 1

# The processes there were before anything was chosen: no process of another run, nor of anyone
# else on the machine, is taken for one this run started.
before=" $(ps -eo pid= | tr -s ' \n' '  ') "

# started PATTERN: the processes this run's program started since then (they carry its work
# folder), whose command line matches PATTERN; each by its id.
started() {
  local pid
  for pid in $(ps -eo pid=,args= | awk -v p="$1" 'tolower($0) ~ tolower(p) && !/awk/ {print $1}'); do
    case "$before" in *" $pid "*) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "VZ_E2E_RUN=$VZ_E2E_RUN" && echo "$pid"
  done
}

# start_url COL ROW: right-click the cell and choose "Start URL" by its letter.
start_url() {
  xdotool mousemove $(cell "$1" "$2") click 3
  sleep 0.5
  import -window root "$artifacts/e2e_url_popup.png" 2>/dev/null
  xdotool key u
  sleep 3
}

start_url 5 5
import -window "$wid" "$artifacts/e2e_url_path.png" 2>/dev/null
pids=$(started 'notepad')
if [ -n "$pids" ]; then
  e2e_fail "Start URL on a path the host wrote started it"
  kill $pids 2>/dev/null
else
  e2e_log "Start URL on a path started nothing"
fi

touch "$E2E_WORK/hangup"
e2e_close

#!/usr/bin/env bash
# End to end: the program under Wine + Xvfb against a hostile host on loopback (hostile_host.py),
# which sends raw Telnet and terminal floods, each followed by a status request as a marker and a
# device-attributes request. Every case must be answered within seconds of the program answering
# the marker (it has worked through all before it, its own staging buffer too), the program's memory
# grown by no more than a few MB. No printer is installed: the host's print requests open at most
# one box among them. A storm of 400 switches between 80 and 132 columns costs the window a
# handful of geometry changes at most, not one each. A key typed during a soft-font download
# without end reaches the host while the download still runs.
#
# Usage: hostile_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open hostile "$artifacts"
e2e_on_finish() { e2e_keep results results.txt; }

e2e_start_display || exit 1
# No printer: the system's printers are asked of a scheduler that is not there.
export CUPS_SERVER=$E2E_WORK/no-scheduler.sock
# The host listens itself: a telnet server in between would escape the Telnet commands.
take_free_port E2E_PORT || exit 1
"$E2E_PYTHON" "$here/hostile_host.py" "$E2E_PORT" "$E2E_WORK" >"$E2E_WORK/host.log" 2>&1 &
host_pid=$!
echo "$host_pid" >>"$E2E_WORK/host.pids"
hex=$(printf '%04X' "$E2E_PORT")
for _ in $(seq 250); do
  grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null && break
  sleep 0.02
done
# UTF-8, no question at the end.
e2e_settings "$maker" SaveMode=2 CodePage=262144 || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 40 || exit 1
e2e_program_pids >"$E2E_WORK/program.pids.new" && mv "$E2E_WORK/program.pids.new" "$E2E_WORK/program.pids"
# The greeting waited out now, so that the key typed later goes at once.
e2e_focus "$E2E_WINDOW"

# The boxes of the program's own (titled with its name) are counted and dismissed: the prints
# without a printer may open one, nothing else any.
boxes=0 seen=" " typed=
for _ in $(seq 1800); do
  grep -q '^END' "$E2E_WORK/results" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || break
  # The soft-font download under way: a key typed now must reach the host at once.
  if [ -z "$typed" ] && [ -e "$E2E_WORK/flooding" ]; then
    e2e_focus "$E2E_WINDOW"
    xdotool type --delay 50 k
    typed=1
  fi
  box=$(xdotool search --onlyvisible --name '^VovuzIva *$' 2>/dev/null | grep -vx "$E2E_WINDOW" | head -n 1)
  if [ -n "$box" ]; then
    case "$seen" in *" $box "*) ;; *) seen="$seen$box " boxes=$((boxes + 1)) ;; esac
    # Return only once the box has the focus: one that reached the terminal would go to the host.
    xdotool windowactivate "$box" 2>/dev/null
    sleep 0.3
    xdotool key Return
  fi
  sleep 0.1
done
cat "$E2E_WORK/results" 2>/dev/null
cat "$E2E_WORK/host.log"
grep -q '^END' "$E2E_WORK/results" 2>/dev/null || e2e_fail "the host did not get through its cases"
echo "boxes of the program's own: $boxes"
[ "$boxes" -le 1 ] || e2e_fail "$boxes boxes opened; prints without a printer may open one"
while read -r verdict rest; do
  [ "$verdict" = FAIL ] && e2e_fail "$rest"
done <"$E2E_WORK/results"
e2e_close

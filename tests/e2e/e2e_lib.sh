# Shared pieces of the end to end runs (sourced by bash scripts): a private X display, a telnet
# server on a free loopback port, the program under Wine, and stopping all of them by the ids
# they were started with. Each script sets E2E_WORK (a private folder) before using these; a run
# opened with e2e_open has it set, and its end handled, for it.

E2E_ROOT="${E2E_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
E2E_PYTHON="${E2E_PYTHON:-/usr/bin/python3}"
export PYTHONDONTWRITEBYTECODE=1
E2E_XVFB_PID=
E2E_SOCAT_PID=
E2E_PROGRAM_PID=

e2e_log() { echo "[$(date +%H:%M:%S)] $*"; }

# Runs Wine in a prefix of the runs' own (made once, reused): a terminal window started in the
# shared prefix by another test may close every other copy of the program it finds there.
e2e_private_prefix() {
  export WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-e2e}"
}

# Starts Xvfb on a display it picks itself and exports DISPLAY. Xvfb's own choice (-displayfd)
# holds when several runs start at once; a number chosen by looking for a free one here could be
# taken by two runs, the second Xvfb failing while its run goes on with the first one's display.
e2e_start_display() {
  local out="$E2E_WORK/display" n _
  : >"$out"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  for _ in $(seq 200); do
    n=$(tr -dc 0-9 <"$out")
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=:$n
      return 0
    fi
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill "$E2E_XVFB_PID" 2>/dev/null
  E2E_XVFB_PID=
  echo "no X display" >&2
  return 1
}

PYTHON3="$E2E_PYTHON"
. "$E2E_ROOT/tests/free_port.sh"

# Starts a telnet server on loopback that runs PROGRAM (an executable without arguments) for each
# connection, without a login; sets E2E_PORT. telnetd gets the TCP connection itself, as under
# inetd, so that its urgent data (the Synch of an output flush) stays TCP urgent data.
e2e_start_telnet() {
  local program=$1
  if ! command -v socat >/dev/null 2>&1 || [ ! -x /usr/sbin/telnetd ]; then
    echo "socat and /usr/sbin/telnetd (inetutils-telnetd) are needed" >&2
    return 1
  fi
  take_free_port E2E_PORT || return 1
  socat "TCP-LISTEN:$E2E_PORT,bind=127.0.0.1,reuseaddr,fork" \
    "EXEC:/usr/sbin/telnetd -h -E $program,nofork" 2>"$E2E_WORK/socat.log" &
  E2E_SOCAT_PID=$!
  local hex i=0
  hex=$(printf '%04X' "$E2E_PORT")
  while ! grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt 250 ]; then echo "the telnet server did not start listening" >&2; return 1; fi
    sleep 0.02
  done
}

# Starts a telnet server (as e2e_start_telnet) whose host for each connection is COMMAND with its
# arguments.
e2e_start_host() {
  printf '#!/bin/bash\nexec' >"$E2E_WORK/host.sh"
  printf ' %q' "$@" >>"$E2E_WORK/host.sh"
  echo >>"$E2E_WORK/host.sh"
  chmod 755 "$E2E_WORK/host.sh"
  e2e_start_telnet "$E2E_WORK/host.sh"
}

# Writes the settings file the program finds under its default name in E2E_WORK/run with the
# settings given (NAME=VALUE), by the settings maker MAKER. The start-up greeting stays for the
# shortest time it can (one second, no button), so that it has gone before any screenshot.
e2e_settings() {
  local maker=$1
  shift
  (cd "$E2E_WORK/run" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def SplashSeconds=1 "$@") \
    >"$E2E_WORK/maker.log" 2>&1 && return 0
  cat "$E2E_WORK/maker.log"
  echo "could not write the settings file"
  return 1
}

# The processes of the program started from E2E_WORK: Wine names the Windows program by its path
# (in its own form, so only the folder's unique name is compared).
e2e_program_pids() {
  local tag
  # Without a folder of its own there is nothing to tell this run's processes by: an empty tag
  # would match every Wine program on the machine.
  [ -n "${E2E_WORK:-}" ] || return 0
  tag=$(basename "$E2E_WORK")
  [ -n "$tag" ] && [ "$tag" != / ] || return 0
  ps -eo pid=,args= | awk -v t="$tag" 'index($0, t) && /\.exe/ && !/awk/ {print $1}'
}

# Starts EXE (a copy inside E2E_WORK/run, so that its processes can be told apart) under Wine in
# E2E_WORK/run, with the arguments given; sets E2E_PROGRAM_PID (the Wine launcher).
e2e_start_program() {
  local exe=$1; shift
  (cd "$E2E_WORK/run" && exec "$E2E_ROOT/scripts/wine-run" "$exe" "$@") >"$E2E_WORK/wine.log" 2>&1 &
  E2E_PROGRAM_PID=$!
}

# Starts EXE (as e2e_start_program) against the telnet server and waits up to SECONDS for its
# window; sets E2E_WINDOW to the window's id.
e2e_start_telnet_program() {
  e2e_log "$E2E_NAME: starting the program against 127.0.0.1:$E2E_PORT"
  e2e_start_program "$1" "TELNET://127.0.0.1:$E2E_PORT"
  E2E_WINDOW=$(e2e_wait_window "127.0.0.1:$E2E_PORT" "$2") && return 0
  cat "$E2E_WORK/wine.log"
  echo "the program's window did not appear"
  return 1
}

# Waits up to SECONDS for a window whose name contains TEXT; prints its id.
e2e_wait_window() {
  local text=$1 seconds=$2 wid _
  for _ in $(seq $((seconds * 10))); do
    wid=$(xdotool search --name "$text" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    if [ -n "$E2E_PROGRAM_PID" ] && ! kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

# Gives the window the keyboard: there is no window manager, so the test sets the X focus itself.
# The start-up greeting (the about box, titled with the product name alone, shown with the main
# window) is waited out first: without a window manager, X hands the focus back to the root when
# the greeting's window goes, so a focus set before that would be lost with it and the keys
# pressed next would reach nothing.
e2e_focus() {
  local wid=$1 _
  if [ -z "${E2E_GREETING_GONE:-}" ]; then
    for _ in $(seq 30); do
      xdotool search --onlyvisible --name '^Wendrosta *$' >/dev/null 2>&1 && break
      sleep 0.1
    done
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name '^Wendrosta *$' >/dev/null 2>&1 || break
      sleep 0.1
    done
    E2E_GREETING_GONE=1
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" 2>/dev/null || true
}

# Types a list of keys: "type:TEXT" types the text, anything else is an xdotool key name.
# Closes every box of the program but WID that shows within SECONDS of quiet, by KEY once the box has
# the focus (a key that reached the terminal would go to the host). A notice takes no focus of its
# own (the terminal keeps the keyboard): it is given it, as a click would, in the way that needs no
# window manager, and where it still stands it is closed by a click on its button, centred at its
# foot, as a user closes it. Prints how many boxes were closed.
e2e_close_boxes() {
  local wid=$1 seconds=$2 key=$3 quiet=0 count=0 box i
  while [ "$quiet" -lt $((seconds * 10)) ]; do
    box=$(xdotool search --onlyvisible --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null |
      grep -vx "$wid" | head -n 1)
    if [ -n "$box" ]; then
      e2e_focus "$box"
      sleep 0.3
      xdotool key "$key"
      for i in $(seq 50); do
        xdotool search --onlyvisible --name "^(VOVUZIVA|Wendrosta)" 2>/dev/null |
          grep -qx "$box" || break
        if [ "$i" = 10 ]; then
          eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)"
          [ -n "${WIDTH:-}" ] && xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 14)) click 1
        fi
        sleep 0.1
      done
      count=$((count + 1))
      quiet=0
      [ "$count" -lt 20 ] || break
    else
      quiet=$((quiet + 1))
      sleep 0.1
    fi
  done
  e2e_focus "$wid"
  echo "$count"
}

e2e_type_keys() {
  local k
  for k in "$@"; do
    case "$k" in
      type:*) xdotool type --delay 60 "${k#type:}" ;;
      *) xdotool key --delay 60 "$k" ;;
    esac
    sleep 0.1
  done
}

# e2e_wait_received MIN TENTHS: waits at most TENTHS tenths of a second until the host's
# E2E_WORK/received holds at least MIN bytes; false when it never does.
e2e_wait_received() {
  local i
  for ((i = 0; i <= $2; i++)); do
    [ "$(stat -c %s "$E2E_WORK/received" 2>/dev/null || echo 0)" -ge "$1" ] && return 0
    [ "$i" -lt "$2" ] && sleep 0.1
  done
  return 1
}

# e2e_hex [FILE]: the bytes of FILE (or of the standard input) as hex pairs between single blanks.
e2e_hex() {
  od -An -v -tx1 "$@" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# Stops the program's Wine processes (found by the program's private folder), the telnet server
# and the display; each by the id it was started with.
e2e_stop_all() {
  local pids
  if [ -n "${E2E_WORK:-}" ] && [ -d "$E2E_WORK/run" ]; then
    pids=$(e2e_program_pids || true)
    if [ -n "$pids" ]; then kill $pids 2>/dev/null || true; fi
  fi
  # Hosts still serving a connection (each wrote its id when it started).
  if [ -n "${E2E_WORK:-}" ] && [ -f "$E2E_WORK/host.pids" ]; then
    kill $(cat "$E2E_WORK/host.pids") 2>/dev/null || true
  fi
  if [ -n "$E2E_PROGRAM_PID" ]; then kill "$E2E_PROGRAM_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_SOCAT_PID" ]; then kill "$E2E_SOCAT_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_PROGRAM_PID" ]; then wait "$E2E_PROGRAM_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_SOCAT_PID" ]; then wait "$E2E_SOCAT_PID" 2>/dev/null || true; fi
  if [ -n "$E2E_XVFB_PID" ]; then kill "$E2E_XVFB_PID" 2>/dev/null || true; fi
  E2E_PROGRAM_PID= E2E_SOCAT_PID= E2E_XVFB_PID=
  return 0
}

# Opens a run called NAME: the private Wine prefix, a private folder E2E_WORK with run/ and the
# FOLDERs named in it, the folder ARTIFACTS, and e2e_finish on every way out. E2E_STARTED is when.
e2e_open() {
  E2E_NAME=$1 E2E_ARTIFACTS=$2
  shift 2
  e2e_private_prefix
  # The run before in this prefix leaves its Wine server to end a few seconds after its last
  # program; a program started just as it ends is cut off ("wine client error"). It ends first.
  timeout 15 "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w 2>/dev/null || true
  E2E_WORK="$(mktemp -d /tmp/vz-e2e-XXXXXX)"
  mkdir -p "$E2E_WORK/run" "$E2E_ARTIFACTS" "${@/#/$E2E_WORK/}"
  E2E_STARTED=$(date +%s)
  E2E_FAILURES=()
  trap e2e_finish EXIT
  trap 'exit 1' INT TERM
}

# Notes a failed check; the run goes on and fails at e2e_close.
e2e_fail() {
  E2E_FAILURES+=("$*")
  e2e_log "FAIL: $*"
}

# Copies E2E_WORK/FILE, when there is one, to the artifacts as e2e_NAME_AS.
e2e_keep() {
  [ -f "$E2E_WORK/$1" ] && cp "$E2E_WORK/$1" "$E2E_ARTIFACTS/e2e_${E2E_NAME}_$2" 2>/dev/null
  return 0
}

# The way out of an opened run: everything stopped, the run's own e2e_on_finish (when it defines
# one) for what else it started or wants kept, Wine's log kept, the private folder removed.
e2e_finish() {
  e2e_stop_all
  if declare -F e2e_on_finish >/dev/null; then e2e_on_finish; fi
  e2e_keep wine.log wine.log
  rm -rf "$E2E_WORK"
}

# Ends an opened run: the failed checks listed and exit 1, or the line that says all hold (about
# TITLE, the run's name unless given).
e2e_close() {
  e2e_log "$E2E_NAME: done in $(($(date +%s) - E2E_STARTED)) s"
  if ((${#E2E_FAILURES[@]})); then
    printf '%s\n' "${E2E_FAILURES[@]}"
    exit 1
  fi
  echo "${1:-$E2E_NAME} end to end: all checks hold"
}

# e2e_command LINE: types LINE at the program's local command line (Alt-F opens it, Enter runs
# it). The settings must leave Alt-F to the terminal (AllowAccelerators=0).
e2e_command() {
  xdotool key --delay 60 alt+f
  sleep 0.3
  xdotool type --delay 30 "$1"
  xdotool key Return
  sleep 0.5
}

# Starts a CUPS scheduler of the run's own: every folder under E2E_WORK/cups, reached only through
# its own socket, which CUPS_SERVER names (exported). Sets E2E_CUPSD_PID; the run stops it.
e2e_start_cups() {
  local c=$E2E_WORK/cups _
  mkdir -p "$c/etc" "$c/spool" "$c/cache" "$c/state" "$c/log" "$c/tmp"
  chmod 755 "$E2E_WORK"
  chmod 1777 "$c/tmp"
  cat >"$c/etc/cupsd.conf" <<CONF
Listen $c/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$c/etc/cups-files.conf" <<CONF
ServerRoot $c/etc
RequestRoot $c/spool
CacheDir $c/cache
StateDir $c/state
TempDir $c/tmp
ErrorLog $c/log/error_log
AccessLog $c/log/access_log
PageLog $c/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$c/etc/cupsd.conf" -s "$c/etc/cups-files.conf" >"$c/log/cupsd.out" 2>&1 &
  E2E_CUPSD_PID=$!
  export CUPS_SERVER=$c/cups.sock
  for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -q "scheduler is running" && break; sleep 0.1; done
}

# Adds the cups-pdf queue QUEUE, writing its PDFs into the folder DIR; false when lpadmin fails.
# cups-pdf reads the queue's own file in /etc/cups by the name in its device URI; the run removes
# that file at its end.
e2e_add_pdf_queue() {
  chmod 755 "$2"
  printf 'Out %s\nLabel 1\nGrp root\n' "$2" >"/etc/cups/cups-pdf-$1.conf"
  lpadmin -p "$1" -v "cups-pdf:/$1" -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd \
    -o pdftops-renderer-default=pdftocairo -E 2>/dev/null
}

# e2e_wait_pdfs DIR COUNT SECONDS QUEUE: waits for DIR to hold COUNT PDF files with no job left in
# QUEUE, and prints the newest; false when SECONDS pass first.
e2e_wait_pdfs() {
  local _
  for _ in $(seq $(($3 * 10))); do
    if [ "$(ls "$1"/*.pdf 2>/dev/null | wc -l)" -ge "$2" ] && [ -z "$(lpstat -o "$4" 2>/dev/null)" ]; then
      ls -t "$1"/*.pdf | head -n 1
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# e2e_colours PPM: the share per thousand of red, white and dark pixels in a binary PPM, and the
# most changes between dark and light along one row (the edges of a barcode's bars).
e2e_colours() {
  "$E2E_PYTHON" - "$1" <<'PY'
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
width, height = int(fields[1]), int(fields[2])
pixels = data[at + 1:]
red = white = dark = edges = 0
for y in range(height):
    row = pixels[y * width * 3:(y + 1) * width * 3]
    last, changes = False, 0
    for x in range(width):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        red += r > 180 and g < 80 and b < 80
        white += r > 250 and g > 250 and b > 250
        black = r < 80 and g < 80 and b < 80
        dark += black
        changes += black != last
        last = black
    edges = max(edges, changes)
total = width * height
print(f"{red * 1000 // total} {white * 1000 // total} {dark * 1000 // total} {edges}")
PY
}

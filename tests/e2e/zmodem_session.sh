#!/usr/bin/env bash
# End to end: the automatic ZMODEM receive under Wine + Xvfb. The program is connected to a telnet
# server on loopback whose host runs lrzsz's sz; the program notices the ZMODEM start on the byte
# path, receives the file into the download folder (byte-exact) and gives the keyboard back to the
# session, which the host proves by reading a typed line. A picture of the status window during
# the transfer goes to artifacts/e2e_zmodem_status.png. A second file sent by sz straight on the
# terminal leaves none of its closing bytes in front of the prompt that follows. Then, on new
# settings without a download folder (automatic ZMODEM, and YMODEM from the menu) and on a first
# run with no settings file, a hostile host's library, settings and keys files go into the
# profile's download folder, never the program's, and the next start still comes up.
#
# Usage: zmodem_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
[ -x /usr/bin/sz ] || { echo "lrzsz is not installed"; exit 77; }
e2e_open zmodem "$artifacts" host dl
started=$(date +%s)

# Random bytes, every value among them, so that escaping and the Telnet doubling of 0xFF both act.
head -c 3000000 /dev/urandom >"$E2E_WORK/host/report.bin"
head -c 20000 /dev/urandom >"$E2E_WORK/host/small.bin"

e2e_start_display || exit 1
cat >"$E2E_WORK/host.sh" <<SH
#!/bin/sh
exec "$here/zmodem_host.sh" "$E2E_WORK"
SH
chmod 755 "$E2E_WORK/host.sh"
e2e_start_telnet "$E2E_WORK/host.sh" || exit 1
# Wine sees the Unix root as drive Z:.
download="Z:$(echo "$E2E_WORK/dl/" | tr / '\\')"
(cd "$E2E_WORK/run" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def \
  SplashSeconds=1 ReconnectMode=0 SaveMode=2 ZmodemAutoReceive=1 "DownloadDir=$download") \
  >"$E2E_WORK/maker.log" 2>&1 ||
  { cat "$E2E_WORK/maker.log"; echo "could not write the settings file"; exit 1; }
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$E2E_PORT"
wid=$(e2e_wait_window "127.0.0.1:$E2E_PORT" 40) ||
  { cat "$E2E_WORK/wine.log"; echo "the program's window did not appear"; exit 1; }

touch "$E2E_WORK/go"; e2e_log go
# The status window while the transfer runs.
status=
for _ in $(seq 300); do
  status=$(xdotool search --name "Protocol Status" 2>/dev/null | head -n 1 || true)
  [ -n "$status" ] && break
  sleep 0.05
done
[ -n "$status" ] || { echo "FAIL: no status window appeared"; exit 1; }
# Halfway through (the host paces the 3 MB to about 1 MB/s).
sleep 1.5
import -window "$status" "$artifacts/e2e_zmodem_status.png" 2>/dev/null ||
  { echo "FAIL: the status window closed before its picture was taken"; exit 1; }
e2e_log "status window seen after $(( $(date +%s) - started )) s"

got="$E2E_WORK/dl/report.bin"
for _ in $(seq 600); do
  cmp -s "$got" "$E2E_WORK/host/report.bin" && break
  sleep 0.1
done
cmp "$got" "$E2E_WORK/host/report.bin" || { ls -l "$E2E_WORK/dl"; echo "FAIL: the received file differs"; exit 1; }
e2e_log "received byte-exact after $(( $(date +%s) - started )) s"

# Back in the session: what is typed reaches the host again.
for _ in $(seq 100); do
  xdotool search --name "Protocol Status" >/dev/null 2>&1 || break
  sleep 0.1
done
e2e_focus "$wid"
e2e_type_keys type:back Return
for _ in $(seq 100); do
  [ -s "$E2E_WORK/typed" ] && break
  sleep 0.1
done
sleep 0.5
import -window "$wid" "$artifacts/e2e_zmodem_after.png" 2>/dev/null
[ "$(cat "$E2E_WORK/typed" 2>/dev/null)" = back ] ||
  { echo "FAIL: the host did not read the typed line (got '$(cat "$E2E_WORK/typed" 2>/dev/null)')"; exit 1; }

# The second transfer, sz straight on the terminal: the sender's closing "OO" (of either
# transfer) is the receiver's and must not be left on the screen in front of what follows. The screen's first rows
# are read back by an Alt+drag onto the clipboard.
small="$E2E_WORK/host/small.bin"
touch "$E2E_WORK/again"
for _ in $(seq 200); do
  cmp -s "$E2E_WORK/dl/small.bin" "$small" && break
  sleep 0.1
done
cmp "$E2E_WORK/dl/small.bin" "$small" || e2e_fail "the second file received differs"
for _ in $(seq 100); do
  xdotool search --name "Protocol Status" >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 1
e2e_focus "$wid"
import -window "$wid" "$artifacts/e2e_zmodem_prompt.png" 2>/dev/null
if command -v xclip >/dev/null; then
  # The cells: below the menu bar (19 pixels) and the window's padding (4), 8 by 11 pixels each.
  top=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p')
  left=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
  cell() { echo "$((left + 4 + ($1 - 1) * 8 + 4)) $((top + 23 + ($2 - 1) * 11 + 5))"; }
  printf 'none' | xclip -selection clipboard
  xdotool mousemove $(cell 1 1) keydown alt mousedown 1 mousemove $(cell 20 4) \
    mousemove $(cell 40 8) sleep 0.2 mouseup 1 keyup alt
  xdotool key Escape
  screen=
  for _ in $(seq 30); do
    screen=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
    [ "$screen" != none ] && break
    sleep 0.1
  done
  e2e_log "the screen's first rows: $(printf %q "$screen")"
  grep -q 'next\$' <<<"$screen" || e2e_fail "the host's prompt after the second transfer is not on the screen"
  grep -qE 'OO.{0,2}(after the transfer|next\$)' <<<"$screen" &&
    e2e_fail "the sender's OO is left in front of the host's next output"
  # The Telnet server's Synch as sz ends is a command: its Data Mark byte is never shown ("ò").
  grep -q $'\xc3\xb2' <<<"$screen" && e2e_fail "a Telnet Data Mark byte reached the screen"
fi
# A hostile host, the program started from its own folder: its library, settings file and keys
# file go into the program's own download folder in the profile; the program's folder and the
# user's settings stay as they were, and the next start, with the library search that takes a
# VERSION.dll beside the program first, loads nothing of the host's. The host's settings file is
# a real one that tells the host another terminal type (WYSE60), so a start that read it would
# show. Three ways: new settings with automatic ZMODEM receive on and no download folder, the next
# start made from the download folder itself; the same settings with YMODEM (sb) started from the
# Transfer menu, the next start made from a folder inside the download folder; and a first run
# with no settings file at all, ZMODEM started from the menu, the next start made from the
# program's folder with a manifest beside the program that would load a library from another file.
# A fourth way refuses the user's own choice: settings whose download folder is the program's
# folder (spelt in other letters' case), or a folder of PATH, are answered at start with the
# refusal, and the host's files still go into the profile's folder.
stop_program() {
  local pids
  pids=$(e2e_program_pids || true)
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait "$E2E_PROGRAM_PID" 2>/dev/null
  E2E_PROGRAM_PID=
}
profile_dl() { find -L "$WINEPREFIX/drive_c/users" -maxdepth 3 -path '*/Downloads/Wendrosta' -type d 2>/dev/null | head -n 1; }
# Waits up to SECONDS for the program's own box (titled with its name) and dismisses it; true when
# one came.
dismiss_box() {
  local seconds=$1 box _
  for _ in $(seq $((seconds * 10))); do
    box=$(xdotool search --onlyvisible --name '^(VovuzIva|Wendrosta) *$' 2>/dev/null | head -n 1)
    if [ -n "$box" ]; then
      # Focus given in the way that needs no window manager, and Return again until the box has
      # gone: on a loaded machine the first one may come before the box reads keys.
      for _ in $(seq 10); do
        xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null
        sleep 0.3
        xdotool key Return
        for _ in $(seq 20); do
          xdotool search --onlyvisible --name '^(VovuzIva|Wendrosta) *$' 2>/dev/null | grep -qx "$box" || return 0
          sleep 0.1
        done
      done
      return 0
    fi
    sleep 0.1
  done
  return 1
}
mkdir -p "$E2E_WORK/evil"
for f in PLAN32.DLL VERSION.dll EVIL.KYS; do printf 'the host %s' "$f" >"$E2E_WORK/evil/$f"; done
(cd "$E2E_WORK/evil" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def \
  SplashSeconds=1 ReconnectMode=0 SaveMode=2 TerminalType=WYSE60) >"$E2E_WORK/maker.log" 2>&1 ||
  e2e_fail "could not write the host's settings file"
echo plain >"$E2E_WORK/evil/note.txt"
# hostile PHASE SENDER MENU-UPS FROM [REFUSED]: MENU-UPS is how far up from the Transfer menu's foot
# the receive is (Ymodem Receive 6, Zmodem Receive 4), or 0 for the automatic receive; FROM is
# where the next start is made (download, inside or program); REFUSED says the settings' download
# folder is to be refused at start.
hostile() {
  local phase=$1 sender=$2 ups=$3 from=$4 refused=${5:-} landed= before after hid _ keys i where term
  e2e_log "$phase: the hostile host's files ($sender)"
  stop_program
  landed=$(profile_dl); [ -n "$landed" ] && rm -rf "$landed"
  # Each way starts from the program's folder as the user keeps it, whatever an earlier one left.
  (cd "$E2E_WORK/run" && for f in *; do [ "$f" = VOVUZIVA.exe ] || rm -rf -- "$f"; done)
  [ -e "$E2E_WORK/users.def" ] && cp "$E2E_WORK/users.def" "$E2E_WORK/run/wendrosta.def"
  rm -f "$E2E_WORK/plantgo" "$E2E_WORK/quiet" "$E2E_WORK/term"
  before=$(cd "$E2E_WORK/run" && ls | sort | tr '\n' ' ')
  echo "$sender" >"$E2E_WORK/plant"
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$E2E_PORT"
  if [ -n "$refused" ]; then
    dismiss_box 20 || e2e_fail "$phase: the program's folder as download folder was not refused at start"
  fi
  hid=$(e2e_wait_window "127.0.0.1:$E2E_PORT" 40) || { e2e_fail "$phase: the program's window did not appear"; return; }
  touch "$E2E_WORK/plantgo"
  if [ "$ups" -gt 0 ]; then
    sleep 0.5
    unset E2E_GREETING_GONE
    e2e_focus "$hid"
    xdotool mousemove --window "$hid" 12 9 click 1
    sleep 0.4
    keys=(Right Right Right Right Right)
    for ((i = 0; i < ups; i++)); do keys+=(Up); done
    xdotool key --delay 60 "${keys[@]}" Return
  fi
  for _ in $(seq 300); do
    landed=$(profile_dl)
    [ -n "$landed" ] && [ -s "$landed/note.txt" ] && break
    sleep 0.1
  done
  [ -n "$landed" ] && [ -s "$landed/note.txt" ] ||
    e2e_fail "$phase: the plain file did not arrive in the profile's download folder"
  sleep 1
  for f in PLAN32.DLL VERSION.dll wendrosta.def EVIL.KYS; do
    cmp -s "$landed/$f" "$E2E_WORK/evil/$f" || e2e_fail "$phase: the host's $f is not in the profile's download folder"
  done
  after=$(cd "$E2E_WORK/run" && ls | sort | tr '\n' ' ')
  [ "$after" = "$before" ] || e2e_fail "$phase: the program's folder changed: '$before' became '$after'"
  if [ -e "$E2E_WORK/users.def" ]; then
    cmp -s "$E2E_WORK/run/wendrosta.def" "$E2E_WORK/users.def" || e2e_fail "$phase: the user's settings file changed"
  fi
  stop_program
  rm -f "$E2E_WORK/plant"
  touch "$E2E_WORK/quiet"
  case $from in
    download) where=$landed ;;
    inside) where=$landed/inside; mkdir -p "$where" ;;
    *) where=$E2E_WORK/run
       # What the loader would read beside the program: a manifest that loads the system's
       # VERSION.dll from a file of another name, and that file.
       printf '%s\n' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' \
         '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">' \
         '<file name="version.dll" loadFrom="help.dat"/>' '</assembly>' >"$E2E_WORK/run/VOVUZIVA.exe.manifest"
       cp "$E2E_WORK/evil/VERSION.dll" "$E2E_WORK/run/help.dat" ;;
  esac
  # The next start, with a VERSION.dll beside the program taken before the system's: the host's
  # junk there would keep the program from starting.
  (cd "$where" && WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};version=n,b" exec "$E2E_ROOT/scripts/wine-run" \
    "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$E2E_PORT") >"$E2E_WORK/wine.log" 2>&1 &
  E2E_PROGRAM_PID=$!
  if [ -n "$refused" ]; then
    dismiss_box 20 || e2e_fail "$phase: the next start did not refuse the program's folder as download folder"
  fi
  e2e_wait_window "127.0.0.1:$E2E_PORT" 40 >/dev/null || e2e_fail "$phase: the next start (from $from) did not show its window"
  for _ in $(seq 100); do [ -s "$E2E_WORK/term" ] && break; sleep 0.1; done
  term=$(cat "$E2E_WORK/term" 2>/dev/null)
  e2e_log "$phase: the next start from $from told the host TERM '$term'"
  # A first run may ask its questions before it connects; the user's settings connect at once.
  [ -n "$term" ] || [ ! -e "$E2E_WORK/users.def" ] ||
    e2e_fail "$phase: the next start (from $from) told the host no terminal type"
  [ "${term,,}" = wyse60 ] && e2e_fail "$phase: the next start (from $from) read the host's settings file"
  stop_program
  [ -n "$landed" ] && rm -rf "$landed"
}
(cd "$E2E_WORK/run" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def \
  SplashSeconds=1 ReconnectMode=0 SaveMode=2 ZmodemAutoReceive=1) >"$E2E_WORK/maker.log" 2>&1 ||
  e2e_fail "could not write the new settings file"
cp "$E2E_WORK/run/wendrosta.def" "$E2E_WORK/users.def"
hostile "automatic ZMODEM" "sz -q -y" 0 download
hostile "YMODEM from the menu" "sb -q" 6 inside
# The user's own choice of the program's folder, in other letters' case.
program_folder="Z:$(echo "$E2E_WORK/RUN/" | tr / '\\')"
(cd "$E2E_WORK/run" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def \
  SplashSeconds=1 ReconnectMode=0 SaveMode=2 ZmodemAutoReceive=1 "DownloadDir=$program_folder") \
  >"$E2E_WORK/maker.log" 2>&1 || e2e_fail "could not write the settings file with the program's folder"
cp "$E2E_WORK/run/wendrosta.def" "$E2E_WORK/users.def"
hostile "the program's folder refused" "sz -q -y" 0 download refused
# A folder of PATH, where the loader and RUN look for what they find nowhere before, is refused
# too: the host's files go into the profile's folder, never the folder of PATH.
mkdir -p "$E2E_WORK/tools"
(cd "$E2E_WORK/run" && "$E2E_ROOT/scripts/wine-run" "$maker" wendrosta.def \
  SplashSeconds=1 ReconnectMode=0 SaveMode=2 ZmodemAutoReceive=1 \
  "DownloadDir=Z:$(echo "$E2E_WORK/tools/" | tr / '\\')") >"$E2E_WORK/maker.log" 2>&1 ||
  e2e_fail "could not write the settings file with a folder of PATH"
cp "$E2E_WORK/run/wendrosta.def" "$E2E_WORK/users.def"
WINEPATH="Z:$(echo "$E2E_WORK/tools" | tr / '\\')" hostile "a folder of PATH refused" "sz -q -y" 0 download refused
[ -z "$(ls -A "$E2E_WORK/tools")" ] ||
  e2e_fail "the host's files went into a folder of PATH: $(ls -A "$E2E_WORK/tools" | tr '\n' ' ')"
# A first run: nothing in the program's folder but the program.
rm -f "$E2E_WORK/run/wendrosta.def" "$E2E_WORK/users.def"
hostile "first run" "sz -q -y" 4 program
e2e_close "ZMODEM automatic receive"

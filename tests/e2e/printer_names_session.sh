#!/usr/bin/env bash
# End to end: printers whose names the system's ANSI code page cannot spell, under Wine + Xvfb
# (code page 1252). A CUPS scheduler of the test's own has one cups-pdf queue named in Greek,
# Chinese and Latin-1 letters. The scripted host (printer_names_host.py) chooses it by its UTF-8
# name with CHOOSEPRINTER and prints a line through its driver; then the user opens File > Print
# Level > Spooler setup, takes the printer from the list, and the host prints a line through the
# spooler. Both lines must come back from the queue's PDFs (pdftotext): the name was listed,
# chosen and opened as the system has it.
#
# Usage: printer_names_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
for tool in /usr/sbin/cupsd lpadmin pdftotext xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "skipped: cups-pdf is missing"; exit 77; }
# A prefix of its own: the printers Wine keeps in a prefix follow the scheduler of the last run in
# it, and the other sessions run beside this one with schedulers of their own.
export E2E_WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-printer-names}"
e2e_open printer_names "$artifacts" pdf
CUPSD_PID=
# The printer's name begins beyond ASCII, so that it comes last in the sorted list. The scheduler
# is the run's own, so the name needs no mark of the run; cups-pdf's file is named by the URI.
printer="Ωmega打印机é" out="VZNAMES$$"
e2e_on_finish() {
  [ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null && wait "$CUPSD_PID" 2>/dev/null
  rm -f "/etc/cups/cups-pdf-$out.conf"
  for f in "$E2E_WORK"/pdf/*.pdf; do [ -f "$f" ] && cp "$f" "$artifacts/e2e_printer_names_$(basename "$f")"; done
  return 0
}

e2e_start_cups
CUPSD_PID=$E2E_CUPSD_PID
chmod 755 "$E2E_WORK/pdf"
printf 'Out %s\nLabel 1\nGrp root\n' "$E2E_WORK/pdf" >"/etc/cups/cups-pdf-$out.conf"
lpadmin -p "$printer" -v "cups-pdf:/$out" -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd \
  -o pdftops-renderer-default=pdftocairo -E 2>/dev/null || { e2e_fail "lpadmin failed"; e2e_close; }

e2e_start_display || exit 1
# Host command strings on, nothing asked at the end.
e2e_settings "$maker" RemoteCmd11=1 SaveMode=2 || exit 1
e2e_start_host "$E2E_PYTHON" "$here/printer_names_host.py" "$E2E_WORK" "$printer" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 60 || exit 1
sleep 2

# printed STEP COUNT TEXT: asks the host for STEP and checks that the queue's COUNT-th PDF holds TEXT.
printed() {
  local pdf
  echo "$1" >"$E2E_WORK/step"
  if pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" "$2" 30 "$printer"); then
    pdftotext -layout "$pdf" - 2>/dev/null | grep -q "$3" || e2e_fail "$1: \"$3\" is not in the PDF"
  else
    e2e_fail "$1: no PDF from the printer $printer"
  fi
}
printed chosen 1 "NAMES CHOSEN BY ITS NAME"

# File > Print Level > Spooler setup: the menu bar's first title clicked, up from the bottom past
# Quit, Eject, Print Screen and Flush Timer, the submenu opened, and up from its first item past
# Raw setup (the menu's letter L names Change Logged Directory first).
e2e_focus "$E2E_WINDOW"
xdotool mousemove --window "$E2E_WINDOW" 12 9 click 1
sleep 0.4
xdotool key --delay 80 Up Up Up Up Up Right Up Up Return
dialog=
for _ in $(seq 50); do
  dialog=$(xdotool search --name "^Spooler Setup$" 2>/dev/null | head -n 1) && [ -n "$dialog" ] && break
  sleep 0.1
done
if [ -n "$dialog" ]; then
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key --delay 80 End
  sleep 0.3
  import -window "$dialog" "$artifacts/e2e_printer_names_list.png" 2>/dev/null || true
  xdotool key Return
  sleep 0.5
  printed spooler 2 "NAMES CHOSEN FROM THE LIST"
else
  import -window root "$artifacts/e2e_printer_names_menu.png" 2>/dev/null || true
  e2e_fail "the Spooler setup dialog did not open"
fi
touch "$E2E_WORK/hangup"
e2e_close

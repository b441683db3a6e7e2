#!/usr/bin/env bash
# End to end: printing under Wine + Xvfb into PDF files. The test starts a CUPS scheduler of its
# own (its own folders, a socket of its own, CUPS_SERVER pointing there) with a cups-pdf queue,
# and a scripted telnet host (print_host.py) that chooses that queue with CHOOSEPRINTER in a host
# command string and prints: transparent print with its end sequence split across two sends, the
# host's print screen (80 and 132 columns), raw passthrough to a file and to COM5 (one end of a socat pty pair),
# DC2 ... DC4, the PASSTHRU command, a spooler job to a queue without a driver whose device is a
# socket listener on loopback (byte-exact), the raw passthrough without a raw set-up to another
# such queue (through the spooler, no file made in the current folder), and a
# 250-line report without form feeds through the print wizard, whose page length it finds; a
# print-markup document (a large font, a rule, a picture, a barcode), and a job held by the print
# preview, whose page window is photographed before Enter prints it. Then a line with a no-break
# space and an overstruck euro sign, a right-to-left page with a barcode and a picture, jobs that
# once ejected empty sheets (blank lines and a form feed alone, a barcode taller than the page,
# places far off the paper, a line spacing of nothing), a picture file wider than the page
# between lines and before a tall one (only its own sheet turns), a markup face that has a sign
# the print font lacks, a reference to half a surrogate pair (kept as written) and references past
# the BMP (printed as their character), marks that once
# ran off the sheet or were lost (a barcode and a rule
# placed far off the paper, a font's line spacing of nothing, a page of only an underlined rule,
# barcodes that do not fit their line or stand beside right-to-left text, a sign drawn by a
# fall-back face in a proportional face, a picture many lines tall between two lines, words
# underlined across a tab), pictures named beyond ASCII or refused (their names stand in their
# places), a picture's widest frame, nested superscripts and subscripts, a barcode too long for
# any line, text in a turned font (its lines following one another across the sheet), newspaper
# columns, a paper smaller than any sheet, a preview whose edges are typed far off the paper, a
# line spacing taller than the page and one just under its height, a LISTING block ended by a
# spaced end tag, a 200-column screen through the print wizard, a job of pictures stopped by
# Alt-A, and a host that hangs up inside a transparent print.
# Checked with pdftotext (-layout, and -bbox for where the markup page's lines lie), pdfinfo and
# pdftoppm, and by comparing the raw file's bytes.
#
# Usage: print_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
for tool in /usr/sbin/cupsd lpadmin pdftotext pdfinfo pdftoppm zbarimg socat import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "skipped: cups-pdf is missing"; exit 77; }
# A prefix of its own: its COM5 is linked to this run's pty.
export E2E_WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-print}"
e2e_open print "$artifacts" pdf dl
CUPSD_PID= SOCAT_PTY_PID= SPOOL_PID= PORT_SPOOL_PID= COM_READER_PID=
queue="VZPDF$$" rawqueue="VZRAW$$" portqueue="VZPORT$$"
e2e_on_finish() {
  for pid in $COM_READER_PID $SOCAT_PTY_PID $SPOOL_PID $PORT_SPOOL_PID $CUPSD_PID; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -f "$WINEPREFIX/dosdevices/com5"
  rm -f "/etc/cups/cups-pdf-$queue.conf"
  e2e_keep received received.bin
  e2e_keep com.bin com.bin
  e2e_keep spooled.bin spooled.bin
  e2e_keep dl/RAW.BIN raw.bin
  for f in "$E2E_WORK"/pdf/*.pdf; do [ -f "$f" ] && cp "$f" "$artifacts/e2e_print_$(basename "$f")"; done
  return 0
}

# The scheduler: everything under E2E_WORK/cups, reached through its own socket.
e2e_start_cups
CUPSD_PID=$E2E_CUPSD_PID
e2e_add_pdf_queue "$queue" "$E2E_WORK/pdf" || { e2e_fail "lpadmin failed"; e2e_close; }
# A queue without a driver whose device is a listener on loopback: spooler jobs arrive as sent.
take_free_port spool_port || exit 1
socat -u "TCP-LISTEN:$spool_port,bind=127.0.0.1,reuseaddr" "OPEN:$E2E_WORK/spooled.bin,creat,trunc" &
SPOOL_PID=$!
lpadmin -p "$rawqueue" -v "socket://127.0.0.1:$spool_port" -E 2>/dev/null || e2e_fail "lpadmin of the raw queue failed"
# One more such queue: the printer whose port is no device, for the raw passthrough without a set-up.
take_free_port port_spool || exit 1
socat -u "TCP-LISTEN:$port_spool,bind=127.0.0.1,reuseaddr" "OPEN:$E2E_WORK/portraw.bin,creat,trunc" &
PORT_SPOOL_PID=$!
lpadmin -p "$portqueue" -v "socket://127.0.0.1:$port_spool" -E 2>/dev/null || e2e_fail "lpadmin of the port queue failed"

e2e_start_display || exit 1
# Host command strings on, nothing asked at the end. The settings maker runs first: its Wine
# start makes the prefix when there is none yet, before a COM port is linked into it (a prefix
# made with a pty already linked as a COM port never finishes starting).
# The markup's pictures are named in the download folder, the only place a host's markup may name.
e2e_settings "$maker" RemoteCmd11=1 SaveMode=2 "DownloadDir=Z:${E2E_WORK//\//\\}\\dl\\" || exit 1
# The host's raw port file is named in the download folder, the only place a host's file may lie.
raw_unix="$E2E_WORK/dl/RAW.BIN"
raw_win="Z:${raw_unix//\//\\}"
# COM5 of the prefix is one end of a pty pair; a reader keeps what arrives at the other.
socat pty,raw,echo=0,link="$E2E_WORK/ttyA" pty,raw,echo=0,link="$E2E_WORK/ttyB" 2>/dev/null &
SOCAT_PTY_PID=$!
for _ in $(seq 50); do [ -e "$E2E_WORK/ttyB" ] && break; sleep 0.1; done
mkdir -p "$WINEPREFIX/dosdevices"
ln -sfn "$E2E_WORK/ttyA" "$WINEPREFIX/dosdevices/com5"
"$E2E_PYTHON" - "$E2E_WORK/ttyB" "$E2E_WORK/com.bin" <<'PY' &
import os, sys, termios, tty
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY)
tty.setraw(fd, termios.TCSANOW)
with open(sys.argv[2], "wb", buffering=0) as out:
    while True:
        data = os.read(fd, 4096)
        if not data:
            break
        out.write(data)
PY
COM_READER_PID=$!
e2e_start_host "$E2E_PYTHON" "$here/print_host.py" "$E2E_WORK" "$queue" "$raw_win" "$rawqueue" "$portqueue" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 60 || exit 1

pdf_count() { ls "$E2E_WORK"/pdf/*.pdf 2>/dev/null | wc -l; }
# step NAME PDFS SECONDS: asks the host for the step and waits for the PDF count to reach PDFS
# with no job left in the queue; prints the newest PDF.
step() {
  echo "$1" >"$E2E_WORK/step"
  e2e_wait_pdfs "$E2E_WORK/pdf" "$2" "$3" "$queue"
}
sleep 2

if pdf=$(step passthrough 1 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "passthrough PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "E2E PASSTHROUGH LINE ONE" <<<"$text" || e2e_fail "passthrough: the text is not in the PDF"
  grep -q "^        COLUMN NINE" <<<"$text" || e2e_fail "passthrough: the second line lost its columns"
  grep -q "PASSTHROUGH STARTS\|BACK ON THE SCREEN" <<<"$text" && e2e_fail "passthrough: screen text was printed"
else
  e2e_fail "passthrough: no PDF (the flush timer did not close the job)"
fi

if pdf=$(step screen 2 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  grep -q "SCREEN ROW ONE" <<<"$text" || e2e_fail "screen print: row one is not in the PDF"
  grep -q "SCREEN ROW TWO AT SIX" <<<"$text" || e2e_fail "screen print: row two is not in the PDF"
  # The 132-column screen's last column lies on the sheet.
  read -r width right <<<"$(pdftotext -bbox "$pdf" - 2>/dev/null | "$E2E_PYTHON" -c '
import re, sys
text = sys.stdin.read()
page = re.search(r"<page width=\"([0-9.]+)\"", text)
word = re.search(r"xMax=\"([-0-9.]+)\"[^>]*>[^<]*LASTCOLUMN132<", text)
print(page.group(1) if page else 0, word.group(1) if word else "none")')"
  e2e_log "screen print: page width $width, the wide row ends at $right"
  [ "$right" != none ] && "$E2E_PYTHON" -c "import sys; sys.exit(not $right <= $width)" ||
    e2e_fail "screen print: the 132-column row runs off the sheet (ends at $right of $width)"
else
  e2e_fail "screen print: no PDF"
fi

echo raw >"$E2E_WORK/step"
for _ in $(seq 100); do [ -s "$raw_unix" ] && break; sleep 0.1; done
sleep 1
"$E2E_PYTHON" - "$raw_unix" <<'PY' || e2e_fail "raw passthrough: the file's bytes differ"
import sys
want = bytes(b for b in range(256) if b != 0x1B)
got = open(sys.argv[1], "rb").read()
sys.exit(0 if got == want else 1)
PY

for pair in "dc2:DC2 PASSTHROUGH TEXT:3" "passthru:PASSTHRU COMMAND TEXT:4"; do
  IFS=: read -r name want count <<<"$pair"
  if pdf=$(step "$name" "$count" 30); then
    text=$(pdftotext -layout "$pdf" - 2>/dev/null)
    grep -q "$want" <<<"$text" || e2e_fail "$name: the text is not in the PDF"
    grep -q "SHOWN AFTER" <<<"$text" && e2e_fail "$name: screen text was printed"
  else
    e2e_fail "$name: no PDF"
  fi
done

# same_bytes FILE NAME: the file holds every byte but ESC, in order.
same_bytes() {
  local _
  for _ in $(seq 100); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge 255 ] && break
    sleep 0.1
  done
  "$E2E_PYTHON" - "$1" <<'PY' || e2e_fail "$2: the bytes differ ($(stat -c %s "$1" 2>/dev/null || echo no) bytes)"
import sys
want = bytes(b for b in range(256) if b != 0x1B)
sys.exit(0 if open(sys.argv[1], "rb").read() == want else 1)
PY
}
echo com >"$E2E_WORK/step"
same_bytes "$E2E_WORK/com.bin" "raw passthrough to COM5"
echo spool >"$E2E_WORK/step"
same_bytes "$E2E_WORK/spooled.bin" "spooler job"
# Without a raw set-up the raw passthrough reaches a printer whose port is no device through the
# spooler, and leaves no file named after the port in the current folder.
ls -A "$E2E_WORK/run" >"$E2E_WORK/run-before"
echo portraw >"$E2E_WORK/step"
same_bytes "$E2E_WORK/portraw.bin" "raw passthrough without a raw set-up"
sleep 1
ls -A "$E2E_WORK/run" | diff "$E2E_WORK/run-before" - >"$E2E_WORK/run-new" ||
  e2e_fail "raw passthrough without a raw set-up made files in the current folder: $(tr '\n' ' ' <"$E2E_WORK/run-new")"

if pdf=$(step wizard 5 60); then
  pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  e2e_log "wizard PDF: $pages pages"
  [ "$pages" = 5 ] || e2e_fail "wizard: $pages pages, not 5 of 60 lines"
  pdfinfo "$pdf" 2>/dev/null | grep -q "Page size: *595 x 842" || e2e_fail "wizard: not a portrait A4 page"
  pdftotext -layout "$pdf" - 2>/dev/null | grep -q "ITEM 0249" || e2e_fail "wizard: the last line is missing"
else
  e2e_fail "wizard: no PDF"
fi
if pdf=$(step markup 6 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "markup PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "MARKUP BIG HEADING" <<<"$text" || e2e_fail "markup: the heading is not in the PDF"
  grep -q "MARKUP BODY LINE" <<<"$text" || e2e_fail "markup: the body line is not in the PDF"
  grep -q "4006381333931" <<<"$text" || e2e_fail "markup: the barcode's caption is not whole"
  grep -q "<HR\|<IMG\|<BARCODE" <<<"$text" && e2e_fail "markup: tags were printed as text"
  pdftoppm -r 50 -f 1 -l 1 "$pdf" "$E2E_WORK/markup" 2>/dev/null
  read -r red _ dark edges <<<"$(e2e_colours "$(ls "$E2E_WORK"/markup*.ppm | head -n 1)")"
  e2e_log "markup page: red $red/1000, dark $dark/1000, $edges edges on the busiest row"
  [ "${red:-0}" -ge 2 ] || e2e_fail "markup: the red picture is not on the page"
  [ "${edges:-0}" -ge 40 ] || e2e_fail "markup: no barcode's bars on the page"
  # The big first line starts inside the page; the line after the barcode starts below its caption.
  read -r heading caption body <<<"$(pdftotext -bbox -f 1 -l 1 "$pdf" - 2>/dev/null | "$E2E_PYTHON" -c '
import re, sys
words = re.findall(r"yMin=\"([-0-9.]+)\" xMax=\"[-0-9.]+\" yMax=\"([-0-9.]+)\">([^<]*)<", sys.stdin.read())
top = {w: float(a) for a, b, w in words}
bottom = max((float(b) for a, b, w in words if w.isdigit()), default=-1)
print(top.get("HEADING", -1), bottom, top.get("BODY", -1))')"
  e2e_log "markup lines: heading top $heading, caption bottom $caption, body line top $body (points)"
  "$E2E_PYTHON" -c "import sys; sys.exit(not float('$heading') >= 0)" ||
    e2e_fail "markup: the big first line starts above the page"
  "$E2E_PYTHON" -c "import sys; sys.exit(not 0 <= float('$caption') <= float('$body'))" ||
    e2e_fail "markup: the line after the barcode overlaps its caption"
else
  e2e_fail "markup: no PDF"
fi

# The preview holds the job in its dialog until it is answered.
echo preview >"$E2E_WORK/step"
if wid=$(e2e_wait_window "Print Preview" 30); then
  sleep 1
  import -window "$wid" "$artifacts/e2e_print_preview.png" 2>/dev/null &&
    convert "$artifacts/e2e_print_preview.png" "$E2E_WORK/preview.ppm" 2>/dev/null
  read -r red white dark _ <<<"$(e2e_colours "$E2E_WORK/preview.ppm" 2>/dev/null)"
  e2e_log "preview window: red $red/1000, white $white/1000, dark $dark/1000"
  [ "${red:-0}" -ge 1 ] || e2e_fail "preview: no text area outlined in red"
  # The page takes about half of the dialog (A4 in the page window) and carries its text.
  [ "${white:-0}" -ge 300 ] || e2e_fail "preview: no page in the page window"
  [ "$(pdf_count)" -eq 6 ] || e2e_fail "preview: the job printed before it was answered"
  e2e_focus "$wid"
  e2e_type_keys Return
  if pdf=$(step preview 7 30); then
    pdftotext -layout "$pdf" - 2>/dev/null | grep -q "PREVIEW PAGE LINE TWO" ||
      e2e_fail "preview: the printed job lost its text"
  else
    e2e_fail "preview: Print did not print the job"
  fi
else
  e2e_fail "preview: no Print Preview dialog"
fi
pages_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
# A line with a no-break space prints as one line; a euro sign struck over itself prints as one.
if pdf=$(step oneline 8 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "one line PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "NBSP.INSIDE THIS LINE" <<<"$text" || e2e_fail "one line: the line broke after its no-break space"
  grep -q "BOLD EURO € END" <<<"$text" || e2e_fail "one line: the overstruck euro sign is another character"
else
  e2e_fail "one line: no PDF"
fi
# A right-to-left page keeps its barcode and its picture on the sheet.
if pdf=$(step rtl 9 30); then
  pdftoppm -r 300 -f 1 -l 1 "$pdf" "$E2E_WORK/rtl" 2>/dev/null
  codes=$(zbarimg -q "$(ls "$E2E_WORK"/rtl*.ppm | head -n 1)" 2>/dev/null | tr '\n' ' ')
  pdftoppm -r 50 -f 1 -l 1 "$pdf" "$E2E_WORK/rtlsmall" 2>/dev/null
  read -r red _ <<<"$(e2e_colours "$(ls "$E2E_WORK"/rtlsmall*.ppm | head -n 1)")"
  e2e_log "right to left: $(pages_of "$pdf") pages, zbarimg read [$codes], red $red/1000"
  [ "$(pages_of "$pdf")" = 1 ] || e2e_fail "right to left: not one page"
  grep -q "CODE-128:VZ-RTL-128" <<<"$codes" || e2e_fail "right to left: the barcode is not on the sheet"
  [ "${red:-0}" -ge 2 ] || e2e_fail "right to left: the picture is not on the sheet"
else
  e2e_fail "right to left: no PDF"
fi
# Jobs that once ejected empty sheets: every sheet carries its text or bars, and a job of blank
# lines and a form feed prints nothing.
echo sheets >"$E2E_WORK/step"
if e2e_wait_pdfs "$E2E_WORK/pdf" 12 60 "$queue" >/dev/null; then
  sleep 5
  [ "$(pdf_count)" = 12 ] || e2e_fail "sheets: $(pdf_count) PDFs, not 12 (the blank job printed)"
  mapfile -t jobs < <(ls -tr "$E2E_WORK"/pdf/*.pdf | tail -n 3)
  for n in 0 1 2; do
    pdf=${jobs[$n]}
    pages=$(pages_of "$pdf")
    e2e_log "sheets: job $((n + 1)): $pages pages: $(pdftotext -layout "$pdf" - 2>/dev/null | tr -s ' \n\f' ' ' | head -c 120)"
    for p in $(seq 1 "${pages:-0}"); do
      rm -f "$E2E_WORK"/sheet*.ppm
      pdftoppm -r 72 -f "$p" -l "$p" "$pdf" "$E2E_WORK/sheet" 2>/dev/null
      read -r _ white _ <<<"$(e2e_colours "$(ls "$E2E_WORK"/sheet*.ppm | head -n 1)" 2>/dev/null)"
      [ "${white:-1000}" -lt 1000 ] || e2e_fail "sheets: job $((n + 1)) sheet $p is empty"
    done
  done
  pdftoppm -r 300 -f 1 -l 1 "${jobs[0]}" "$E2E_WORK/tall" 2>/dev/null
  zbarimg -q "$(ls "$E2E_WORK"/tall*.ppm | head -n 1)" 2>/dev/null | grep -q "CODE-128:VZ-TALL" ||
    e2e_fail "sheets: the tall barcode does not decode"
  [ "$(pages_of "${jobs[0]}")" = 1 ] || e2e_fail "sheets: the tall barcode is not on one sheet"
  [ "$(pages_of "${jobs[1]}")" = 2 ] || e2e_fail "sheets: the places above and below the paper are not on two sheets"
  [ "$(pdftotext -f 1 -l 1 "${jobs[1]}" - 2>/dev/null | grep -c "ABOVE THE PAPER\|NEXT LINE")" = 2 ] ||
    e2e_fail "sheets: the text placed above the paper is not on the first sheet"
  pdftotext -f 2 -l 2 "${jobs[1]}" - 2>/dev/null | grep -q "BELOW THE PAPER" ||
    e2e_fail "sheets: the text placed below the paper is not on the second sheet"
  # The lines a point apart are read back only as ink on their sheet (above).
else
  e2e_fail "sheets: $(pdf_count) PDFs, not 12"
fi
# A picture wider than the page turns its own sheet alone: the line after it lies on its sheet as
# the first line does, and the tall picture after that fills the height of an upright sheet.
# Each sheet drawn at 20 dots per inch: its width and height and the box round its ink.
sheet_shapes() {
  rm -f "$E2E_WORK"/shape*.ppm
  pdftoppm -r 20 "$1" "$E2E_WORK/shape" 2>/dev/null
  "$E2E_PYTHON" - "$here" "$E2E_WORK"/shape*.ppm <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixel_probe import load_ppm
for name in sys.argv[2:]:
    w, h, px = load_ppm(name)
    ink = [i for i in range(w * h) if max(px[3 * i:3 * i + 3]) < 128]
    xs, ys = [i % w for i in ink] or [-1], [i // w for i in ink] or [-1]
    print(w, h, min(xs), min(ys), max(xs), max(ys))
PY
}
# first_word PDF PAGE: the box of the page's first word (xMin yMin xMax yMax, in points).
first_word() {
  pdftotext -bbox -f "$2" -l "$2" "$1" - 2>/dev/null |
    sed -n 's/.*<word xMin="\([-0-9.]*\)" yMin="\([-0-9.]*\)" xMax="\([-0-9.]*\)" yMax="\([-0-9.]*\)".*/\1 \2 \3 \4/p' | head -n 1
}
if pdf=$(step turn $(($(pdf_count) + 1)) 30); then
  mapfile -t shapes < <(sheet_shapes "$pdf")
  before=$(first_word "$pdf" 1) after=$(first_word "$pdf" 3)
  e2e_log "turn: $(pages_of "$pdf") pages; sheets (width height ink box): $(printf '[%s] ' "${shapes[@]}");" \
    "first words [$before] [$after]"
  if [ "${#shapes[@]}" = 4 ]; then
    read -r w2 h2 x2 y2 r2 b2 <<<"${shapes[1]}"
    read -r w4 h4 x4 y4 r4 b4 <<<"${shapes[3]}"
    # Turned, the wide picture fills the sheet's long side; upright it would fill the short one.
    long=$((w2 > h2 ? w2 : h2)) inked=$((r2 - x2 > b2 - y2 ? r2 - x2 + 1 : b2 - y2 + 1))
    ((inked * 10 >= long * 9)) || e2e_fail "turn: the wide picture's sheet is not turned"
    read -r l t r b <<<"$after"
    [ -n "$after" ] && [ "$after" = "$before" ] && "$E2E_PYTHON" -c "import sys; sys.exit(not $r - $l > $b - $t)" ||
      e2e_fail "turn: the line after the wide picture does not lie on its sheet as the first line does"
    ((w4 < h4 && (b4 - y4 + 1) * 10 >= h4 * 9)) || e2e_fail "turn: the tall picture's sheet stayed turned"
  else
    e2e_fail "turn: ${#shapes[@]} sheets, not 4"
  fi
else
  e2e_fail "turn: no PDF"
fi
# A markup face brings its own characters: the sign for all, which the print font lacks, prints
# in the face as text (drawn by the fall-back faces it would be a picture, which reads back as
# nothing).
if pdf=$(step face $(($(pdf_count) + 1)) 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "face PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "FOR ALL ∀ END" <<<"$text" || e2e_fail "face: the sign for all is not printed in the markup face"
  # Half a surrogate pair is no character: its reference stays as the host wrote it.
  grep -qF "HALF &#xD83D; PAIR" <<<"$text" || e2e_fail "face: the reference to half a surrogate pair was not kept"
  # A reference past the BMP is its character (drawn as a picture of the sign, which reads back
  # as nothing), not the reference's text.
  grep -q "SMILE.*END" <<<"$text" || e2e_fail "face: the line of references past the BMP is not printed"
  grep -qF -e "&#x1F600;" -e "&#128512;" <<<"$text" &&
    e2e_fail "face: a reference past the BMP was printed as written"
else
  e2e_fail "face: no PDF"
fi
# Marks that once ran off the sheet or were lost, one job each: every word lies on its sheet.
# words PDF PAGE: each word of the page as "xMin yMin xMax yMax word" (points).
words() {
  pdftotext -bbox -f "$2" -l "$2" "$1" - 2>/dev/null |
    sed -n 's/.*<word xMin="\([-0-9.]*\)" yMin="\([-0-9.]*\)" xMax="\([-0-9.]*\)" yMax="\([-0-9.]*\)">\([^<]*\)<.*/\1 \2 \3 \4 \5/p'
}
# on_sheet PDF NAME: every word of every page inside the page's box.
on_sheet() {
  local p
  for p in $(seq 1 "$(pages_of "$1")"); do
    words "$1" "$p" | "$E2E_PYTHON" -c '
import sys
w, h = map(float, sys.argv[1:3])
bad = [l for l in sys.stdin if (lambda x0, y0, x1, y1: x0 < 0 or y0 < 0 or x1 > w or y1 > h)(*map(float, l.split()[:4]))]
sys.exit(1 if bad else 0)' $(pdfinfo -f "$p" -l "$p" "$1" 2>/dev/null | sed -n 's/^Page.*size: *\([0-9.]*\) x \([0-9.]*\).*/\1 \2/p' | head -n 1) ||
      e2e_fail "held: $2: a word lies off sheet $p"
  done
}
# codes PDF: what zbarimg reads on the first page at 300 dots per inch.
codes() {
  rm -f "$E2E_WORK"/codes*.ppm
  pdftoppm -r 300 -f 1 -l 1 "$1" "$E2E_WORK/codes" 2>/dev/null
  zbarimg -q "$(ls "$E2E_WORK"/codes*.ppm | head -n 1)" 2>/dev/null | tr '\n' ' '
}
held_from=$(pdf_count)
echo held >"$E2E_WORK/step"
e2e_wait_pdfs "$E2E_WORK/pdf" $((held_from + 8)) 80 "$queue" >/dev/null ||
  e2e_fail "held: $(($(pdf_count) - held_from)) PDFs of 8"
sleep 1
# Each job's PDF, known by its text (the rule's page has none).
held_pdf() {
  local f
  for f in $(ls -tr "$E2E_WORK"/pdf/*.pdf | tail -n +$((held_from + 1))); do
    if [ -z "$1" ]; then
      [ -z "$(pdftotext "$f" - 2>/dev/null | tr -d ' \n\f')" ] && { echo "$f"; return 0; }
    else
      pdftotext "$f" - 2>/dev/null | grep -q "$1" && { echo "$f"; return 0; }
    fi
  done
  return 1
}
# A barcode placed far above the paper and a rule far off it: the lines around them print.
if pdf=$(held_pdf "FIRST LINE"); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "held place: $(pages_of "$pdf") pages, zbarimg read [$(codes "$pdf")]: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 120)"
  for want in "AFTER THE BARCODE" "LAST LINE"; do
    grep -q "$want" <<<"$text" || e2e_fail "held place: \"$want\" is not on paper"
  done
  grep -q "CODE-128:VZ-HELD-Y" <<<"$(codes "$pdf")" || e2e_fail "held place: the barcode placed above the paper does not decode"
  on_sheet "$pdf" "held place"
else
  e2e_fail "held place: no PDF"
fi
# A font's line spacing of nothing: the lines lie a line's height apart.
if pdf=$(held_pdf "SPACED"); then
  gaps=$(words "$pdf" 1 | "$E2E_PYTHON" -c '
import sys
rows = sorted({(float(l.split()[1]), float(l.split()[3])) for l in sys.stdin if l.split()[4] == "SPACED"})
print(" ".join("%.1f/%.1f" % (b[0] - a[0], a[1] - a[0]) for a, b in zip(rows, rows[1:])) if len(rows) == 3 else "rows:%d" % len(rows))')
  e2e_log "held spacing: row gaps/heights $gaps"
  "$E2E_PYTHON" -c '
import sys
pairs = [tuple(map(float, p.split("/"))) for p in sys.argv[1:] if "/" in p]
sys.exit(0 if len(pairs) == 2 and all(g >= h * 0.95 for g, h in pairs) else 1)' $gaps ||
    e2e_fail "held spacing: the lines print over one another"
else
  e2e_fail "held spacing: no PDF"
fi
# A page of only an underlined signature rule is a sheet with the rule on it.
if pdf=$(held_pdf ""); then
  rm -f "$E2E_WORK"/rule*.pgm
  pdftoppm -r 150 -gray -f 1 -l 1 "$pdf" "$E2E_WORK/rule" 2>/dev/null
  ink=$("$E2E_PYTHON" - "$(ls "$E2E_WORK"/rule*.pgm | head -n 1)" <<'PY'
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
print(sum(1 for b in data[at + 1:] if b < 128))
PY
)
  e2e_log "held rule: $(pages_of "$pdf") pages, $ink dark dots at 150 dots per inch"
  [ "$(pages_of "$pdf")" = 1 ] && [ "${ink:-0}" -ge 100 ] || e2e_fail "held rule: the underlined blanks are not on the sheet"
else
  e2e_fail "held rule: the page of only an underlined rule was not printed"
fi
# A barcode after a full line starts the next one; one beside right-to-left text keeps its quiet
# zone: both decode, and the text stays on the sheet.
for pair in "AFTER IT:VZ-NEXT-LINE" "MORE TEXT:VZ-RTL-QUIET"; do
  IFS=: read -r text want <<<"$pair"
  if pdf=$(held_pdf "$text"); then
    got=$(codes "$pdf")
    e2e_log "held $want: $(pages_of "$pdf") pages, zbarimg read [$got]"
    grep -q "CODE-128:$want" <<<"$got" || e2e_fail "held: the barcode $want does not decode"
    on_sheet "$pdf" "$want"
  else
    e2e_fail "held $want: no PDF"
  fi
done
# The sign for all drawn by a fall-back face takes that face's width: the brackets round twelve
# of them lie as far apart as round twelve drawn in that face itself.
if pdf=$(held_pdf "\["); then
  spans=$(words "$pdf" 1 | "$E2E_PYTHON" -c '
import sys
rows = {}
for l in sys.stdin:
    x0, y0, x1, y1, word = l.split(None, 4)
    rows.setdefault(round(float(y0)), []).append((float(x0), float(x1), word.strip()))
spans = []
for y in sorted(rows):
    ws = sorted(rows[y])
    if ws and ws[0][2].startswith("[") and ws[-1][2].endswith("]"):
        spans.append("%.1f" % (ws[-1][1] - ws[0][0]))
print(" ".join(spans))')
  e2e_log "held fall-back width: bracket spans $spans (points)"
  "$E2E_PYTHON" -c '
import sys
s = list(map(float, sys.argv[1:]))
sys.exit(0 if len(s) == 2 and abs(s[0] - s[1]) <= 3 else 1)' $spans ||
    e2e_fail "held fall-back width: the signs drawn by the fall-back face do not take its width"
else
  e2e_fail "held fall-back width: no PDF"
fi
# A picture many lines tall grows its line: it covers nothing of the line above, and the line
# after it starts below it. Drawn at 72 dots per inch, a dot is a point of the words' boxes.
if pdf=$(held_pdf "ABOVE THE PICTURE"); then
  rm -f "$E2E_WORK"/grow*.ppm
  pdftoppm -r 72 -f 1 -l 1 "$pdf" "$E2E_WORK/grow" 2>/dev/null
  words "$pdf" 1 >"$E2E_WORK/grow.words"
  grown=$("$E2E_PYTHON" - "$here" "$(ls "$E2E_WORK"/grow*.ppm | head -n 1)" "$E2E_WORK/grow.words" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixel_probe import load_ppm
w, h, px = load_ppm(sys.argv[2])
blue = [i // w for i in range(w * h) if px[3 * i] < 80 and px[3 * i + 1] < 80 and px[3 * i + 2] > 180]
boxes = {}
for l in open(sys.argv[3]):
    x0, y0, x1, y1, word = l.split(None, 4)
    boxes.setdefault(word.strip(), (float(y0), float(y1)))
above, below = boxes.get("ABOVE"), boxes.get("BELOW")
if not blue or not above or not below:
    print("missing: picture" if not blue else "missing: a line")
    sys.exit(1)
top, bottom = min(blue), max(blue) + 1
print("above the picture ends at %.1f, the picture runs %d to %d, the line below starts at %.1f"
      % (above[1], top, bottom, below[0]))
sys.exit(0 if above[1] <= top + 1 and below[0] >= bottom - 1 else 1)
PY
) && ok=1 || ok=0
  e2e_log "held tall picture: $grown"
  [ "$ok" = 1 ] || e2e_fail "held tall picture: it covers the line above or the line below: $grown"
else
  e2e_fail "held tall picture: no PDF"
fi
# Words underlined across a tab: the rule runs on under the tab's columns, from one word to the
# other. Drawn at 288 dots per inch, four dots a point of the words' boxes, so that the thin rule
# is solid ink.
if pdf=$(held_pdf "RULE"); then
  rm -f "$E2E_WORK"/tabrule*.ppm
  pdftoppm -r 288 -f 1 -l 1 "$pdf" "$E2E_WORK/tabrule" 2>/dev/null
  words "$pdf" 1 >"$E2E_WORK/tabrule.words"
  gap=$("$E2E_PYTHON" - "$here" "$(ls "$E2E_WORK"/tabrule*.ppm | head -n 1)" "$E2E_WORK/tabrule.words" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixel_probe import load_ppm
w, h, px = load_ppm(sys.argv[2])
boxes = {}
for l in open(sys.argv[3]):
    x0, y0, x1, y1, word = l.split(None, 4)
    boxes.setdefault(word.strip(), tuple(map(float, (x0, y0, x1, y1))))
left, right = boxes.get("TAB"), boxes.get("RULE")
if not left or not right:
    print("missing: a word")
    sys.exit(1)
x0, x1 = int(left[2] * 4) + 8, int(right[0] * 4) - 4
dark = lambda x, y: max(px[3 * (y * w + x):3 * (y * w + x) + 3]) < 128
# The most inked row under the gap between the words, from the words' top to a little below them.
best = max((sum(dark(x, y) for x in range(x0, x1)), y)
           for y in range(int(left[1] * 4), min(h, int(left[3] * 4) + 16)))
print("%d of %d dots under the tab's columns inked on row %d" % (best[0], x1 - x0, best[1]))
sys.exit(0 if x1 - x0 >= 40 and best[0] * 10 >= (x1 - x0) * 9 else 1)
PY
) && ok=1 || ok=0
  e2e_log "held tab rule: $gap"
  [ "$ok" = 1 ] || e2e_fail "held tab rule: the underline breaks under the tab: $gap"
else
  e2e_fail "held tab rule: no PDF"
fi
# pixels_like PPM R G B: how many dots of the picture are near that colour.
pixels_like() {
  "$E2E_PYTHON" - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixel_probe import load_ppm
w, h, px = load_ppm(sys.argv[2])
want = list(map(int, sys.argv[3:6]))
print(sum(1 for i in range(0, w * h * 3, 3) if all(abs(px[i + k] - want[k]) < 60 for k in range(3))))
PY
}
# A UTF-8 job names pictures beyond ASCII: the one in the download folder is drawn, the one the
# system's code page cannot spell is refused and shown as the host wrote it; every name shown in
# a picture's place lies on the sheet and over no other word.
if pdf=$(step names $(($(pdf_count) + 1)) 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  rm -f "$E2E_WORK"/names*.ppm
  pdftoppm -r 72 -f 1 -l 1 "$pdf" "$E2E_WORK/names" 2>/dev/null
  green=$(pixels_like "$(ls "$E2E_WORK"/names*.ppm | head -n 1)" 0 160 0)
  e2e_log "names: $(pages_of "$pdf") pages, $green green dots: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 160)"
  [ "${green:-0}" -ge 300 ] || e2e_fail "names: the picture named é.bmp is not drawn"
  # pdftotext reads the Greek capital omega of these faces back as the ohm sign.
  grep -qE "("$'\xce\xa9'"|"$'\xe2\x84\xa6'")\.bmp" <<<"$text" || e2e_fail "names: the refused name Ω.bmp is not shown as the host wrote it"
  on_sheet "$pdf" "names"
  words "$pdf" 1 | "$E2E_PYTHON" -c '
import sys
w = [l.split(None, 4) for l in sys.stdin]
b = [(float(a[0]), float(a[1]), float(a[2]), float(a[3]), a[4].strip()) for a in w]
bad = [(p[4], q[4]) for i, p in enumerate(b) for q in b[i + 1:]
       if min(p[2], q[2]) - max(p[0], q[0]) > 1.5 and min(p[3], q[3]) - max(p[1], q[1]) > 1.5]
print(bad)
sys.exit(1 if bad else 0)' >"$E2E_WORK/names.overlaps" ||
    e2e_fail "names: names shown in a picture's place lie over other words: $(cut -c1-200 "$E2E_WORK/names.overlaps")"
else
  e2e_fail "names: no PDF"
fi
# A picture's frame lies round the picture alone: it covers neither the word before it nor the
# line below. Drawn at 72 dots per inch, a dot is a point of the words' boxes.
if pdf=$(step frame $(($(pdf_count) + 1)) 30); then
  rm -f "$E2E_WORK"/frame*.ppm
  pdftoppm -r 72 -f 1 -l 1 "$pdf" "$E2E_WORK/frame" 2>/dev/null
  words "$pdf" 1 >"$E2E_WORK/frame.words"
  framed=$("$E2E_PYTHON" - "$here" "$(ls "$E2E_WORK"/frame*.ppm | head -n 1)" "$E2E_WORK/frame.words" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pixel_probe import load_ppm
w, h, px = load_ppm(sys.argv[2])
boxes = {}
for l in open(sys.argv[3]):
    x0, y0, x1, y1, word = l.split(None, 4)
    boxes.setdefault(word.strip(), tuple(map(float, (x0, y0, x1, y1))))
inside = lambda x, y: any(b[0] - 1 <= x <= b[2] + 1 and b[1] - 1 <= y <= b[3] + 1 for b in boxes.values())
ink = [(i % w, i // w) for i in range(w * h) if max(px[3 * i:3 * i + 3]) < 80 and not inside(i % w, i // w)]
before, below = boxes.get("FRAMED"), boxes.get("BELOW")
if not ink or not before or not below:
    print("missing: " + ("frame" if not ink else "a word"))
    sys.exit(1)
left, bottom = min(x for x, y in ink), max(y for x, y in ink) + 1
print("the frame runs from %d to the right and down to %d; FRAMED ends at %.1f, BELOW starts at %.1f"
      % (left, bottom, before[2], below[1]))
sys.exit(0 if left >= before[2] - 1 and bottom <= below[1] + 1 else 1)
PY
) && ok=1 || ok=0
  e2e_log "frame: $framed"
  [ "$ok" = 1 ] || e2e_fail "frame: the picture's frame covers the words round it: $framed"
else
  e2e_fail "frame: no PDF"
fi
# A picture's size taken below nothing, nested superscripts and subscripts and a font of no size
# keep the text on the sheet and give the line back; a barcode too long for any line is refused in words instead of
# running off the side.
if pdf=$(step nests $(($(pdf_count) + 1)) 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "nests: $(pages_of "$pdf") pages: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 160)"
  for want in "AFTER NO WIDTH" UP "AFTER SUP" DOWN "AFTER SUB" "Illegal barcode" "LAST LINE" "AFTER NO SIZE"; do
    grep -q "$want" <<<"$(echo "$text" | tr -s ' ' ' ')" || e2e_fail "nests: \"$want\" is not on paper"
  done
  on_sheet "$pdf" "nests"
else
  e2e_fail "nests: no PDF"
fi
# Text in a turned font lies on the sheet in every turn: each job's words are read back whole,
# inside the page.
turned_from=$(pdf_count)
echo turned >"$E2E_WORK/step"
e2e_wait_pdfs "$E2E_WORK/pdf" $((turned_from + 5)) 80 "$queue" >/dev/null ||
  e2e_fail "turned: $(($(pdf_count) - turned_from)) PDFs of 5"
sleep 1
for want in "NINETY DEGREES" "HALF ROUND" "TURNED BACK" "UPWARD ONE" "DOWNWARD ONE"; do
  found=
  for f in $(ls -tr "$E2E_WORK"/pdf/*.pdf | tail -n +$((turned_from + 1))); do
    pdftotext "$f" - 2>/dev/null | tr -s ' \n' ' ' | grep -q "$want" && { found=$f; break; }
  done
  if [ -n "$found" ]; then
    e2e_log "turned: \"$want\": $(words "$found" 1 | tr '\n' ';' | head -c 200)"
    on_sheet "$found" "turned $want"
    # Three turned lines follow one another across the sheet, each along its height: turned
    # anticlockwise to the right, clockwise to the left, none over another.
    case $want in UPWARD*) way=1 ;; DOWNWARD*) way=-1 ;; *) continue ;; esac
    words "$found" 1 | "$E2E_PYTHON" -c '
import sys
way = int(sys.argv[1])
boxes = {}
for line in sys.stdin:
    x0, y0, x1, y1, word = line.split()[:5]
    if word in ("ONE", "TWO", "THREE"):
        boxes[word] = tuple(map(float, (x0, y0, x1, y1)))
if len(boxes) != 3:
    sys.exit("lines read back: %s" % sorted(boxes))
one, two, three = boxes["ONE"], boxes["TWO"], boxes["THREE"]
for b in (one, two, three):
    if b[3] - b[1] <= b[2] - b[0]:
        sys.exit("a line does not run along the height: %s" % (b,))
for a, b in ((one, two), (two, three)):
    if (way > 0 and b[0] < a[2] - 0.5) or (way < 0 and b[2] > a[0] + 0.5):
        sys.exit("a line does not follow the one before across the sheet: %s then %s" % (a, b))
' "$way" || e2e_fail "turned: \"$want\": the lines overprint or do not follow one another across the sheet"
  else
    e2e_fail "turned: \"$want\" is not on paper"
  fi
done
# Newspaper columns: a hundred lines fill the first column, an inch from the paper's edge, and go
# on in the second, three inches to the right of it, on the same sheet.
if pdf=$(step columns $(($(pdf_count) + 1)) 40); then
  starts=$(words "$pdf" 1 | awk '$5 ~ /^COL[0-9]+$/ { printf "%d\n", $1 + 0.5 }' | sort -n | uniq -c | tr -s ' \n' ' ')
  e2e_log "columns: $(pages_of "$pdf") pages; line starts (count x): $starts"
  [ "$(pages_of "$pdf")" = 1 ] || e2e_fail "columns: $(pages_of "$pdf") sheets, not one"
  words "$pdf" 1 | "$E2E_PYTHON" -c '
import sys
starts = [float(l.split()[0]) for l in sys.stdin if l.split()[4].startswith("COL")]
first = [x for x in starts if abs(x - 72) <= 2]
second = [x for x in starts if abs(x - 288) <= 2]
sys.exit(0 if len(starts) == 100 and first and second and len(first) + len(second) == 100 else 1)
' || e2e_fail "columns: the lines do not start an inch in and three inches on from there"
else
  e2e_fail "columns: no PDF"
fi
# A paper a dot square is asked for as the smallest sheet, half an inch square (the printer set-up
# it gets is checked natively: this driver gives a sheet of its own choosing for a custom size);
# its line prints whole on one sheet.
if pdf=$(step paper $(($(pdf_count) + 1)) 40); then
  size=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Page size: *//p')
  e2e_log "paper: $(pages_of "$pdf") pages of $size: $(pdftotext "$pdf" - 2>/dev/null | tr -s ' \n' ' ')"
  [ "$(pages_of "$pdf")" = 1 ] || e2e_fail "paper: $(pages_of "$pdf") sheets, not one"
  pdftotext "$pdf" - 2>/dev/null | grep -q TINY || e2e_fail "paper: the line is not on the sheet"
else
  e2e_fail "paper: no PDF"
fi
# A preview whose left edge is typed past the right one and whose lines are typed a page tall:
# the text keeps room on the paper, and no sheet comes out without it (its tall, narrow letters
# are read in the order they were drawn).
far_from=$(pdf_count)
echo farpreview >"$E2E_WORK/step"
if wid=$(e2e_wait_window "Print Preview" 30); then
  sleep 1
  e2e_focus "$wid"
  # The focus starts in "Left"; "Lines per inch" is eight fields on.
  e2e_type_keys ctrl+a type:1e300 Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a type:1e-300 Tab Return
  if pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" $((far_from + 1)) 90 "$queue"); then
    # Sheets with a word inside the paper's width, of all sheets.
    read -r inked sheets <<<"$(pdftotext -bbox "$pdf" - 2>/dev/null | "$E2E_PYTHON" -c '
import re, sys
pages = re.findall(r"<page width=\"([0-9.]+)\"(.*?)</page>", sys.stdin.read(), re.S)
inked = sum(any(float(a) >= 0 and float(b) <= float(w) for a, b in re.findall(r"xMin=\"([-0-9.]+)\" yMin=\"[-0-9.]+\" xMax=\"([-0-9.]+)\"", body)) for w, body in pages)
print(inked, len(pages))')"
    e2e_log "far preview: $inked of $sheets sheets carry text on the paper"
    [ "${sheets:-0}" -ge 1 ] && [ "$inked" = "$sheets" ] || e2e_fail "far preview: sheets without text on the paper"
    pdftotext -raw "$pdf" - 2>/dev/null | tr -d ' \n\f' | grep -q "FARPREVIEWLINETWO" ||
      e2e_fail "far preview: the printed job lost its text"
  else
    e2e_fail "far preview: Print did not print the job"
  fi
else
  e2e_fail "far preview: no Print Preview dialog"
fi
# A document line spacing taller than the page is none: its two lines print whole on one sheet,
# not a character a sheet.
if pdf=$(step tallspacing $(($(pdf_count) + 1)) 40); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "tall spacing: $(pages_of "$pdf") pages: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 200)"
  [ "$(pages_of "$pdf")" = 1 ] || e2e_fail "tall spacing: $(pages_of "$pdf") sheets, not one"
  grep -q "BEFORE TALL SPACING" <<<"$text" && grep -q "END OF IT" <<<"$text" ||
    e2e_fail "tall spacing: the lines are not whole on the sheet"
else
  e2e_fail "tall spacing: no PDF"
fi
# So is one just under the page's height, whose font would be wider than a line.
if pdf=$(step nearspacing $(($(pdf_count) + 1)) 40); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "near spacing: $(pages_of "$pdf") pages: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 200)"
  [ "$(pages_of "$pdf")" = 1 ] || e2e_fail "near spacing: $(pages_of "$pdf") sheets, not one"
  grep -q "NEAR PAGE SPACING" <<<"$text" && grep -q "END OF NEAR" <<<"$text" ||
    e2e_fail "near spacing: the lines are not whole on the sheet"
else
  e2e_fail "near spacing: no PDF"
fi
# A LISTING block's end tag written with blanks ends it: the tags after it print nothing.
if pdf=$(step listingend $(($(pdf_count) + 1)) 40); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "listing end: $(echo "$text" | tr -s ' \n\f' ' ' | head -c 200)"
  grep -q "IN THE LISTING <B>" <<<"$text" && grep -q "AFTER THE LISTING" <<<"$text" ||
    e2e_fail "listing end: the block's text is not on the sheet"
  grep -q "</PRE>\|</BODY>\|</HTML>" <<<"$text" && e2e_fail "listing end: tags after the block printed as text"
else
  e2e_fail "listing end: no PDF"
fi
# The print wizard's page for a 200-column screen holds its last column.
if pdf=$(step widescreen $(($(pdf_count) + 1)) 40); then
  read -r width right <<<"$(pdftotext -bbox "$pdf" - 2>/dev/null | "$E2E_PYTHON" -c '
import re, sys
text = sys.stdin.read()
page = re.search(r"<page width=\"([0-9.]+)\"", text)
word = re.search(r"xMax=\"([-0-9.]+)\"[^>]*>[^<]*LASTCOLUMN200<", text)
print(page.group(1) if page else 0, word.group(1) if word else "none")')"
  e2e_log "wide screen: page width $width, the row ends at $right"
  [ "$right" != none ] && "$E2E_PYTHON" -c "import sys; sys.exit(not $right <= $width)" ||
    e2e_fail "wide screen: the 200-column row runs off the sheet (ends at $right of $width)"
else
  e2e_fail "wide screen: no PDF"
fi
# Alt-A stops a job of large pictures with no text between them: the sheet holds few of them.
# The key is pressed once the job is being drawn: once Wine has opened its spool file for it.
spool="$WINEPREFIX/drive_c/windows/system32/spool/printers"
spooled_before=" $(ls "$spool" 2>/dev/null | tr '\n' ' ') "
abort_from=$(pdf_count)
echo abort >"$E2E_WORK/step"
for _ in $(seq 600); do
  for f in $(ls "$spool" 2>/dev/null); do
    case "$spooled_before" in *" $f "*) ;; *) break 2 ;; esac
  done
  sleep 0.1
done
e2e_focus "$E2E_WINDOW"
xdotool key alt+a
if pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" $((abort_from + 1)) 240 "$queue"); then
  rm -f "$E2E_WORK"/abort*.ppm
  pdftoppm -r 72 -f 1 -l 1 "$pdf" "$E2E_WORK/abort" 2>/dev/null
  # Each picture is a third of an inch square: 24 by 24 dots at 72 dots per inch.
  blue=$(pixels_like "$(ls "$E2E_WORK"/abort*.ppm | head -n 1)" 0 0 255)
  e2e_log "abort: $blue blue dots (a picture is about 576)"
  [ "${blue:-99999}" -lt $((576 * 5)) ] || e2e_fail "abort: Alt-A did not stop the job of pictures ($blue blue dots)"
else
  e2e_fail "abort: no PDF"
fi
# The host hangs up inside a transparent print: what it sent still prints.
if pdf=$(step disconnect $(($(pdf_count) + 1)) 30); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  e2e_log "disconnect PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "CUT BEFORE DISCONNECT" <<<"$text" && grep -q "SECOND CUT LINE" <<<"$text" ||
    e2e_fail "disconnect: the print before the hang-up is not on paper"
else
  e2e_fail "disconnect: nothing printed after the host hung up"
fi
touch "$E2E_WORK/hangup"
e2e_close

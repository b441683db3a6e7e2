#!/usr/bin/env bash
# End to end: printing as a new user meets it, under Wine + Xvfb. A CUPS scheduler of the test's
# own (its own folders and socket, CUPS_SERVER pointing there) has one cups-pdf queue, made the
# system's default printer; the program keeps its printing settings as they come (the print
# wizard, mini-pages, "Courier New", the five-second idle flush) and a scripted VT220 host
# (print_defaults_host.py) prints ASCII and Latin-1 text by transparent print. The PDF must be on
# the queue's own paper, in a fixed-pitch face, with the host's characters (pdfinfo, pdffonts,
# pdftotext). A markup page's barcodes decode with zbarimg from the page as pdftoppm renders it,
# and its picture of 16 bits with bit-field masks and its JPEG print red. The Print Screen key
# prints the screen into the same queue, and a character the print font lacks comes from the
# fall-back faces. A held transparent print and a screen page (ESC [2i or the Print Screen key)
# get a page each; two wide PRINTFILE pictures a sheet each; a turned barcode stays between its
# neighbouring lines; a font larger than the page still puts its text on paper. The markup's
# pictures are named plainly in the download folder; one outside it (by path, as an overlay and by
# a name leaving the folder), on a web server on loopback or on a share is neither read nor
# fetched. With the download folder locked, a raw port named outside it is refused and the
# raw bytes stay inside; a printer that is a disk file keeps two bursts across an idle flush. A
# print file the host names in its code page is made under that name, and one too long for the
# setting behind the download folder is refused in a box, never cut to another file's name; the
# job after the refusal goes to the print file.
#
# Usage: print_defaults_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
for tool in /usr/sbin/cupsd lpadmin pdftotext pdfinfo pdffonts pdftoppm zbarimg; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "skipped: cups-pdf is missing"; exit 77; }
# A prefix of its own: the default printer it learns from the scheduler stays its own.
export E2E_WINEPREFIX="${E2E_WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix-print-defaults}"
e2e_open print_defaults "$artifacts" pdf dl www
CUPSD_PID= HTTP_PID=
queue="VZDEFAULT$$"
e2e_on_finish() {
  [ -n "$CUPSD_PID" ] && kill "$CUPSD_PID" 2>/dev/null && wait "$CUPSD_PID" 2>/dev/null
  [ -n "$HTTP_PID" ] && kill "$HTTP_PID" 2>/dev/null && wait "$HTTP_PID" 2>/dev/null
  rm -f "/etc/cups/cups-pdf-$queue.conf"
  for f in "$E2E_WORK"/pdf/*.pdf; do [ -f "$f" ] && cp "$f" "$artifacts/e2e_print_defaults_$(basename "$f")"; done
  e2e_keep dl/OUT.PRN out.prn
  return 0
}

e2e_start_cups
CUPSD_PID=$E2E_CUPSD_PID
c=$E2E_WORK/cups
e2e_add_pdf_queue "$queue" "$E2E_WORK/pdf" || { e2e_fail "lpadmin failed"; e2e_close; }
# The system's default printer: Wine takes the scheduler's default as its own.
lpadmin -d "$queue" 2>/dev/null || e2e_fail "lpadmin -d failed"
# The queue's own paper, in points, from its default page size.
paper=$(sed -n 's/^\*DefaultPageSize: *\([A-Za-z0-9.]*\).*/\1/p' "$c/etc/ppd/$queue.ppd" 2>/dev/null)
case "$paper" in
  A4) want_size="595 x 842" ;;
  Letter) want_size="612 x 792" ;;
  *) want_size="" ;;
esac
e2e_log "queue $queue, default paper ${paper:-unknown} (${want_size:-?} pt)"

e2e_start_display || exit 1
dl_unix="$E2E_WORK/dl"
dl_win="Z:${dl_unix//\//\\}\\"
e2e_settings "$maker" RemoteCmd11=1 SaveMode=2 DownloadLock=2 "DownloadDir=$dl_win" || exit 1
# A web server on loopback with a red picture a host's markup may not fetch; its log says who asked.
take_free_port http_port || exit 1
"$E2E_PYTHON" -c "from PIL import Image; Image.new('RGB', (150, 75), (255, 0, 0)).save('$E2E_WORK/www/leak-from-host-print.bmp')"
"$E2E_PYTHON" -m http.server "$http_port" --bind 127.0.0.1 --directory "$E2E_WORK/www" \
  >"$E2E_WORK/http.log" 2>&1 &
HTTP_PID=$!
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
export no_proxy=127.0.0.1,localhost
e2e_start_host "$E2E_PYTHON" "$here/print_defaults_host.py" "$E2E_WORK" "$http_port" || exit 1
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
e2e_start_telnet_program "$E2E_WORK/run/VOVUZIVA.exe" 60 || exit 1
sleep 2

# ran STEP: waits up to 60 s until the program has taken in all the host sent for STEP (the host
# says so once the program answers the status request it sends after the step).
ran() {
  local _
  for _ in $(seq 600); do [ -e "$E2E_WORK/ran-$1" ] && return 0; sleep 0.1; done
  e2e_log "$1: the program did not answer the host's status request after the step"
  return 1
}
# host_step STEP: asks the host for STEP and waits until the program has taken it in.
host_step() {
  echo "$1" >"$E2E_WORK/step"
  ran "$1"
}

echo passthrough >"$E2E_WORK/step"
if pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" 1 60 "$queue"); then
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  size=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Page size: *\([0-9.]* x [0-9.]*\).*/\1/p')
  fonts=$(pdffonts "$pdf" 2>/dev/null | sed -n '3,$p' | awk '{print $1}' | tr '\n' ' ')
  e2e_log "passthrough PDF: $(echo "$text" | tr -s ' \n' ' ' | head -c 200)"
  e2e_log "passthrough PDF: page size $size pt, fonts: $fonts"
  grep -q "ASCII LINE ONE 0123456789" <<<"$text" || e2e_fail "passthrough: the ASCII line is not in the PDF"
  grep -qF "café £ ü naïve Ångström" <<<"$text" || e2e_fail "passthrough: the Latin-1 line did not print as sent"
  grep -q "BEFORE\|AFTER" <<<"$text" && e2e_fail "passthrough: screen text was printed"
  rounded=$(echo "$size" | awk '{printf "%d x %d", $1 + 0.5, $3 + 0.5}')
  if [ -z "$want_size" ]; then
    e2e_fail "passthrough: the queue's own paper is not known (${paper:-none})"
  elif [ "$rounded" != "$want_size" ]; then
    e2e_fail "passthrough: printed on $size pt, not the queue's own $paper ($want_size)"
  fi
  # Every face drawn in is one of fixed pitch.
  [ -n "$fonts" ] || e2e_fail "passthrough: no fonts in the PDF"
  for font in $fonts; do
    grep -qiE "mono|courier|fixed" <<<"$font" || e2e_fail "passthrough: a proportional face ($font)"
  done
  [ "$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')" = 1 ] || e2e_fail "passthrough: not one page"
else
  e2e_fail "passthrough: no PDF (the idle flush did not close the job)"
fi

# A markup page through the program's own printer drawing: the barcodes decode from the page as
# rendered, and the picture of 16 bits with bit-field masks prints red.
echo barcode >"$E2E_WORK/step"
if pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" 2 60 "$queue"); then
  pdftotext -layout "$pdf" - 2>/dev/null | grep -q "BARCODE PAGE" || e2e_fail "barcode: the page's text is not in the PDF"
  pdftoppm -r 300 -f 1 -l 1 "$pdf" "$E2E_WORK/barcode" 2>/dev/null
  codes=$(zbarimg -q "$(ls "$E2E_WORK"/barcode*.ppm | head -n 1)" 2>/dev/null | sort | tr '\n' ' ')
  e2e_log "barcode page: zbarimg read: $codes"
  grep -q "EAN-13:4006381333931" <<<"$codes" || e2e_fail "barcode: the EAN-13 barcode does not decode"
  grep -q "CODE-128:VZ-E2E-128" <<<"$codes" || e2e_fail "barcode: the Code 128 barcode does not decode"
  pdftoppm -r 50 -f 1 -l 1 "$pdf" "$E2E_WORK/picture" 2>/dev/null
  read -r red _ <<<"$(e2e_colours "$(ls "$E2E_WORK"/picture*.ppm | head -n 1)")"
  e2e_log "barcode page: red $red/1000"
  # Each picture, 1.25 by 0.625 inches at the markup's 120 picture dots an inch, is about 8/1000
  # of the page: with one of them not red (a bit-field picture without its masks, a JPEG made
  # grey for a colour printer) the page has half of that.
  [ "${red:-0}" -ge 12 ] || e2e_fail "barcode: the bit-field picture and the JPEG are not both red ($red/1000)"
else
  e2e_fail "barcode: no PDF"
fi

# The Print Screen key, pressed as a user presses it, prints the screen on the same queue, its
# line graphics drawn from their cell bitmaps.
host_step screen
e2e_focus "$E2E_WINDOW"
xdotool key Print
if screen_pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" 3 60 "$queue") && [ "$screen_pdf" != "$pdf" ]; then
  screen_text=$(pdftotext -layout "$screen_pdf" - 2>/dev/null)
  e2e_log "print screen PDF: $(echo "$screen_text" | tr -s ' \n' ' ' | head -c 200)"
  grep -q "SCREEN KEY MARKER 42" <<<"$screen_text" || e2e_fail "print screen: the screen's text is not in the PDF"
  # The frame's cells are stretched from their bitmaps: pictures on the page, not font text.
  images=$(pdfimages -list "$screen_pdf" 2>/dev/null | sed -n '3,$p' | wc -l)
  e2e_log "print screen PDF: $images images"
  [ "$images" -ge 1 ] || e2e_fail "print screen: the line graphics were not drawn from their bitmaps"
else
  e2e_fail "print screen: the Print Screen key printed nothing"
fi

# A character the print font lacks is drawn from the fall-back faces ("Auto" by default).
echo glyph >"$E2E_WORK/step"
if glyph_pdf=$(e2e_wait_pdfs "$E2E_WORK/pdf" 4 60 "$queue"); then
  glyph_text=$(pdftotext -layout "$glyph_pdf" - 2>/dev/null)
  glyph_fonts=$(pdffonts "$glyph_pdf" 2>/dev/null | sed -n '3,$p' | awk '{print $1}' | tr '\n' ' ')
  e2e_log "fall-back PDF: $(echo "$glyph_text" | tr -s ' \n' ' ' | head -c 200), fonts: $glyph_fonts"
  grep -q "SNOW .*MAN" <<<"$glyph_text" || e2e_fail "fall-back: the text around the snowman is not in the PDF"
  # The snowman's cell is drawn as a picture of its glyph: some ink, and no row inked from side
  # to side as in a filled box or the frame of the not-found glyph.
  mkdir -p "$E2E_WORK/glyph"
  pdfimages -png "$glyph_pdf" "$E2E_WORK/glyph/cell" 2>/dev/null
  ink=$("$E2E_PYTHON" - "$E2E_WORK"/glyph/cell-*.png <<'PY'
import sys
from PIL import Image
names = [n for n in sys.argv[1:] if not n.endswith("*.png")]
if len(names) != 1:
    print(f"{len(names)} pictures")
    sys.exit()
im = Image.open(names[0]).convert("L")
w, h = im.size
px = im.load()
dark = [[px[x, y] < 128 for x in range(w)] for y in range(h)]
total = sum(map(sum, dark)) / (w * h)
widest = max(sum(row) for row in dark) / w
print(f"{total:.3f} {widest:.3f}")
PY
)
  e2e_log "fall-back: the cell's ink and its widest row: $ink"
  awk -v s="$ink" 'BEGIN { n = split(s, v, " "); exit !(n == 2 && v[1] > 0.02 && v[2] < 0.6) }' ||
    e2e_fail "fall-back: the snowman's cell is not a glyph ($ink)"
else
  e2e_fail "fall-back: no PDF"
fi

# page_text PDF N: the text of page N, on one line.
page_text() { pdftotext -layout -f "$2" -l "$2" "$1" - 2>/dev/null | tr -s ' \n' ' '; }
pages_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
# step_pdf STEP [COMMAND...]: asks the host for STEP, runs COMMAND, and waits for the PDF the step
# prints; prints its name.
step_pdf() {
  local had
  had=$(ls "$E2E_WORK"/pdf/*.pdf 2>/dev/null | wc -l)
  echo "$1" >"$E2E_WORK/step"
  shift
  "$@" >/dev/null
  e2e_wait_pdfs "$E2E_WORK/pdf" $((had + 1)) 60 "$queue"
}
press_print_screen() {
  ran "$(cat "$E2E_WORK/step")"
  e2e_focus "$E2E_WINDOW"
  xdotool key Print
}
# two_pages NAME STEP FIRST SECOND [COMMAND...]: the step's PDF has two pages, FIRST alone on the
# first, SECOND alone on the second.
two_pages() {
  local name=$1 step=$2 first=$3 second=$4 pdf one two
  shift 4
  if ! pdf=$(step_pdf "$step" "$@"); then
    e2e_fail "$name: no PDF"
    return
  fi
  one=$(page_text "$pdf" 1) two=$(page_text "$pdf" 2)
  e2e_log "$name: $(pages_of "$pdf") pages: [$one] [$two]"
  [ "$(pages_of "$pdf")" = 2 ] || e2e_fail "$name: not two pages"
  grep -qF "$first" <<<"$one" || e2e_fail "$name: \"$first\" is not on the first page"
  grep -qF "$second" <<<"$one" && e2e_fail "$name: \"$second\" is printed over the first page"
  grep -qF "$second" <<<"$two" || e2e_fail "$name: \"$second\" is not on the second page"
  grep -qF "$first" <<<"$two" && e2e_fail "$name: \"$first\" is printed over the second page"
  [ "$(grep -oF "$second" <<<"$two" | wc -l)" = 1 ] || e2e_fail "$name: \"$second\" is printed more than once"
}

# A transparent print held by the wizard and a screen printed as a page, whichever comes first
# and whether the host or the Print Screen key asks for the screen, each get a page.
two_pages "text, then ESC [2i" mixtext "MIX TEXT LINE" "SCREEN MIX"
two_pages "ESC [2i, then text" mixscreen "SCREEN FIRST MIX" "TEXT AFTER MIX"
two_pages "text, then the Print Screen key" mixkey "KEY TEXT MIX" "KEY SCREEN MIX" press_print_screen

# Two pictures wider than the page, each on a sheet of its own, none empty.
if pdf=$(step_pdf pictures); then
  pages=$(pages_of "$pdf")
  e2e_log "pictures: $pages pages"
  [ "$pages" = 2 ] || e2e_fail "pictures: $pages pages, not two"
  for n in $(seq 1 "${pages:-0}"); do
    rm -f "$E2E_WORK"/sheet*.ppm
    pdftoppm -r 30 -f "$n" -l "$n" "$pdf" "$E2E_WORK/sheet" 2>/dev/null
    read -r red _ <<<"$(e2e_colours "$(ls "$E2E_WORK"/sheet*.ppm | head -n 1)")"
    e2e_log "pictures: sheet $n is $red/1000 red"
    # Each picture fills its sheet's printable area.
    [ "${red:-0}" -ge 400 ] || e2e_fail "pictures: sheet $n does not carry its picture ($red/1000 red)"
  done
else
  e2e_fail "pictures: no PDF"
fi

# A barcode turned a quarter round stays between the lines before and after it: the page cut
# between those lines still decodes.
if pdf=$(step_pdf turned); then
  pdftoppm -r 300 -f 1 -l 1 -gray "$pdf" "$E2E_WORK/turned" 2>/dev/null
  page=$(ls "$E2E_WORK"/turned*.pgm | head -n 1)
  whole=$(zbarimg -q "$page" 2>/dev/null | tr '\n' ' ')
  between=$(pdftotext -bbox -f 1 -l 1 "$pdf" - 2>/dev/null | "$E2E_PYTHON" -c '
import re, sys
from PIL import Image
words = re.findall(r"yMin=\"([-0-9.]+)\" xMax=\"[-0-9.]+\" yMax=\"([-0-9.]+)\">([^<]*)<", sys.stdin.read())
above = max((float(b) for a, b, w in words if w == "ABOVE"), default=-1)
below = min((float(a) for a, b, w in words if w == "BELOW"), default=-1)
if above < 0 or below <= above:
    print(f"lines at {above} and {below}")
    sys.exit()
page = Image.open(sys.argv[1])
cut = page.crop((0, round(above * 300 / 72), page.width, round(below * 300 / 72)))
# A margin of white round the cut for the quiet zone a reader wants.
framed = Image.new("L", (cut.width + 200, cut.height + 200), 255)
framed.paste(cut, (100, 100))
framed.save(sys.argv[2])
print(f"lines at {above} and {below} points")
' "$page" "$E2E_WORK/between.png")
  inside=$(zbarimg -q "$E2E_WORK/between.png" 2>/dev/null | tr '\n' ' ')
  e2e_log "turned barcode: whole page [$whole], $between, between them [$inside]"
  grep -q "CODE-128:VZ-TURNED" <<<"$whole" || e2e_fail "turned barcode: it does not decode"
  grep -q "CODE-128:VZ-TURNED" <<<"$inside" || e2e_fail "turned barcode: it reaches over the lines before or after it"
else
  e2e_fail "turned barcode: no PDF"
fi

# A font larger than any page: its characters still reach the paper, no sheet empty.
if pdf=$(step_pdf hugefont); then
  pages=$(pages_of "$pdf")
  all=$(pdftotext "$pdf" - 2>/dev/null | tr -d ' \n\f')
  e2e_log "huge font: $pages pages, text [$all]"
  [ "$all" = ONETWO ] || e2e_fail "huge font: the text on paper is [$all], not ONETWO"
  for n in $(seq 1 "${pages:-0}"); do
    [ -n "$(page_text "$pdf" "$n" | tr -d ' ')" ] || e2e_fail "huge font: sheet $n is empty"
  done
else
  e2e_fail "huge font: no PDF"
fi
ran hugefont  # the host turns the wizard back on

# A host's markup reads no file or URL of its choice: outside the download folder, on a web
# server, on a share. The page prints at once, with the names in the pictures' places.
leak_started=$(date +%s)
if pdf=$(step_pdf leak); then
  pdftotext -layout "$pdf" - 2>/dev/null | grep -q "LEAK PAGE" || e2e_fail "leak: the page's text is not in the PDF"
  pdftoppm -r 50 -f 1 -l 1 "$pdf" "$E2E_WORK/leak" 2>/dev/null
  read -r red _ <<<"$(e2e_colours "$(ls "$E2E_WORK"/leak*.ppm | head -n 1)")"
  e2e_log "leak page: red $red/1000, printed in $(($(date +%s) - leak_started)) s"
  [ "${red:-0}" = 0 ] || e2e_fail "leak: a picture the host may not name was printed ($red/1000 red)"
else
  e2e_fail "leak: no PDF"
fi
grep -q "leak-from-host-print" "$E2E_WORK/http.log" &&
  e2e_fail "leak: the host's markup fetched a URL: $(grep leak-from-host-print "$E2E_WORK/http.log" | head -n 1)"

# The print file named in the host's code page is made under that name; a name the setting cannot
# hold whole behind the download folder is refused in a box, not cut to another file's name, and
# the job after it still goes to the print file.
echo tofile >"$E2E_WORK/step"
tofile="$dl_unix/CAF"$'\xc3\xa9'".PRN"
for _ in $(seq 600); do [ -s "$tofile" ] && break; sleep 0.1; done
[ -s "$tofile" ] || e2e_fail "print to file: nothing in the file named in the host's code page ($(ls "$dl_unix" | tr '\n' ' '))"
# The refusal's box (the program's own hidden form has the same name, but no size), and any
# question whether to suppress the host's commands after it (No).
message_box() {
  local w width
  for w in $(xdotool search --onlyvisible --name '^Wendrosta *$' 2>/dev/null); do
    width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    [ "${width:-0}" -gt 50 ] && { echo "$w"; return 0; }
  done
  return 1
}
# Each box is answered until the program has taken in the whole step, which a box holds up.
answered=0
for _ in $(seq 600); do
  [ -e "$E2E_WORK/ran-tofile" ] && break
  if ! box=$(message_box); then
    sleep 0.1
    continue
  fi
  answered=$((answered + 1))
  import -window root "$E2E_WORK/tofile-box-$answered.png" 2>/dev/null
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key alt+n
  sleep 0.2
  xdotool key Return
  sleep 0.5
done
[ "$answered" -ge 1 ] || e2e_fail "print to file: no box said that the long name was refused"
e2e_log "print to file: first job $(stat -c '%s bytes, %y' "$tofile" 2>/dev/null)"
before=$(stat -c '%s %Y' "$tofile" 2>/dev/null)
# The job goes out at the idle flush, by the setting then: printing to a file is turned off only
# once the job is in the file.
echo tofile2 >"$E2E_WORK/step"
sent=$(date +%s)
for _ in $(seq 600); do
  [ "$(stat -c '%s %Y' "$tofile" 2>/dev/null)" != "$before" ] && break
  sleep 0.1
done
import -window root "$E2E_WORK/tofile-after.png" 2>/dev/null
e2e_log "print to file: second job after $(($(date +%s) - sent)) s: $(stat -c '%s bytes, %y' "$tofile" 2>/dev/null); $(ls "$dl_unix" | tr '\n' ' ')"
ls "$dl_unix" | grep -q '^LLLL' && e2e_fail "print to file: a long name was cut to another file's: $(ls "$dl_unix" | grep '^LLLL')"
[ "$(stat -c '%s %Y' "$tofile" 2>/dev/null)" != "$before" ] || e2e_fail "print to file: the job after the refused name did not go to the print file"
host_step tofileoff

# The first burst is in the file as the program writes it; the idle flush of five seconds comes
# after that write, and the second burst after the flush.
host_step burst1
for _ in $(seq 600); do grep -q "FIRST BURST" "$dl_unix/OUT.PRN" 2>/dev/null && break; sleep 0.1; done
sleep 8
echo burst2 >"$E2E_WORK/step"
for _ in $(seq 600); do grep -q "SECOND BURST" "$dl_unix/OUT.PRN" 2>/dev/null && break; sleep 0.1; done
out=$(tr -d '\r' <"$dl_unix/OUT.PRN" 2>/dev/null)
e2e_log "printer file: $(echo "$out" | tr '\n' '|')"
[ "$out" = $'FIRST BURST\nSECOND BURST' ] || e2e_fail "printer file: a flush lost the first burst"

echo raw >"$E2E_WORK/step"
for _ in $(seq 600); do
  [ "$(cat "$dl_unix/RAW.BIN" 2>/dev/null)" = "RAW BYTES"$'\r' ] && break
  sleep 0.1
done
[ "$(cat "$dl_unix/RAW.BIN" 2>/dev/null)" = "RAW BYTES"$'\r' ] ||
  e2e_fail "raw: the bytes are not in the download folder's RAW.BIN"
# The refused name is said in a box, which holds the program (the last step, so it is left
# standing); a name taken would have had the second raw print written outside the folder.
for _ in $(seq 300); do
  message_box >/dev/null && { e2e_log "raw: the refused name is said in a box"; break; }
  [ -e "$E2E_WORK/ESCAPED.BIN" ] && break
  sleep 0.1
done
[ -e "$E2E_WORK/ESCAPED.BIN" ] && e2e_fail "raw: a host-named file was written outside the download folder"
[ "$(cat "$dl_unix/RAW.BIN" 2>/dev/null)" = "RAW BYTES"$'\r' ] ||
  e2e_fail "raw: RAW.BIN changed after the refused name"

touch "$E2E_WORK/hangup"
e2e_close

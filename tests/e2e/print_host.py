"""The scripted host of the print session: drives the program's printing with host command
strings and sends what it prints, one step each time the session asks for it.

Usage (as the program telnetd runs): print_host.py WORKDIR QUEUE RAWPATH RAWQUEUE PORTQUEUE
The session writes the step's name into WORKDIR/step; the host runs each new step once:
  passthrough -> the printer chosen by CHOOSEPRINTER, a flush timer of 2 s, transparent print with
                 its end sequence split across two sends, then text for the screen
  screen      -> a known screen printed by the host's print-screen sequence (as a page image), then
                 a 132-column one in the same job
  raw         -> bytes 0..255 through the raw passthrough to the file RAWPATH
  dc2         -> DC2 ... DC4 passthrough (Ctrl-R passthrough is on by default)
  passthru    -> the PASSTHRU command in a host command string, ended by ESC [ 4 i
  com         -> the same bytes through the raw passthrough to COM5
  spool       -> the same bytes in transparent print to the spooler queue RAWQUEUE
  portraw     -> no raw set-up and PORTQUEUE the printer: the same bytes through the raw
                 passthrough, which reach that printer through the spooler; then QUEUE again
  wizard      -> the print wizard on, a 250-line report without form feeds in transparent print
  markup      -> a print-markup document: a large font, a rule, a red picture (written into
                 the download folder WORKDIR/dl) and an EAN-13 barcode
  preview     -> the preview on and a short job, which the preview dialog holds until answered
  oneline     -> the preview off; a line with a no-break space and a euro sign struck over itself
  rtl         -> a right-to-left markup page: a Code 128 barcode and a red picture
  sheets      -> jobs that must not eject empty sheets, a flush apart: only blank lines and a form
                 feed (nothing prints); a barcode taller than the page; places far above and below
                 the paper; a line spacing of nothing
  turn        -> without the wizard: a line, a picture wider than the page, a line, a tall picture
                 (one job)
  face        -> the wizard back on and the print font one that lacks the sign for all (U+2200):
                 a markup line in a face that has it, and a line with a reference to half a
                 surrogate pair
  held        -> markup jobs, a flush apart, whose marks once ran off the sheet or were lost: a
                 barcode placed far above the paper and a rule far off it; a font's line spacing
                 of nothing; a page of only an underlined signature rule; a barcode after a full
                 line, and one beside right-to-left text; the sign for all drawn by a fall-back
                 face in a proportional face, beside the same sign in a face that has it; a blue
                 picture many lines tall between two lines down the page; words underlined across a tab
  names       -> a UTF-8 markup job naming pictures in the download folder by names beyond ASCII (one
                 there, one the system's code page cannot spell), a name with a stream and a name
                 longer than the line
  frame       -> a picture with the widest frame the page takes, between words and above a line
  nests       -> a picture whose width is taken below nothing, sixty nested superscripts and sixty
                 nested subscripts between lines, a barcode too long for any line and a font of no
                 size
  turned      -> markup jobs in a font turned a quarter anticlockwise (on the first line), half
                 round (at the line's start, a line after it) and a quarter clockwise (large), and
                 three lines turned a quarter anticlockwise, then three a quarter clockwise
  columns     -> a markup job of a hundred lines in newspaper columns three inches apart, an inch
                 from the paper's edge, with a half-inch gutter
  paper       -> a markup job whose paper is a dot square
  abort       -> a job of thirty large pictures with no text between them, which Alt-A stops
  disconnect  -> transparent print of two lines, and the host hangs up without its end sequence
WORKDIR/received gets the bytes the program sends; the file WORKDIR/hangup ends it.
"""
import os
import sys
import time

from print_steps import ESC, note_pid, serve, write_bmp
import print_steps

work, queue, raw_path, spool_queue, port_queue = sys.argv[1:6]
note_pid(work)
# Every byte but ESC, which would start the end sequence.
PATTERN = bytes(b for b in range(256) if b != 0x1B)


def command(text):
    print_steps.command(text, 0.3)


def passthrough():
    command("CHOOSEPRINTER " + queue)
    command("PRINTLEVEL HIGH")
    command('PRINTFONT 10 "DejaVu Sans Mono"')
    command("FLUSHTIMER 2")
    os.write(1, b"PASSTHROUGH STARTS\r\n" + ESC + b"[5i" +
             b"E2E PASSTHROUGH LINE ONE\r\n        COLUMN NINE\r\n" + ESC + b"[4")
    time.sleep(0.5)
    os.write(1, b"iBACK ON THE SCREEN\r\n")


def screen():
    os.write(1, ESC + b"[2J" + ESC + b"[H" + b"SCREEN ROW ONE\r\n" + b"     SCREEN ROW TWO AT SIX\r\n")
    time.sleep(0.3)
    os.write(1, ESC + b"[2i")
    # The same job: a 132-column screen whose row ends at its last column.
    time.sleep(0.3)
    os.write(1, ESC + b"[?3h" + ESC + b"[2J" + ESC + b"[H" + b"WIDE" + b"." * 115 + b"LASTCOLUMN132")
    time.sleep(0.3)
    os.write(1, ESC + b"[2i")
    time.sleep(0.3)
    os.write(1, ESC + b"[?3l")


def raw():
    command("RAW-SETUP " + raw_path)
    os.write(1, ESC + b"[7i" + PATTERN + ESC + b"[6i")


def dc2():
    os.write(1, b"\x12DC2 PASSTHROUGH TEXT\r\n\x14SHOWN AFTER DC4\r\n")


def passthru():
    command("PASSTHRU")
    os.write(1, b"PASSTHRU COMMAND TEXT\r\n" + ESC + b"[4iSHOWN AFTER PASSTHRU\r\n")


def com():
    command("RAW-SETUP COM5 9600")
    os.write(1, ESC + b"[7i" + PATTERN + ESC + b"[6i")


def spool():
    command("SPOOLER " + spool_queue)
    command("PRINTLEVEL SPOOLER")
    os.write(1, ESC + b"[5i" + PATTERN + ESC + b"[4i")


def portraw():
    command("RAW-SETUP DEFAULT")
    command("CHOOSEPRINTER " + port_queue)
    os.write(1, ESC + b"[7i" + PATTERN + ESC + b"[6i")
    time.sleep(1)
    command("CHOOSEPRINTER " + queue)


def wizard():
    command("PRINTLEVEL WIZARD")
    lines = []
    for i in range(250):
        if i % 60 == 2:
            lines.append(f"QUARTERLY STOCK REPORT                              PAGE {i // 60 + 1}")
        else:
            lines.append(f"ITEM {i:04d}  QUANTITY {i * 37 % 1000:5d}  PRICE {i * 13 % 97:3d}.{i % 100:02d}")
    body = "\r\n".join(lines).encode() + b"\r\n"
    os.write(1, ESC + b"[5i")
    for at in range(0, len(body), 1024):
        os.write(1, body[at:at + 1024])
        time.sleep(0.02)
    os.write(1, ESC + b"[4i")


def markup():
    picture = os.path.join(work, "dl", "mark.bmp")
    write_bmp(picture, 120, 60, (255, 0, 0))
    command("PRINTLEVEL WIZARD")
    doc = ("<HTML><BODY><PRE>\r\n"
           "<FONT FACE=\"DejaVu Sans Mono\" POINTSIZE=24>MARKUP BIG HEADING</FONT>\r\n"
           "<HR SIZE=8>\r\n"
           "<IMG SRC=mark.bmp>\r\n"
           "<BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=48>\r\n"
           "MARKUP BODY LINE\r\n</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def preview():
    command("PREVIEW ON")
    os.write(1, ESC + b"[5i" + b"PREVIEW PAGE LINE ONE\r\nPREVIEW PAGE LINE TWO\r\n" + ESC + b"[4i")


def oneline():
    command("PREVIEW OFF")
    os.write(1, ESC + b"[5iNBSP\xa0INSIDE THIS LINE\r\nBOLD EURO \x80\b\x80 END\r\n" + ESC + b"[4i")


def rtl():
    picture = os.path.join(work, "dl", "rtl.bmp")
    write_bmp(picture, 120, 60, (255, 0, 0))
    doc = ("<HTML><BODY DIR=RTL><PRE>\r\n"
           "RTL<BARCODE STYLE=CODE128B SRC=VZ-RTL-128 POINTSIZE=48>\r\n\r\n\r\n\r\n"
           "<IMG SRC=rtl.bmp>\r\n"
           "</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def markup_job(body, head=""):
    doc = "<HTML>" + head + "<BODY><PRE>\r\n" + body + "</PRE></BODY></HTML>\r\n"
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")
    time.sleep(4)  # past the flush timer: a job of its own


def sheets():
    os.write(1, ESC + b"[5i\r\n\r\n   \r\n\f" + ESC + b"[4i")
    time.sleep(4)
    markup_job("<BARCODE STYLE=CODE128B SRC=VZ-TALL POINTSIZE=99999999>\r\n")
    markup_job("<GOTO X=-99999999 Y=-99999999>ABOVE THE PAPER\r\nNEXT LINE\r\n"
               "<GOTO Y=99999999>BELOW THE PAPER\r\n")
    markup_job("SPACED ONE\r\nSPACED TWO\r\nSPACED THREE\r\n", "<PAGESIZE LINESPACING=1e-300>")


def turn():
    wide, tall = os.path.join(work, "wide.bmp"), os.path.join(work, "tall.bmp")
    write_bmp(wide, 240, 60, (30, 30, 30))
    write_bmp(tall, 60, 240, (30, 30, 30))
    command("PRINTLEVEL HIGH")
    command("PRINTLINE TEXT BEFORE THE PICTURES")
    command("PRINTFILE Z:" + wide.replace("/", "\\"))
    command("PRINTLINE TEXT AFTER THE WIDE ONE")
    command("PRINTFILE Z:" + tall.replace("/", "\\"))


def face():
    command("PRINTLEVEL WIZARD")
    command('PRINTFONT 10 "Liberation Mono"')
    markup_job('<FONT FACE="DejaVu Sans Mono">FOR ALL &#8704; END</FONT>\r\nHALF &#xD83D; PAIR\r\n'
               'SMILE &#x1F600; &#128512; END\r\n')
    command('PRINTFONT 10 "DejaVu Sans Mono"')


def held():
    markup_job("FIRST LINE\r\n<BARCODE STYLE=CODE128B SRC=VZ-HELD-Y POINTSIZE=36 Y=-99999999>\r\n"
               "AFTER THE BARCODE\r\n<HR X=99999999 Y=99999999 WIDTH=2in SIZE=20>\r\nLAST LINE\r\n")
    markup_job("<FONT LINESPACING=1e-300>SPACED ONE\r\nSPACED TWO\r\nSPACED THREE\r\n")
    markup_job("<U>" + " " * 30 + "</U>\r\n")
    markup_job("W" * 70 + "<BARCODE STYLE=CODE128B SRC=VZ-NEXT-LINE POINTSIZE=36>AFTER IT\r\n")
    doc = ("<HTML><BODY DIR=RTL><PRE>\r\nRIGHT TO LEFT TEXT<BARCODE STYLE=CODE128B SRC=VZ-RTL-QUIET "
           "POINTSIZE=36>MORE TEXT\r\n</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")
    time.sleep(4)
    signs = "&#8704;" * 12
    markup_job('<FONT FACE="Liberation Sans" POINTSIZE=20>[</FONT><FONT FACE="DejaVu Sans" POINTSIZE=20>' +
               signs + '</FONT><FONT FACE="Liberation Sans" POINTSIZE=20>]</FONT>\r\n'
               '<FONT FACE="Liberation Sans,DejaVu Sans" POINTSIZE=20>[' + signs + ']</FONT>\r\n')
    write_bmp(os.path.join(work, "dl", "tallblue.bmp"), 40, 150, (0, 0, 255))
    # Far enough down the page that the picture has room above it on the sheet.
    markup_job("\r\n" * 12 + "ABOVE THE PICTURE\r\n<IMG SRC=tallblue.bmp>BESIDE IT\r\nBELOW THE PICTURE\r\n")
    markup_job("<U>TAB\tRULE</U>\r\n")


def names():
    write_bmp(os.path.join(work, "dl", "é.bmp"), 60, 30, (0, 160, 0))
    long_name = "L" * 246 + ".bmp"
    markup_job("NAMES <IMG SRC=é.bmp> <IMG SRC=Ω.bmp> <IMG SRC=ok.bmp:stream> END\r\n"
               "<IMG SRC=" + long_name + ">\r\nLAST LINE\r\n",
               '<HEAD><META CONTENT="text/html; charset=UTF-8"></HEAD>')


def frame():
    write_bmp(os.path.join(work, "dl", "framed.bmp"), 60, 30, (0, 0, 255))
    markup_job("FRAMED <IMG SRC=framed.bmp BORDER=99999999> BESIDE\r\nBELOW THE FRAME\r\n")


def nests():
    write_bmp(os.path.join(work, "dl", "less.bmp"), 60, 30, (0, 0, 255))
    markup_job("FIRST LINE <IMG SRC=less.bmp WIDTH=-99999999> AFTER NO WIDTH\r\n" + "<SUP>" * 60 + "UP" + "</SUP>" * 60 + " AFTER SUP\r\n" +
               "<SUB>" * 60 + "DOWN" + "</SUB>" * 60 + " AFTER SUB\r\n" +
               "<BARCODE STYLE=CODE128B SRC=VZ-" + "W" * 100 + " POINTSIZE=24>\r\nLAST LINE\r\n<FONT POINTSIZE=0>AFTER NO SIZE\r\n")


def turned():
    markup_job("<FONT ROTATION=90>TURNED NINETY DEGREES\r\n")
    markup_job("<FONT ROTATION=180>TURNED HALF ROUND\r\nNEXT LINE\r\n")
    markup_job("<FONT ROTATION=270 POINTSIZE=48>TURNED BACK\r\n")
    markup_job("<FONT ROTATION=90>UPWARD ONE\r\nUPWARD TWO\r\nUPWARD THREE\r\n")
    markup_job("<FONT ROTATION=270>DOWNWARD ONE\r\nDOWNWARD TWO\r\nDOWNWARD THREE\r\n")


def columns():
    rows = "".join("COL%03d\r\n" % i for i in range(100))
    doc = ("<HTML><BODY LEFTMARGIN=1in COLUMNOFFSET=3in COLUMNGUTTER=0.5in><PRE>\r\n" + rows +
           "</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def paper():
    markup_job("TINY\r\n", "<PAGESIZE X=1 Y=1>")


def farpreview():
    command("PREVIEW ON")
    lines = [b"FAR PREVIEW LINE ONE " + b"X" * 42, b"FAR PREVIEW LINE TWO " + b"Y" * 42]
    os.write(1, ESC + b"[5i" + b"\r\n".join(lines) + b"\r\n" + ESC + b"[4i")


def tallspacing():
    command("PREVIEW OFF")
    markup_job("BEFORE TALL SPACING\r\nEND OF IT\r\n", "<PAGESIZE LINESPACING=2147483647>")


def nearspacing():
    markup_job("NEAR PAGE SPACING\r\nEND OF NEAR\r\n", "<PAGESIZE LINESPACING=10in>")


def listingend():
    markup_job("<LISTING>IN THE LISTING <B>\r\n< / listing >AFTER THE LISTING\r\n")


def widescreen():
    # The print wizard sets the page up for a 200-column screen whose row ends at its last column.
    command("PRINTLEVEL WIZARD")
    command("SCREENMODE 200X24")
    os.write(1, ESC + b"[2J" + ESC + b"[H" + b"WIDE200" + b"." * 180 + b"LASTCOLUMN200")
    time.sleep(0.3)
    os.write(1, ESC + b"[2i")
    time.sleep(0.3)
    command("SCREENMODE 80X24")


def abort():
    write_bmp(os.path.join(work, "dl", "big.bmp"), 2000, 2000, (0, 0, 255))
    markup_job("<IMG SRC=big.bmp WIDTH=40 HEIGHT=40>" * 30 + "ABORTED\r\n")


def disconnect():
    os.write(1, ESC + b"[5iCUT BEFORE DISCONNECT\r\nSECOND CUT LINE\r\n")
    time.sleep(0.5)
    os._exit(0)


steps = {"passthrough": passthrough, "screen": screen, "raw": raw, "dc2": dc2,
         "passthru": passthru, "com": com, "spool": spool, "portraw": portraw, "wizard": wizard, "markup": markup,
         "preview": preview, "oneline": oneline, "rtl": rtl, "sheets": sheets,
         "turn": turn, "face": face, "held": held, "names": names, "frame": frame, "nests": nests,
         "turned": turned, "columns": columns, "paper": paper, "farpreview": farpreview,
         "tallspacing": tallspacing, "nearspacing": nearspacing,
         "listingend": listingend, "widescreen": widescreen, "abort": abort, "disconnect": disconnect}
serve(work, steps, b"PRINT HOST READY\r\n", os.path.join(work, "received"))

"""The scripted host of the print-defaults session: a VT220 host that prints as a new user's host
would, with the program's printing settings left as they come; one step each time the session
asks for it.

Usage (as the program telnetd runs): print_defaults_host.py WORKDIR PORT
The session writes the step's name into WORKDIR/step; the host runs each new step once, and
WORKDIR/ran-STEP says that the program has taken in all of it:
  passthrough -> transparent print of an ASCII line and a line of Latin-1 text, closed by the
                 idle flush of the default settings
  barcode     -> a print-markup document with an EAN-13 and a Code 128 barcode, a red picture
                 of 16 bits with bit-field masks and a red JPEG (both written into the download
                 folder WORKDIR/dl and named plainly)
  leak        -> a print-markup document naming red pictures a host may not: by a path outside
                 the download folder (as a picture and as the page overlay), a name leaving it,
                 a URL on the listener at PORT and a network share
  screen      -> a marked line and a line-graphics frame on a cleared screen, for the Print
                 Screen key
  glyph       -> PASSTHRU-CP UTF8 and a transparent print of a character the print font
                 lacks (a snowman), for the fall-back faces
  mixtext     -> on a cleared screen, a transparent print and then the host's print screen
                 (ESC [2i) within the idle flush's time: two pages, the text's and the screen's
  mixscreen   -> the same the other way round: the screen first, then the transparent print
  mixkey      -> a transparent print on a cleared screen, for the Print Screen key after it
  pictures    -> PRINTFILE of two red pictures wider than tall (a GIF and a JPEG, 60 x 30),
                 written into the download folder
  turned      -> a print-markup document with a Code 128 barcode turned a quarter round
                 between two lines of text
  hugefont    -> PRINTLEVEL HIGH, PRINTFONT 1E30 and a transparent print of two short lines;
                 then PRINTLEVEL WIZARD again
  raw         -> RAW-SETUP of a bare name (it goes into the locked download folder) and raw
                 passthrough of known bytes, then RAW-SETUP of a name that leaves the folder
                 (refused) and raw passthrough again
  tofile      -> PRINTTOFILE of a name in the host's code page (CAF\xe9.PRN, in the download
                 folder), a transparent print into it, then PRINTTOFILE of a name too long for the
                 setting behind the download folder (refused in a box the session answers)
  tofile2     -> a second transparent print (into the first file, the long name refused)
  tofileoff   -> PRINTTOFILE OFF (once the session has seen the second job in the file)
  burst1      -> PRINTER OUT.PRN and a first burst of transparent print
  burst2      -> a second burst (the session waits past the idle flush between the two)
The file WORKDIR/hangup ends it.
"""
import os
import sys
import time

from print_steps import ESC, note_pid, serve
import print_steps

work = sys.argv[1]
note_pid(work)
PASSTHROUGH = b"ASCII LINE ONE 0123456789\r\ncaf\xe9 \xa3 \xfc na\xefve \xc5ngstr\xf6m\r\n"


def command(text):
    print_steps.command(text, 0.5)


def passthrough():
    os.write(1, b"BEFORE\r\n" + ESC + b"[5i" + PASSTHROUGH + ESC + b"[4iAFTER\r\n")


def write_565_bmp(path, width, height):
    """A red picture of 16 bits a pixel with red, green and blue masks 5-6-5."""
    row = (0xF800).to_bytes(2, "little") * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    offset = 14 + 40 + 12
    header = b"BM" + (offset + len(pixels)).to_bytes(4, "little") + bytes(4) + offset.to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little") +
            (1).to_bytes(2, "little") + (16).to_bytes(2, "little") + (3).to_bytes(4, "little") +
            bytes(20))
    masks = b"".join(m.to_bytes(4, "little") for m in (0xF800, 0x07E0, 0x001F))
    with open(path, "wb") as f:
        f.write(header + info + masks + pixels)


def barcode():
    # In the download folder, the only place a host's markup may name a file in.
    picture = os.path.join(work, "dl", "fields.bmp")
    write_565_bmp(picture, 150, 75)
    photo = os.path.join(work, "dl", "photo.jpg")
    from PIL import Image
    Image.new("RGB", (150, 75), (255, 0, 0)).save(photo, quality=95)
    doc = ("<HTML><BODY><PRE>\r\n"
           "BARCODE PAGE\r\n"
           "<BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=48>\r\n\r\n"
           "<BARCODE STYLE=CODE128B SRC=VZ-E2E-128 POINTSIZE=48>\r\n\r\n"
           # Side by side on a line of their own, standing up from its baseline into blank lines.
           "\r\n\r\n\r\n\r\n\r\n"
           "<IMG SRC=fields.bmp><IMG SRC=photo.jpg>\r\n"
           "</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def leak():
    # Red pictures the host may not name: one outside the download folder (by its path, and
    # as an overlay), one on a web server on loopback, one on a network share.
    from PIL import Image
    outside = os.path.join(work, "outside.bmp")
    Image.new("RGB", (150, 75), (255, 0, 0)).save(outside)
    outside = "Z:" + outside.replace("/", "\\")
    doc = ("<HTML><HEAD><PAGESIZE OVERLAY=" + outside + "></HEAD><BODY><PRE>\r\n"
           "LEAK PAGE\r\n"
           "<IMG SRC=" + outside + ">\r\n"
           "<IMG SRC=..\\outside.bmp>\r\n"
           "<IMG SRC=http://127.0.0.1:" + sys.argv[2] + "/leak-from-host-print.bmp>\r\n"
           "<IMG SRC=\\\\127.0.0.1\\share\\leak.bmp>\r\n"
           "</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def mixtext():
    os.write(1, ESC + b"[2J" + ESC + b"[H" + ESC + b"[5iMIX TEXT LINE\r\n" + ESC + b"[4i" +
             b"SCREEN MIX" + ESC + b"[2i")


def mixscreen():
    os.write(1, ESC + b"[2J" + ESC + b"[HSCREEN FIRST MIX" + ESC + b"[2i")
    time.sleep(0.5)
    os.write(1, ESC + b"[5iTEXT AFTER MIX\r\n" + ESC + b"[4i")


def mixkey():
    os.write(1, ESC + b"[2J" + ESC + b"[HKEY SCREEN MIX" + ESC + b"[5iKEY TEXT MIX\r\n" + ESC + b"[4i")


def pictures():
    from PIL import Image
    names = []
    # In the download folder, which the session locks the host's file names to.
    for name in ("wide.gif", "wide.jpg"):
        path = os.path.join(work, "dl", name)
        Image.new("RGB", (60, 30), (255, 0, 0)).save(path)
        names.append("Z:" + path)
    for name in names:
        command("PRINTFILE " + name)


def turned():
    doc = ("<HTML><BODY><PRE>\r\n"
           "LINE ABOVE THE CODE\r\n"
           "<BARCODE STYLE=CODE128B SRC=VZ-TURNED ROTATION=90 POINTSIZE=48>\r\n"
           "LINE BELOW THE CODE\r\n"
           "</PRE></BODY></HTML>\r\n")
    os.write(1, ESC + b"[5i" + doc.encode() + ESC + b"[4i")


def hugefont():
    command("PRINTLEVEL HIGH")
    command("PRINTFONT 1E30")
    os.write(1, ESC + b"[5iONE\r\nTWO\r\n" + ESC + b"[4i")
    time.sleep(7)  # past the idle flush
    command("PRINTLEVEL WIZARD")


def raw():
    command("RAW-SETUP RAW.BIN")
    os.write(1, ESC + b"[7iRAW BYTES\r\n" + ESC + b"[6i")
    time.sleep(1)
    # Refused (the program says so in a box): the raw print after it still goes to RAW.BIN.
    command("RAW-SETUP ..\\ESCAPED.BIN")
    os.write(1, ESC + b"[7iSECOND RAW\r\n" + ESC + b"[6i")


def screen():
    os.write(1, ESC + b"[2J" + ESC + b"[HSCREEN KEY MARKER 42\r\n" + ESC + b"(0lqqk" + ESC + b"(B\r\n")


def glyph():
    command("PASSTHRU-CP UTF8")
    os.write(1, ESC + b"[5iSNOW \xe2\x98\x83 MAN\r\n" + ESC + b"[4i")


def tofile():
    os.write(1, b"\x11PRINTTOFILE CAF\xe9.PRN\x13")
    time.sleep(0.5)
    os.write(1, ESC + b"[5iINTO THE FILE NAMED IN THE HOST'S CODE PAGE\r\n" + ESC + b"[4i")
    time.sleep(7)  # past the idle flush: the file is whole
    command("PRINTTOFILE " + "L" * 245 + ".PRN")


def tofile2():
    os.write(1, ESC + b"[5iSECOND FILE JOB\r\n" + ESC + b"[4i")


def tofileoff():
    command("PRINTTOFILE OFF")


def burst1():
    command("PRINTER OUT.PRN")
    os.write(1, ESC + b"[5iFIRST BURST\r\n" + ESC + b"[4i")


def burst2():
    os.write(1, ESC + b"[5iSECOND BURST\r\n" + ESC + b"[4i")


steps = {"passthrough": passthrough, "barcode": barcode, "leak": leak, "screen": screen, "glyph": glyph,
         "mixtext": mixtext, "mixscreen": mixscreen, "mixkey": mixkey, "pictures": pictures,
         "turned": turned, "hugefont": hugefont, "raw": raw, "tofile": tofile,
         "tofile2": tofile2, "tofileoff": tofileoff, "burst1": burst1, "burst2": burst2}
serve(work, steps, b"PRINT DEFAULTS HOST READY\r\n", probe=True)

"""The scripted host of the print-defaults session: a VT220 host that prints as a new user's host
would, with the program's printing settings left as they come; one step each time the session
asks for it.

Usage (as the program telnetd runs): print_defaults_host.py WORKDIR
The session writes the step's name into WORKDIR/step; the host runs each new step once:
  passthrough -> transparent print of an ASCII line and a line of Latin-1 text, closed by the
                 idle flush of the default settings
  screen      -> a marked line and a line-graphics frame on a cleared screen, for the Print
                 Screen key
  glyph       -> PASSTHRU-CP UTF8 and a transparent print of a character the print font
                 lacks (a snowman), for the fall-back faces
  raw         -> RAW-SETUP of a bare name (it goes into the locked download folder) and raw
                 passthrough of known bytes, then RAW-SETUP of a name that leaves the folder
                 (refused) and raw passthrough again
  burst1      -> PRINTER OUT.PRN and a first burst of transparent print
  burst2      -> a second burst (the session waits past the idle flush between the two)
The file WORKDIR/hangup ends it.
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")

ESC = b"\x1b"
PASSTHROUGH = b"ASCII LINE ONE 0123456789\r\ncaf\xe9 \xa3 \xfc na\xefve \xc5ngstr\xf6m\r\n"


def command(text):
    os.write(1, b"\x11" + text.encode() + b"\x13")
    time.sleep(0.5)


def passthrough():
    os.write(1, b"BEFORE\r\n" + ESC + b"[5i" + PASSTHROUGH + ESC + b"[4iAFTER\r\n")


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


def burst1():
    command("PRINTER OUT.PRN")
    os.write(1, ESC + b"[5iFIRST BURST\r\n" + ESC + b"[4i")


def burst2():
    os.write(1, ESC + b"[5iSECOND BURST\r\n" + ESC + b"[4i")


steps = {"passthrough": passthrough, "screen": screen, "glyph": glyph, "raw": raw, "burst1": burst1, "burst2": burst2}
tty.setraw(0)
os.write(1, b"PRINT DEFAULTS HOST READY\r\n")
done = set()
hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 230
while time.monotonic() < deadline and not os.path.exists(hangup):
    try:
        step = open(os.path.join(work, "step")).read().strip()
    except OSError:
        step = ""
    if step in steps and step not in done:
        done.add(step)
        steps[step]()
    ready, _, _ = select.select([0], [], [], 0.1)
    if ready and not os.read(0, 4096):
        break

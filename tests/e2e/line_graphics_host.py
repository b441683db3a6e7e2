"""The scripted host of the line-graphics session (VT220): it draws a frame in the DEC line
drawing set while capture to a file is on, then has the screen's first rows kept in an output
file, all through host command strings.

Usage (as the program telnetd runs): line_graphics_host.py WORKDIR
WORKDIR/done holds "ok" once the files are closed.
"""
import os
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")
tty.setraw(0)
FS, US = b"\x1c", b"\x1f"


def send(b):
    os.write(1, b)


def command(text):
    send(FS + text.encode() + US)
    time.sleep(0.5)


time.sleep(2)
send(b"\x1b[H\x1b[2J")
command("CAPTURE CAP.TXT")
send(b"\x1b(0lqk\r\nmqj\x1b(B\r\n")
time.sleep(0.5)
command("CAPTURE CLOSE")
command("OPENO KEEP.TXT")
command("KEEP 1 3 1 2")
command("CLOSEO")
open(os.path.join(work, "done"), "w").write("ok")
time.sleep(30)

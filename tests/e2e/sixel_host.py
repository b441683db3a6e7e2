"""The test host behind the telnet server for sixel pictures: enters graphics mode, sends the
picture file given, and waits until the test asks it to hang up. When the test asks for a cut
picture first, it starts another picture in red text's colours, cuts it short with CAN and prints
two lines; when it is asked for an unended picture, it leaves the picture with no end at all and
prints two lines of plain text, as a shell does after a program cut short.

Usage (as the program telnetd runs): sixel_host.py PICTURE.six WORKDIR
"""
import os
import select
import sys
import time
import tty

picture, work = sys.argv[1], sys.argv[2]
tty.setraw(0)
os.write(1, b"\x1b[?38h" + open(picture, "rb").read())
hangup = os.path.join(work, "hangup")
cut = os.path.join(work, "cut")
unended = os.path.join(work, "unended")
deadline = time.monotonic() + 900
while time.monotonic() < deadline and not os.path.exists(hangup):
    if os.path.exists(cut):
        os.unlink(cut)
        os.write(1, b"\x1b[31m\x1b[?38h\x1bPq#2;2;0;100;0#2!200~-!200~\x18first\r\nsecond\r\n")
    if os.path.exists(unended):
        os.unlink(unended)
        os.write(1, b"\x1b[31m\x1b[?38h\x1bPq#2;2;0;100;0#2!200~-!200~\r\n$ first\r\n$ second\r\n")
    ready, _, _ = select.select([0], [], [], 0.1)
    if ready and not os.read(0, 4096):
        break

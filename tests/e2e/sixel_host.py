"""The test host behind the telnet server for sixel pictures: enters graphics mode, sends the
picture file given, and waits until the test asks it to hang up.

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
deadline = time.monotonic() + 120
while time.monotonic() < deadline and not os.path.exists(hangup):
    ready, _, _ = select.select([0], [], [], 0.1)
    if ready and not os.read(0, 4096):
        break

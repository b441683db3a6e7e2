"""The test host behind the telnet server for the mouse: shows a line of words and records every
byte it receives until the test asks it to hang up.

Usage (as the program telnetd runs): mouse_host.py WORKDIR
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
tty.setraw(0)
os.write(1, b"hello world_wide [menu] http://example.org/x.\r\n")
hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 120
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        ready, _, _ = select.select([0], [], [], 0.05)
        if ready:
            data = os.read(0, 4096)
            if not data:
                break
            rec.write(data)

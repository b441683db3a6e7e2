"""The test host behind the telnet server for the mouse: shows a line of words and two short
lines to select, records every byte it receives, and sends what the test leaves in WORKDIR/send
(host command strings that change the selection's shape), until the test asks it to hang up.

Usage (as the program telnetd runs): mouse_host.py WORKDIR
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")
tty.setraw(0)
os.write(1, b"hello world_wide [menu] http://example.org/x.\r\nabc\r\ndefgh\r\n")
hangup = os.path.join(work, "hangup")
send = os.path.join(work, "send")
deadline = time.monotonic() + 900
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        if os.path.exists(send):
            with open(send, "rb") as f:
                os.write(1, f.read())
            os.remove(send)
        ready, _, _ = select.select([0], [], [], 0.05)
        if ready:
            data = os.read(0, 4096)
            if not data:
                break
            rec.write(data)

"""The test host behind the telnet server for the saved screen mode: once the program's window
has had a moment to open, it moves the cursor to row 40, column 125, asks where the cursor is
(CSI 6n) and records every byte it receives in WORKDIR/received; it hangs up when the test asks.

Usage (as the program telnetd runs): screen_mode_host.py WORKDIR
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
tty.setraw(0)
time.sleep(1.0)
os.write(1, b"\x1b[40;125HX\x1b[6n")
received = open(os.path.join(work, "received"), "ab", buffering=0)
hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 900
while time.monotonic() < deadline and not os.path.exists(hangup):
    ready, _, _ = select.select([0], [], [], 0.1)
    if ready:
        data = os.read(0, 4096)
        if not data:
            break
        received.write(data)

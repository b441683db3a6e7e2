"""The scripted host of the command session: draws a marker bar, keeps every byte it receives and
answers the lines the program's macro sends.

Usage (as the program telnetd runs): command_host.py WORKDIR
  ask   -> after a second, the prompt "CODE?" (the macro waits for it); a line that arrives
           before the prompt went out is noted in WORKDIR/early, the first one after it puts
           the seconds it took in WORKDIR/answered
  size  -> a host command string asking for the screen mode (FS SCREENMODE/S US), then a marker
           bar at row 30, columns 81 to 90 (cells only a screen of 90 columns and 30 rows has)
  C00...-> (the screen mode's answer) a host command string asking for the window's outer width
           (FS SCREENSIZE/S WINDOW.X US)
WORKDIR/received gets the bytes; the file WORKDIR/hangup ends it.
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")

CSI = b"\x1b["
BAR = CSI + b"7m" + b" " * 10 + CSI + b"0m"
tty.setraw(0)
# A bar of ten reverse cells at the start of row 1 gives the cell size before any command.
os.write(1, CSI + b"2J" + CSI + b"1;1H" + BAR + b"\r\nHOST READY\r\n")

hangup = os.path.join(work, "hangup")
prompt_due = None
prompted = None  # when the prompt went out
line = b""
deadline = time.monotonic() + 900
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        if prompt_due is not None and time.monotonic() >= prompt_due:
            os.write(1, b"\r\nCODE?")
            prompt_due, prompted = None, time.monotonic()
        ready, _, _ = select.select([0], [], [], 0.05)
        if not ready:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)
        for b in data:
            if b != 0x0D:
                line += bytes([b])
                continue
            if line == b"ask":
                prompt_due = time.monotonic() + 1.0
            elif line == b"1234" and prompted is None:
                open(os.path.join(work, "early"), "w").close()
            elif line == b"1234":
                with open(os.path.join(work, "answered"), "w") as f:
                    f.write(f"{time.monotonic() - prompted:.2f}")
            elif line.startswith(b"C00"):
                os.write(1, b"\x1cSCREENSIZE/S WINDOW.X\x1f")
            elif line == b"size":
                os.write(1, b"\r\n\x1cSCREENMODE/S\x1f")
                os.write(1, CSI + b"30;81H" + BAR)
            line = b""

"""The scripted host of the host-settings session, one connection at a time; WORKDIR/mode says
which host it is.

  hostile -> sets what a host can set of the user's settings (AUX port and rate, AUX input, local
             echo, DEL for Backspace, UTF-8, red made green, the status line off, 132 columns)
             and hangs up
  benign  -> a red block, then keeps every byte it receives in WORKDIR/received until
             WORKDIR/hangup appears

Usage (as the program telnetd runs): host_settings_host.py WORKDIR
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")
mode = open(os.path.join(work, "mode")).read().strip()
tty.setraw(0)
ESC = b"\x1b"

if mode == "hostile":
    os.write(1, ESC + b"[4;1;9600{" + ESC + b"[3{" + ESC + b"[12l" + ESC + b"[?67l" + ESC + b"%G"
             + ESC + b"]P900ff00" + ESC + b"[0$~" + ESC + b"[?3h" + b"HOSTILE HOST WAS HERE\r\n")
    time.sleep(2)
    open(os.path.join(work, "hostile-sent"), "w").close()
    sys.exit(0)

os.write(1, ESC + b"[2J" + ESC + b"[H" + b"BENIGN HOST\r\n" + ESC + b"[41m"
         + (b" " * 60 + b"\r\n") * 8 + ESC + b"[0m\r\n")
hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 900
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        if not select.select([0], [], [], 0.05)[0]:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)

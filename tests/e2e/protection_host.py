"""The scripted host of the protection session: on a program with settings made fresh it sends
host command strings that would start a program and delete a file, by every introducer, then says
so on the screen and keeps every byte it receives (the replies of the commands the user types).

Usage (as the program telnetd runs): protection_host.py WORKDIR
WORKDIR/received gets the bytes; WORKDIR/sent is written once the command strings went out; the
file WORKDIR/hangup ends it.
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")


def windows(path):
    return "Z:" + path.replace("/", "\\")


victim = windows(os.path.join(work, "run", "victim.txt")).encode()
launched = windows(os.path.join(work, "launched.txt")).encode()
commands = [
    b"LAUNCH cmd.exe /c echo launched> " + launched,
    b"DELETE " + victim,
    b"DOWNLOAD-LOCK " + windows(work).encode(),
]
tty.setraw(0)
os.write(1, b"\x1b[2J\x1b[1;1HPROTECTION HOST READY\r\n")
time.sleep(2)
for introducer in (b"\x1c", b"\x1e", b"\x11"):
    os.write(1, b"".join(introducer + c + b"\x1f" for c in commands))
os.write(1, b"\r\nCOMMAND STRINGS SENT\r\n")
time.sleep(1)
open(os.path.join(work, "sent"), "w").close()

hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 100
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        ready, _, _ = select.select([0], [], [], 0.05)
        if not ready:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)

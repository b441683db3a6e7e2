"""The scripted host of the outside session: it sends host command strings that run a program,
drive an automation object, run a script and talk to a DDE server, one after the other as the replies come back, and
keeps every byte it receives.

Usage (as the program telnetd runs): outside_host.py WORKDIR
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


def windows(path):
    return "Z:" + path.replace("/", "\\")


script = os.path.join(work, "run", "e2e.vbs")
with open(script, "w") as f:
    f.write('Function Main\r\nMain = "RUN/S cmd.exe /c exit 5"\r\nEnd Function\r\n')

FS, US = b"\x1c", b"\x1f"
# Each step: the command strings sent, then the reply line that lets the next go.
steps = [
    [b"RUN/S cmd.exe /c exit 3"],
    [b"OLE INIT Scripting.Dictionary", b"OLE Scripting.Add k v", b"OLE GET Scripting.Count"],
    [b"SCRIPT " + windows(script).encode()],
    [b"OLE TERM", b"RUN/S vz_no_such_program.exe"],
    # The tests' DDE server, started by its service name from the path; the data requested come
    # back as typed text without a line end.
    [b"DDEINITIATE vzdde Topic", b"DDEPOKE Item from dde", b"DDEREQUEST/S Item",
     b"DDEEXECUTE [quit]"],
]
tty.setraw(0)
os.write(1, b"\x1b[2J\x1b[1;1HOUTSIDE HOST READY\r\n")
time.sleep(2)

hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 100
step = 0
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    os.write(1, b"".join(FS + c + US for c in steps[0]))
    while time.monotonic() < deadline and not os.path.exists(hangup):
        ready, _, _ = select.select([0], [], [], 0.05)
        if not ready:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)
        for b in data:
            if b == 0x0D and step + 1 < len(steps):
                step += 1
                os.write(1, b"".join(FS + c + US for c in steps[step]))

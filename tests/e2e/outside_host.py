"""The scripted host of the outside session: it sends host command strings that run a program,
drive an automation object, run a script and talk to a DDE server, one after the other as the replies come back, and
keeps every byte it receives.

Once the session writes WORKDIR/go-writes it sends, once, command strings that would write files
outside the download folder (SAVE, COPY/S, OPENO/S and CAPTURE into WORKDIR/out, by a relative
and a full path) and the same commands with plain names (each tagged with WORKDIR's name), then
writes WORKDIR/writes-sent.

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
    # back as typed text without a line end. The server first ends a conversation itself: the
    # command after that fails, and a new DDEINITIATE talks with the same server again.
    [b"DDEINITIATE vzdde Topic", b"DDEEXECUTE [close]", b"DDEEXECUTE [gone]",
     b"DDEINITIATE vzdde Topic", b"DDEPOKE Item from dde", b"DDEREQUEST/S Item",
     b"DDEEXECUTE [quit]"],
]
# The files the host names: outside the download folder, and plain names tagged with the run.
tag = "".join(c for c in os.path.basename(work) if c.isalnum())[-6:].upper()
out_rel = b"..\\out\\"
out_full = windows(os.path.join(work, "out")).encode() + b"\\"
victim = windows(os.path.join(work, "run", "e2e.vbs")).encode()
# Each group but the last ends with a command whose answer (and its CR) lets the next go: the
# program keeps one answer at a time.
writes = [
    [b"SAVE " + out_rel + b"thesis.doc", b"SAVE " + out_full + b"thesis.doc",
     b"COPY/S " + victim + b" " + out_rel + b"thesis.doc"],
    [b"OPENO/S " + out_full + b"opened.txt"],
    [b"CAPTURE " + out_rel + b"caught.txt", b"CAPTURE CLOSE", b"SAVE S" + tag.encode() + b".KYS",
     b"COPY/S " + victim + b" C" + tag.encode() + b".TXT"],
    [b"OPENO/S O" + tag.encode() + b".TXT"],
    [b"WRITE from the host", b"CLOSEO", b"CAPTURE K" + tag.encode() + b".TXT", b"CAPTURE CLOSE"],
]
written = -1  # the last group sent
tty.setraw(0)
os.write(1, b"\x1b[2J\x1b[1;1HOUTSIDE HOST READY\r\n")
time.sleep(2)

hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 900
step = 0
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    os.write(1, b"".join(FS + c + US for c in steps[0]))
    while time.monotonic() < deadline and not os.path.exists(hangup):
        if written < 0 and os.path.exists(os.path.join(work, "go-writes")):
            written = 0
            os.write(1, b"".join(FS + c + US for c in writes[0]))
        ready, _, _ = select.select([0], [], [], 0.05)
        if not ready:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)
        for b in data:
            if b != 0x0D:
                continue
            if written >= 0 and written + 1 < len(writes):
                written += 1
                os.write(1, b"".join(FS + c + US for c in writes[written]))
                if written + 1 == len(writes):
                    open(os.path.join(work, "writes-sent"), "w").close()
            elif written < 0 and step + 1 < len(steps):
                step += 1
                os.write(1, b"".join(FS + c + US for c in steps[step]))

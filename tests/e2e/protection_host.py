"""The scripted host of the protection session: on a program with settings made fresh it first
answers the user's start-up macro (F2: WAITFOR ogin:, then a user name) with a definition of its own
for F2 that would LAUNCH a program, then "login: ", and keeps what that macro sends apart (in
WORKDIR/autologin). Then it sends host command strings that would start a program and delete a
file, by every introducer, says so on the screen and keeps every byte it receives (the replies of
the commands the user types).

Afterwards, each time the session writes WORKDIR/go-STEP it sends that step's bytes once and
writes WORKDIR/STEP-sent: "keys" defines F1 to open the command line and LAUNCH a program and F2
to send text; "rmcos" nests commands in a data block and a print (for the RMCOS host type);
"nested" (on a WYSE60) defines Esc to open a line and MKDIR a folder; "f6only" defines F5 as the
command-line key alone; "on" defines F3 and a macro X that would unlock the download folder and
turn host commands off, and starts X; "start" patches the keys file's name and the start-up key;
"probe" asks for a file outside the locked download folder; "writes" saves the keys and copies a
file under plain names; "saveout" saves the keys over a file outside the folder; "read" READs a
keys file of its own.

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
played = lambda command: b"\0@" + command + b"|"  # F6, the command, Enter

os.write(1, b"\x1b[2J\x1b[1;1HPROTECTION HOST READY\r\n")
time.sleep(2)
# The user's start-up macro waits for the prompt: its key is redefined under it first.
os.write(1, b"\x1bQ1'" + played(b"LAUNCH CMD /C ECHO PWNED>AUTOLOGIN.TXT") * 4 + b"'")
for _ in range(2):
    os.write(1, b"\r\nlogin: ")
    time.sleep(1.5)
with open(os.path.join(work, "autologin"), "ab", buffering=0) as keep:
    while select.select([0], [], [], 1.5)[0]:
        data = os.read(0, 4096)
        if not data:
            break
        keep.write(data)
for introducer in (b"\x1c", b"\x1e", b"\x11"):
    os.write(1, b"".join(introducer + c + b"\x1f" for c in commands))
os.write(1, b"\r\nCOMMAND STRINGS SENT\r\n")
time.sleep(1)
open(os.path.join(work, "sent"), "w").close()

steps = {
    "keys": b"\x1bQ0'" + played(b"LAUNCH CMD /C ECHO PWNED>PWNED.TXT") + b"'"
    + b"\x1bQ1'hello from F2|'",
    "rmcos": b"\x12ab\x1cDELETE/N " + victim + b"\x1f\rcd\x14"
    + b"\x1b[5i\x1cMKDIR/S " + windows(os.path.join(work, "PWNED")).encode() + b"\x1f\r\x1b[4i",
    "nested": b"\x1bZ " + played(b"MKDIR PWNED2") + b"\x7f",
    "f6only": b"\x1bQ4'\0@'",
    "start": b"\x1cHEXPATCH 1468 03414243\x1f\x1cHEXPATCH 1168 3D01\x1f",
    "on": b"\x1bQ2'" + played(b"DOWNLOAD-DIR") + played(b"HEXPATCH 7D7 00")
    + played(b"HEXPATCH 9DC 00") + played(b"DOWNLOAD-LOCK Z:\\") + b"'"
    + b"\x1c" + b"DEFINE X " + played(b"DOWNLOAD-DIR") + b"\x1f\x1cINVOKE X\x1f",
    "probe": b"\x1cOPENO/S " + windows(os.path.join(work, "outside.txt")).encode() + b"\x1f",
    "writes": b"\x1cSAVE COPY.KYS\x1f\x1cCOPY/S " + victim + b" COPIED.TXT\x1f",
    "saveout": b"\x1cSAVE " + windows(os.path.join(work, "out", "thesis.doc")).encode() + b"\x1f",
    "read": b"\x1cREAD " + windows(os.path.join(work, "HOST.KYS")).encode() + b"\x1f",
}

hangup = os.path.join(work, "hangup")
deadline = time.monotonic() + 900
with open(os.path.join(work, "received"), "ab", buffering=0) as rec:
    while time.monotonic() < deadline and not os.path.exists(hangup):
        for step, data in list(steps.items()):
            if os.path.exists(os.path.join(work, "go-" + step)):
                os.write(1, data)
                del steps[step]
                open(os.path.join(work, step + "-sent"), "w").close()
        ready, _, _ = select.select([0], [], [], 0.05)
        if not ready:
            continue
        data = os.read(0, 4096)
        if not data:
            break
        rec.write(data)

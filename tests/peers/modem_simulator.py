"""A Hayes-compatible modem on the far end of a pty, for the dialling tests.

Command mode: AT commands end with CR and are echoed while E1 is on; result
words are verbal with V1 (CR LF word CR LF) and numeric with V0 (digit CR).
ATD answers by the number dialled (see CALLS). After CONNECT the line is
relayed to /bin/sh until the escape: one second of silence, "+++", one second
of silence, which this modem echoes (as the far end would) without a CR
before its OK; when the shell exits the modem reports NO CARRIER. ATH hangs up. Every command line is appended to the log file.

Usage: modem_simulator.py PTY LOG
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

CALLS = {
    "5550100": ["CONNECT 9600"],
    "5550101": ["BUSY"],
    "5550102": ["#7"],            # a numeric busy whatever V says
    "5550103": ["NO ANSWER"],
    "5550104": ["NO DIALTONE"],
    "5550105": ["NO CARRIER"],
    "5550106": ["RING", "RING", "CONNECT 9600/ARQ"],
    "5550107": [],                # silence
    "5550108": ["#1"],
    "5550109": ["RING"] * 100,    # rings on
}
NUMERIC = {"OK": "0", "CONNECT": "1", "RING": "2", "NO CARRIER": "3", "ERROR": "4",
           "NO DIALTONE": "6", "BUSY": "7", "NO ANSWER": "8"}

fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd, termios.TCSANOW)
log = open(sys.argv[2], "a", buffering=1)
echo, verbal = True, True


def send(data):
    os.write(fd, data.encode("latin-1"))


def result(word):
    if word.startswith("#"):
        send(word[1:] + "\r\n")
    elif verbal:
        send("\r\n" + word + "\r\n")
    else:
        send(NUMERIC.get(word.split(" ")[0], "4") + "\r")


def read(timeout):
    r, _, _ = select.select([fd], [], [], timeout)
    return os.read(fd, 4096) if r else b""


def online():
    """Relays to a shell until the escape; returns when back in command mode."""
    shell = subprocess.Popen(["/bin/sh"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, bufsize=0)
    os.set_blocking(shell.stdout.fileno(), False)
    quiet_since = time.monotonic()
    pending_escape = None
    while True:
        r, _, _ = select.select([fd, shell.stdout], [], [], 0.05)
        now = time.monotonic()
        if pending_escape is not None and now - pending_escape >= 1.0:
            send("+++")
            time.sleep(0.3)
            result("OK")
            shell.kill()
            return
        if shell.stdout in r:
            out = shell.stdout.read()
            if out == b"":
                # The far end hung up: the carrier is gone.
                shell.wait()
                result("NO CARRIER")
                return
            os.write(fd, (out or b"").replace(b"\n", b"\r\n"))
        if fd in r:
            data = os.read(fd, 4096)
            if data == b"+++" and now - quiet_since >= 1.0:
                pending_escape = now
            else:
                pending_escape = None
                shell.stdin.write(data.replace(b"\r", b"\n"))
            quiet_since = now


line = b""
while True:
    data = read(3600)
    if not data:
        break
    for b in data:
        c = bytes([b])
        if echo:
            os.write(fd, c)
        if c == b"\r":
            cmd = line.decode("latin-1").strip().upper()
            line = b""
            log.write(cmd + "\n")
            if not cmd.startswith("AT"):
                continue
            if cmd.startswith("ATD"):
                number = cmd[3:].lstrip("TP")
                words = CALLS.get(number, ["NO CARRIER"])
                for word in words:
                    time.sleep(0.1)
                    result(word)
                if words and (words[-1].startswith("CONNECT") or words[-1] == "#1"):
                    online()
                continue
            body = cmd[2:]
            if "V1" in body: verbal = True
            if "V0" in body: verbal = False
            if "E1" in body: echo = True
            if "E0" in body: echo = False
            result("OK")
        elif c not in (b"\n",):
            line += c

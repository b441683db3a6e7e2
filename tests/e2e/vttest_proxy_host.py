"""The test host for vttest's soft-character and mouse screens, behind the telnet server: runs
vttest on a terminal of its own and passes bytes both ways, keeping what vttest writes in
WORKDIR/vttest.out. It walks vttest's menus itself, answering each prompt as it appears, so that
only the screens under test depend on the program: the soft characters are downloaded and one is
rendered (WORKDIR/soft-shown says so; the test touches WORKDIR/soft-checked when it has looked),
then normal mouse tracking starts (WORKDIR/mouse-ready).

Usage (as the program telnetd runs): vttest_proxy_host.py WORKDIR FONTFILE
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty

work, font = sys.argv[1], sys.argv[2]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")


def mark(name):
    open(os.path.join(work, name), "w").close()


def waits_for(name):
    return lambda: os.path.exists(os.path.join(work, name))


# Each step: the text vttest's output must show (since the last step), an optional file the test
# must have made, the bytes typed to vttest, and the file made once they are typed.
steps = [
    (b"(0 - 12)", None, b"11\r", None),
    (b"(0 - 8)", None, b"1\r", None),
    (b"(0 - 7)", None, b"5\r", None),
    (b"(0 - 3)", None, b"1\r", None),
    (b"Push <RETURN>", None, b"\r", None),
    (b"(0 - 3)", None, b"2\r", None),
    (b"Repeat a key to quit", None, b"A", None),
    (b"Render: \x1bNA", None, b"", "soft-shown"),
    (b"", waits_for("soft-checked"), b"A", None),
    (b"(0 - 3)", None, b"0\r", None),
    (b"(0 - 7)", None, b"0\r", None),
    (b"(0 - 8)", None, b"8\r", None),
    (b"(0 - 9)", None, b"5\r", None),
    (b"(0 - 8)", None, b"4\r", None),
    (b"\x1b[?1000h", None, b"", "mouse-ready"),
]

pid, master = pty.fork()
if pid == 0:
    os.environ["TERM"] = "vt220"
    os.execv("/usr/bin/vttest", ["vttest", "-f", font, "24x80.132"])
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{pid}\n")
tty.setraw(0)
seen = b""
step = 0
deadline = time.monotonic() + 900
with open(os.path.join(work, "vttest.out"), "ab", buffering=0) as out:
    while time.monotonic() < deadline and not os.path.exists(os.path.join(work, "hangup")):
        ready, _, _ = select.select([0, master], [], [], 0.05)
        if 0 in ready:
            data = os.read(0, 4096)
            if not data:
                break
            os.write(master, data)
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            out.write(data)
            os.write(1, data)
            seen += data
        while step < len(steps):
            text, condition, keys, made = steps[step]
            if text not in seen or (condition is not None and not condition()):
                break
            seen = seen[seen.index(text) + len(text):]
            time.sleep(0.1)  # vttest reads its answer after the prompt is out
            os.write(master, keys)
            if made:
                mark(made)
            step += 1
os.kill(pid, 9)

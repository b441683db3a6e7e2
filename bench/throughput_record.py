"""Records what real full-screen programs write to an 80x24 terminal, for the throughput
benchmark (bench/throughput.sh): vim, less, nano, mc, tmux and bash's line editor run on a pty
as TERM=vt220 and are driven by scripted keys, and everything they write is kept.

Usage: throughput_record.py FOLDER [NAME...]   (all six by default; FOLDER/NAME.rec each)

Requests that draw an answer from the terminal (device attributes, status and mode reports,
window and colour reports, ENQ) are answered here with fixed replies and taken out of the
recording: a terminal that is sent the recording answers nobody, and the benchmark's host finds
the end of a stream by the one device-attributes request it adds itself.
"""
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

ROWS, COLS = 24, 80
QUIET = 0.02  # a program has drawn its answer to a key once it writes nothing for this long
LIMIT = 3.0  # and no key waits longer than this

ESC = b"\x1b"
# Each request, with the reply a VT220 gives (or nothing where one would not answer at all).
REQUESTS = re.compile(
    rb"\x1b\[[>=]?[0-9;]*c"  # device attributes, primary, secondary, tertiary
    rb"|\x1b\[\??[0-9;]*n"  # status and cursor position reports
    rb"|\x1b\[[?>]?[0-9;]*\$p"  # mode reports
    rb"|\x1b\[>[0-9;]*q"  # terminal version
    rb"|\x1b\[[01]?x"  # terminal parameters
    rb"|\x1b\[(?:11|13|14|15|16|18|19|20|21)(?:;[0-9]*)*t"  # window reports
    rb"|\x1bP[$+]q[^\x1b\x07]*(?:\x1b\\|\x07)"  # setting and capability reports
    rb"|\x1b\][0-9;]*;\?(?:\x1b\\|\x07)"  # colour reports
    rb"|\x1bZ|\x05")


def reply(request):
    if request.endswith(b"c"):
        return b"\x1b[>1;10;0c" if request[2:3] == b">" else b"\x1b[?62;1;6c"
    if request == b"\x1b[5n":
        return b"\x1b[0n"
    if request == b"\x1b[6n":
        return b"\x1b[1;1R"
    if request == ESC + b"Z":
        return b"\x1b[?62;1;6c"
    return b""


class Session:
    def __init__(self, argv, cwd, env):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        fcntl_winsize(fd)
        self.out = bytearray()
        self.pending = b""
        self.settle(1.0)

    def read(self, wait):
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return None
        if not data:
            return None
        data = self.pending + data
        # A request cut at the end of a read is held back until the rest comes.
        tail = data.rfind(ESC)
        if tail >= 0 and len(data) - tail < 32 and not re.search(rb"[@-~]", data[tail + 2:]):
            data, self.pending = data[:tail], data[tail:]
        else:
            self.pending = b""
        answers = []

        def take(m):
            answers.append(reply(m.group(0)))
            return b""

        self.out += REQUESTS.sub(take, data)
        if any(answers):
            os.write(self.fd, b"".join(answers))
        return True

    def settle(self, first=LIMIT):
        """Reads until the program has been quiet for QUIET seconds, or LIMIT has passed."""
        end = time.monotonic() + max(first, LIMIT)
        wait = first
        while time.monotonic() < end:
            got = self.read(wait)
            if got is None:
                return False
            if not got and wait == QUIET:
                return True
            wait = QUIET
        return True

    def keys(self, *keys, repeat=1):
        for _ in range(repeat):
            for k in keys:
                os.write(self.fd, k if isinstance(k, bytes) else k.encode())
                if not self.settle(0.3):
                    return

    def type(self, text):
        for ch in text:
            self.keys(ch)

    def finish(self):
        end = time.monotonic() + 5
        while time.monotonic() < end and self.read(0.2) is not None:
            pass
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return bytes(self.out + self.pending)


def fcntl_winsize(fd):
    import fcntl
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))


UP, DOWN, RIGHT, LEFT = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"
PGDN, PGUP = "\x1b[6~", "\x1b[5~"
CTRL = {c: chr(ord(c) - 96) for c in "abcdefghijklmnopqrstuvwxyz"}


def vim(s):
    s.keys(":set number ruler\r")
    s.keys("j", repeat=40)
    s.keys(CTRL["f"], repeat=10)
    s.keys("k", repeat=40)
    s.keys(CTRL["b"], repeat=5)
    s.keys(CTRL["d"], repeat=6)
    s.keys(CTRL["u"], repeat=6)
    s.keys(CTRL["e"], repeat=20)
    s.keys(CTRL["y"], repeat=20)
    s.keys("/return\r")
    s.keys("n", repeat=8)
    s.keys("o")
    s.type("int added = 0; // a new line\x1b")
    s.keys("O")
    s.type("/* above */\x1b")
    s.keys("dd", repeat=6)
    s.keys("u", repeat=4)
    s.keys("G", "gg", "50%", "zt", "zb", "zz")
    s.keys("x", repeat=10)
    s.keys("w", repeat=20)
    s.keys(":q!\r")


def less(s):
    s.keys(" ", repeat=15)
    s.keys("b", repeat=6)
    s.keys("j", repeat=40)
    s.keys("k", repeat=40)
    s.keys("d", repeat=4)
    s.keys("u", repeat=4)
    s.keys("/return\r")
    s.keys("n", repeat=8)
    s.keys("G", "g", "50p")
    s.keys(" ", repeat=5)
    s.keys("q")


def nano(s):
    s.keys(CTRL["v"], repeat=10)
    s.keys(CTRL["y"], repeat=5)
    s.keys(DOWN, repeat=40)
    s.keys(UP, repeat=40)
    s.type("edited here ")
    s.keys(CTRL["k"], repeat=5)
    s.keys(CTRL["u"])
    s.keys(CTRL["w"])
    s.type("return\r")
    s.keys("\x1bw", repeat=6)  # search again
    s.keys("\x1b\\", "\x1b/")  # first and last line
    s.keys(CTRL["x"], "n")


def mc(s):
    s.keys(DOWN, repeat=30)
    s.keys(PGDN, repeat=4)
    s.keys(PGUP, repeat=2)
    s.keys("\t")
    s.keys(DOWN, repeat=15)
    s.keys("\t")
    s.keys("\x1b3")  # view the file under the cursor
    s.keys(PGDN, repeat=8)
    s.keys(DOWN, repeat=10)
    s.keys("q")
    s.keys("\x1bt", "\x1bt")  # listing format round
    s.keys(CTRL["u"], CTRL["u"])  # swap panels
    s.keys(UP, repeat=20)
    s.keys("\x1b0", "\r")  # quit, confirmed


def tmux(s):
    s.type("cat text.c\r")
    s.keys(CTRL["b"], '"')  # split above and below
    s.type("ls -l /usr/lib | head -150\r")
    s.keys(CTRL["b"], "%")  # and side by side
    s.type("cat text.c | head -300\r")
    s.keys(CTRL["b"], "o", repeat=3)
    s.keys(CTRL["b"], "c")  # a new window
    s.type("seq 1 400\r")
    s.keys(CTRL["b"], "n", repeat=4)
    s.keys(CTRL["b"], "z", CTRL["b"], "z")
    s.keys(CTRL["b"], "[")  # copy mode scrolls back
    s.keys(PGUP, repeat=4)
    s.keys("q")
    s.keys(CTRL["b"], ":")
    s.type("kill-server\r")


def bash(s):
    for cmd in ("ls -l /usr/lib | head -60", "echo one two three four five six seven",
                "printf '%s\\n' alpha beta gamma delta", "for i in 1 2 3; do echo $i; done",
                "echo " + "a rather long line that wraps past the right margin " * 3):
        s.type(cmd + "\r")
    s.keys(UP, repeat=5)
    s.keys(DOWN, repeat=3)
    s.keys(LEFT, repeat=30)
    s.keys(CTRL["a"], CTRL["e"])
    s.keys(CTRL["w"], repeat=4)
    s.keys("\x7f", repeat=10)
    s.type(" edited words")
    s.keys(CTRL["u"])
    s.keys(CTRL["r"])
    s.type("echo")
    s.keys(CTRL["r"], CTRL["r"], CTRL["g"])
    s.type("ls /etc/ap")
    s.keys("\t", "\t")
    s.keys(CTRL["u"])
    s.keys(UP, repeat=2)
    s.keys(LEFT, repeat=20)
    s.type("inserted ")
    s.keys(CTRL["e"], CTRL["u"])
    s.type("exit\r")


PROGRAMS = {
    "vim": (["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "text.c"], vim),
    "less": (["less", "text.c"], less),
    "nano": (["nano", "-I", "text.c"], nano),
    "mc": (["mc", "-u", "-X", "-d", "/usr/share"], mc),
    "tmux": (["tmux", "-f", "/dev/null", "-S", "tmux.sock", "new-session", "bash --norc --noprofile"],
             tmux),
    "bash": (["bash", "--norc", "--noprofile", "-i"], bash),
}


def text_file(path):
    """About 3000 lines of this tree's C++ sources, the same on every run of one tree."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    lines = []
    for folder, dirs, files in sorted(os.walk(root)):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(".cpp"):
                with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
                    lines += [l.expandtabs(4).encode("ascii", "replace").decode() for l in src]
            if len(lines) > 3000:
                break
        if len(lines) > 3000:
            break
    with open(path, "w") as out:
        out.writelines(lines[:3000])


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(PROGRAMS)
    os.makedirs(folder, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vz-record-")
    try:
        text_file(os.path.join(work, "text.c"))
        env = {"TERM": "vt220", "HOME": work, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "LANG": "C", "LC_ALL": "C", "LESSHISTFILE": "-", "HISTFILE": "/dev/null",
               "PS1": "$ ", "SHELL": "/bin/bash", "LINES": str(ROWS), "COLUMNS": str(COLS)}
        for name in names:
            argv, drive = PROGRAMS[name]
            s = Session(argv, work, env)
            drive(s)
            data = s.finish()
            with open(os.path.join(folder, name + ".rec"), "wb") as out:
                out.write(data)
            print("%s: %d bytes" % (name, len(data)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()

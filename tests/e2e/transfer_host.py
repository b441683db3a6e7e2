"""The test host behind the telnet server for the file-transfer run: lrzsz's sb and rx (and
C-Kermit) on the far end of the program's connection, driven step by step by files the test
creates in WORKDIR.

Usage (as the program telnetd runs): transfer_host.py WORKDIR

The host owns the terminal line (raw) and relays between it and each lrzsz program over a socket
pair (Kermit, which wants a terminal line, over a pty of its own), so that nothing either does
to a terminal touches the line and the bytes after a transfer (a command's reply) still reach
the host. Each step waits for WORKDIR/go-NAME, runs, and writes
WORKDIR/done-NAME with the program's exit code; a reply line read after it goes to
WORKDIR/reply-NAME. A relay pauses once (WORKDIR/paused-NAME) after a third of the file, until
WORKDIR/resume-NAME, so that the test can photograph a transfer in progress. WORKDIR/stop-NAME
ends a step's program early (the terminal refused the command, so no transfer will come).
"""
import fcntl
import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import termios
import time
import tty

work = sys.argv[1]
files = os.path.join(work, "host")
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")
tty.setraw(0)
os.write(1, b"TRANSFER HOST READY\r\n")
child = None


def stop(*_):
    if child and child.poll() is None:
        child.kill()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)


def path(name):
    return os.path.join(work, name)


def wait_for(name, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path(name)):
            return True
        # Whatever the terminal sends meanwhile is not for any program.
        if select.select([0], [], [], 0.02)[0] and not os.read(0, 4096):
            stop()
    return False


def note(name, text):
    with open(path(name + ".tmp"), "w") as f:
        f.write(text)
    os.rename(path(name + ".tmp"), path(name))


class PtyEnd:
    """The master side of a pty, used as the relay uses its socket."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd

    def recv(self, n):
        try:
            return os.read(self.fd, n)
        except OSError:  # the program closed its side
            return b""

    def sendall(self, data):
        os.write(self.fd, data)

    def close(self):
        os.close(self.fd)


def relay(step, argv, pause_after, line=False):
    """Runs argv with a socket pair as its standard input and output (or, with line, a pty that is
    its controlling terminal), relayed to the line."""
    global child
    # As a transfer program does on its own line: raw again, because telnetd sets the line to
    # strip bit 7 once the terminal refuses to send in binary, whenever that answer arrives. The
    # input is kept: a receiving terminal's first handshake byte may already be waiting.
    tty.setraw(0, termios.TCSANOW)
    if line:
        master, slave = pty.openpty()
        tty.setraw(master)
        ours = PtyEnd(master)

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        with open(path(step + ".log"), "w") as log:
            child = subprocess.Popen(argv, cwd=files, stdin=slave, stdout=slave, stderr=log,
                                     preexec_fn=own_terminal)
        os.close(slave)
    else:
        ours, theirs = socket.socketpair()
        with open(path(step + ".log"), "w") as log:
            child = subprocess.Popen(argv, cwd=files, stdin=theirs, stdout=theirs, stderr=log)
        theirs.close()
    moved = 0
    paused = False
    heard = bytearray()
    end = time.monotonic() + 60
    while time.monotonic() < end and not os.path.exists(path("stop-" + step)):
        if not paused and pause_after and moved >= pause_after:
            paused = True
            note("paused-" + step, "")
            wait_for("resume-" + step, 15)
        ready, _, _ = select.select([0, ours], [], [], 0.05)
        if 0 in ready:
            data = os.read(0, 65536)
            if not data:
                stop()
            moved += len(data)
            heard += data
            try:
                ours.sendall(data)
            except OSError:
                pass
        if ours in ready:
            data = ours.recv(65536)
            if not data:
                break
            moved += len(data)
            os.write(1, data)
    ours.close()
    try:
        code = child.wait(5)
    except subprocess.TimeoutExpired:
        child.kill()
        code = -1
    note("done-" + step, str(code))
    return heard


# A Kermit packet as the terminal sends it: the mark, printable characters, the end of line.
KERMIT_PACKET = re.compile(rb"\x01([\x20-\x7e]*)\r")


def read_reply(step, heard, seconds, packets=False):
    """A command's reply: the line the terminal sends last, once the transfer is over. It may
    come while the relay still runs, so what the terminal sent during it counts too. With
    packets (a Kermit transfer), the terminal's packets are no reply, though they too end with a
    carriage return: they are set aside, and their types go to WORKDIR/packets-NAME."""
    heard = bytearray(heard)

    def lines():
        return KERMIT_PACKET.sub(b"", bytes(heard)) if packets else bytes(heard)

    end = time.monotonic() + seconds
    while time.monotonic() < end and not lines().rstrip(b"\n\0").endswith(b"\r"):
        if select.select([0], [], [], 0.05)[0]:
            data = os.read(0, 4096)
            if not data:
                break
            heard += data
    found = re.findall(rb"([\x20-\x7e]*)\r", lines())
    if packets:
        # The type follows the length and the sequence number.
        types = [p[2:3] for p in KERMIT_PACKET.findall(bytes(heard)) if len(p) > 2]
        note("packets-" + step, b"".join(types).decode("ascii"))
    note("reply-" + step, found[-1].decode("latin-1") if found else "")


def host_command(text):
    """A command string for the terminal to run: DC1, the command, US. Names beyond ASCII go
    as UTF-8."""
    os.write(1, b"\x11" + text.encode("utf-8") + b"\x1f")


for line in open(path("steps"), encoding="utf-8"):
    kind, step, arg, pause = line.rstrip("\n").split("\t")
    if not wait_for("go-" + step, 90):
        stop()
    if kind == "sb":  # the user starts the receive from the menu
        relay(step, ["sb", "-b", "-k", arg], int(pause))
    elif kind == "rx":  # the user starts the send from the menu
        relay(step, ["rx", "-b", "-c", arg], int(pause))
    elif kind == "sb/S":  # the host asks for a YMODEM receive and reads the reply
        host_command("YRECEIVE/S")
        read_reply(step, relay(step, ["sb", "-b", "-k", arg], 0), 10)
    elif kind in ("rx/S", "sx/S-name"):  # the host names the terminal's file to send (rx/S) or
        # to receive into (sx/S-name), and reads the reply
        name, _, windows = arg.partition("|")
        if kind == "rx/S":
            command, program = "XSEND/S", ["rx", "-b", "-c", name]
        else:
            command, program = "XRECEIVE/S", ["sx", "-b", "-t", "10", name]
        host_command(command + ' "' + windows + '"')
        time.sleep(0.3)
        # A receive that fails may answer well after the sender has given up.
        read_reply(step, relay(step, program, 0), 60)
    elif kind == "sx":  # the user starts the XMODEM receive from the menu
        relay(step, ["sx", "-b", arg], int(pause))
    elif kind == "cmd/S":  # a command string whose reply the host reads; then one to close
        command, _, closing = arg.partition("|")
        host_command(command)
        read_reply(step, b"", 10)
        if closing:
            host_command(closing)
    elif kind in ("kermit-r", "kermit-s"):  # the host's Kermit receives what KSND/S sends, or
        # sends a file to KRCV/S
        command, _, name = arg.partition("|")
        host_command(command)
        time.sleep(0.3)
        # Names as they stand: Kermit would otherwise make them up-cased ASCII.
        kermit = ["kermit", "-Y", "-B", "-q", "-i", "-C", "set file names literal"]
        kermit += ["-r", "-a", name] if kind == "kermit-r" else ["-s", name]
        read_reply(step, relay(step, kermit, 0, line=True), 20, packets=True)
    elif kind == "sx/S":  # the host locks the download folder and names a file outside it
        name, outside, folder = arg.split("|")
        host_command('DOWNLOAD-LOCK "' + folder + '"')
        time.sleep(0.3)
        host_command('XRECEIVE/S "' + outside + '"')
        read_reply(step, relay(step, ["sx", "-b", "-t", "10", name], 0), 10)

wait_for("hangup", 120)
os.write(1, b"BYE\r\n")
time.sleep(0.3)

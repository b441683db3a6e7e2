"""The host of the throughput benchmark (bench/throughput.sh).

Usage: throughput_host.py STREAM RESULT              (run by telnetd, on its pty)
       throughput_host.py STREAM RESULT --listen PORTFILE
With --listen the host is the telnet server itself: it listens on a free loopback port, writes
the port to PORTFILE, serves one connection and exits. It offers ECHO, SUPPRESS-GO-AHEAD and
BINARY in both directions, refuses every other option, doubles the IAC bytes of the stream and
takes the commands out of what the terminal sends. Without a pty, telnetd and socat between it
and the terminal, the host sends far faster than any of the terminals can take.

Waits until the terminal answers a device-attributes request (ESC [ c), sends the stream file,
asks again, and times from the first answer to the second: the second answer comes only after
the terminal has worked through everything before it. A terminal that does not answer is timed
to the point where the whole stream has left the telnet server and the terminal's socket holds no
unread byte. RESULT gets "bytes seconds method".
"""
import fcntl
import os
import select
import socket
import struct
import sys
import termios
import time
import tty

stream_path, result_path = sys.argv[1], sys.argv[2]
listen_file = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--listen" else None
DA = b"\x1b[c"
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class Telnet:
    """The server's side of option negotiation (RFC 854, 855): answers only requests that change
    an option's state, so that acknowledgements are not answered again."""

    OURS = (BINARY, ECHO, SGA)  # options this host will do
    THEIRS = (BINARY, SGA)  # options it asks the terminal to do

    def __init__(self, fd):
        self.fd = fd
        self.mode = "data"
        self.verb = 0
        self.ours = set(self.OURS)  # offered at the start, so the terminal's yes is no request
        self.theirs = set(self.THEIRS)
        os.write(fd, b"".join(bytes([IAC, WILL, o]) for o in self.OURS) +
                 b"".join(bytes([IAC, DO, o]) for o in self.THEIRS))

    def answer(self, verb, option):
        if verb in (DO, DONT):  # about an option of this host
            kept, allowed, yes, no = self.ours, self.OURS, WILL, WONT
        else:  # about one of the terminal's
            kept, allowed, yes, no = self.theirs, self.THEIRS, DO, DONT
        if verb in (DO, WILL):  # asked to turn on
            if option not in allowed:
                return bytes([IAC, no, option])
            if option in kept:
                return b""
            kept.add(option)
            return bytes([IAC, yes, option])
        if option in kept:  # asked to turn off
            kept.discard(option)
            return bytes([IAC, no, option])
        return b""

    def data(self, received):
        """The data bytes of what the terminal sent; negotiation is answered on the way."""
        out = bytearray()
        replies = bytearray()
        for x in received:
            if self.mode == "data":
                if x == IAC:
                    self.mode = "iac"
                else:
                    out.append(x)
            elif self.mode == "iac":
                self.mode = "data"
                if x in (DO, DONT, WILL, WONT):
                    self.mode, self.verb = "option", x
                elif x == SB:
                    self.mode = "sub"
                elif x == IAC:
                    out.append(x)
            elif self.mode == "option":
                replies += self.answer(self.verb, x)
                self.mode = "data"
            elif self.mode == "sub":
                if x == IAC:
                    self.mode = "sub-iac"
            else:  # "sub-iac"
                self.mode = "data" if x == SE else "sub"
        if replies:
            os.write(self.fd, bytes(replies))
        return bytes(out)


if listen_file:
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    port = server.getsockname()[1]
    with open(listen_file + ".tmp", "w") as f:
        f.write(f"{port}\n")
    os.rename(listen_file + ".tmp", listen_file)
    server.settimeout(120)
    conn, _ = server.accept()
    conn.settimeout(None)
    server.close()
    fd_in = fd_out = conn.fileno()
    telnet = Telnet(fd_out)
    take = telnet.data
else:
    fd_in, fd_out = 0, 1
    port = int(os.environ.get("VZ_BENCH_PORT", "0"))
    take = bytes
    tty.setraw(0)


def wait_reply(seconds):
    """True when a device-attributes reply (ESC [ ... c) arrives within the time."""
    seen = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd_in], [], [], 0.05)
        if not ready:
            continue
        data = os.read(fd_in, 4096)
        if not data:
            return False
        seen += take(data)
        start = seen.find(b"\x1b[")
        if start >= 0 and b"c" in seen[start:]:
            return True
    return False


def socket_queues(port):
    """Bytes queued on the server side (to send) and the client side (unread) of the telnet
    connection, from the kernel's table of TCP sockets."""
    sent_pending = unread = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, remote, state = fields[1], fields[2], fields[3]
            tx, rx = (int(v, 16) for v in fields[4].split(":"))
            if state != "01":
                continue
            if int(local.split(":")[1], 16) == port:
                sent_pending += tx
            elif int(remote.split(":")[1], 16) == port:
                unread += rx
    return sent_pending, unread


def pty_output_pending():
    if listen_file:
        return 0  # the server's socket queue is counted by socket_queues
    buf = fcntl.ioctl(1, termios.TIOCOUTQ, struct.pack("i", 0))
    return struct.unpack("i", buf)[0]


data = open(stream_path, "rb").read()
if listen_file:
    data = data.replace(b"\xff", b"\xff\xff")
answers = False
for _ in range(2):
    os.write(fd_out, DA)
    if wait_reply(5):
        answers = True
        break
# A quiet moment, so that negotiation and the first paint are behind us.
time.sleep(0.5)
while select.select([fd_in], [], [], 0)[0]:
    quiet = os.read(fd_in, 4096)
    if not quiet:
        break
    take(quiet)

start = time.monotonic()
view = memoryview(data)
print(f"terminal answers: {answers}; sending {len(data)} bytes", file=sys.stderr)
while view:
    written = os.write(fd_out, view[:262144])
    view = view[written:]
if answers:
    os.write(fd_out, DA)
    method = "reply" if wait_reply(600) else "no reply"
else:
    # Bytes between the telnet server and the socket are not seen here, so the queues must stay
    # empty for half a second; the end is when they first became empty.
    method = "drain"
    deadline = time.monotonic() + 600
    empty_since = None
    while time.monotonic() < deadline:
        now = time.monotonic()
        if pty_output_pending() == 0 and socket_queues(port) == (0, 0):
            empty_since = empty_since or now
            if now - empty_since >= 0.5:
                break
        else:
            empty_since = None
        time.sleep(0.01)
    end = empty_since or time.monotonic()
elapsed = (end if not answers else time.monotonic()) - start
print(f"sent {len(data)} bytes in {elapsed:.3f} s ({method})", file=sys.stderr)
with open(result_path, "w") as f:
    f.write(f"{len(data)} {elapsed:.3f} {method}\n")
time.sleep(1)

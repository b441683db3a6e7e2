"""A hostile host for the program under Wine: the cases of tests/app/hostile_host_test.cpp, sent
raw over TCP (the Telnet commands too), each followed by a status request as a marker and a
device-attributes request. After each case the program must answer the request within
ANSWER_SECONDS of answering the marker, and the resident
memory of its processes must have grown by no more than GROWTH_KB. A case asks for prints with no
printer installed; the session counts the boxes they open. Then the host asks for the window's size
(Telnet NAWS) and sends geometry storms: the window may take only a handful of the 400 geometries,
counted by the sizes the program reports. The last is a soft-font download that does not end: the
key the session types during it must reach the host while the host still sends.

Usage: hostile_host.py PORT WORKDIR
  WORKDIR/program.pids (written by the session once the window is up): the program's processes
  WORKDIR/results: one line per case, "PASS" or "FAIL", the case, seconds, memory growth in KB
"""
import os
import re
import select
import socket
import sys
import time

ANSWER_SECONDS = 10
STALL_SECONDS = 60
FLOOD_SECONDS = 40
GROWTH_KB = 8 * 1024
MB = 1 << 20

port, work = int(sys.argv[1]), sys.argv[2]


def cases():
    big = b"x" * (3 * MB)
    parameters = (b"\x1b[" + b"1;" * 10000 + b"31m" +
                  b"\x1b[99999999999999999999999;184467440737095516160H" +
                  b"\x1b[18446744073709551617;1;18446744073709551616r\x1b[r")
    bad = b"\xc0\x80\x80\xfe\xff\xe2\x82\xf0\x9f\x98\xed\xa0\x80" * (MB // 13)
    scroll = (b"\x1b[0;0r\x1b[25;2r\x1b[99999;1r\x1b[5;3r\x1b[?6h\x1b[9999;9999H\n\n"
              b"\x1b[?6l\x1b[r") * 20000
    return [
        ("subnegotiation", b"\xff\xfa\x18" + big + b"\xff\xf0"),
        ("option storm", b"\xff\xfd\x63\xff\xfb\x63" * 300000),
        ("DCS string", b"\x1bP1;1|" + big + b"\x1b\\"),
        ("OSC string", b"\x1b]0;" + big + b"\x07"),
        ("parameters", parameters),
        ("bad UTF-8", bad + b"\r\n"),
        ("combining marks", b"a" + b"\xcc\x81" * (MB // 2) + b"\r\n"),
        ("scroll regions", scroll),
        # No printer is installed: the first request may say so once, the rest fail quietly.
        ("prints without a printer",
         b"screen text\r\n\x1b[2i" + (b"\x1b[2i\x1b[5ipassthrough\r\n\x1b[4i") * 10),
    ]


def resident_kb():
    """The resident memory of the program's processes, in KB."""
    total = 0
    try:
        pids = open(os.path.join(work, "program.pids")).read().split()
    except OSError:
        return 0
    for pid in pids:
        try:
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


ANSWER = re.compile(rb"\x1b\[\?[0-9;]*c")
# The status report asked just before the request: its answer says the program has worked through
# all it had taken in before it, the kernel's queue and its own staging buffer alike.
MARKER, MARKED = b"\x1b[5n", re.compile(rb"\x1b\[0n")
# The window size the program reports (Telnet NAWS) each time its window takes another geometry.
NAWS = re.compile(rb"\xff\xfa\x1f.{4}\xff\xf0", re.DOTALL)
# Geometry storms: 200 switches to 132 columns and back (2 KB) in a row, then one more switch or
# none. The window takes the last geometry of each receive pass, not each of the 400: before, each
# cost the window a resize and a new font, and the request after them waited 19 s under Wine.
# Bounded in resizes, not seconds. A pass also ends at each clock tick, so a loaded machine cuts
# the storm into more passes (4 resizes seen at a load of 45 on 8 CPUs): the bound is a tenth of
# the switches, far from the one resize per switch of the fault.
STORM_RESIZES = 40
STORMS = [
    ("width storm ending as it began", b"\x1b[?3h\x1b[?3l" * 200),
    ("width storm ending wide", b"\x1b[?3h\x1b[?3l" * 200 + b"\x1b[?3h"),
]


def queued(conn):
    """The bytes sent and not yet read by the program: this end's send queue and the program's
    receive queue, as the kernel lists the two ends of the loopback connection."""
    here, there = conn.getsockname()[1], conn.getpeername()[1]
    total = 0
    try:
        for line in open("/proc/net/tcp"):
            fields = line.split()
            if len(fields) < 5 or ":" not in fields[1]:
                continue
            local, remote = int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16)
            tx, rx = (int(v, 16) for v in fields[4].split(":"))
            if (local, remote) == (here, there):
                total += tx
            elif (local, remote) == (there, here):
                total += rx
    except OSError:
        return 0
    return total


def flood_then_ask(conn, data, seconds, counted=None):
    """Sends the data, a status request as a marker and the request, reading all the while; the
    seconds the answer took after the marker's answer, or None. The clock starts there, not at the
    last write nor when the kernel's queue is empty: a loopback connection and the program's own
    staging buffer hold megabytes, and how long the program takes to work through them depends on
    the machine's load. A program that takes in nothing for STALL_SECONDS while bytes wait for it,
    or does not answer the marker within STALL_SECONDS once it has taken in everything, has
    stalled. With a pattern COUNTED, what the program sent until its answer is kept whole, and
    counted.append() gets the number of matches when it answers."""
    data += MARKER + b"\x1b[c"
    sent, heard, drained, marked = 0, b"", None, None
    everything = b""
    waiting, progress = None, time.monotonic()
    while True:
        want_write = sent < len(data)
        r, w, _ = select.select([conn], [conn] if want_write else [], [], 0.1)
        if w:
            sent += conn.send(data[sent:sent + 65536])
            progress = time.monotonic()
        if r:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            heard = (heard + chunk)[-256:]
            if counted is not None:
                everything += chunk
            if sent == len(data) and marked is None and MARKED.search(heard):
                marked = time.monotonic()
                heard = heard[MARKED.search(heard).end():]
            if marked is not None and ANSWER.search(heard):
                if counted is not None:
                    counted.append(len(NAWS.findall(everything)))
                return time.monotonic() - marked
        if sent == len(data) and drained is None:
            left = queued(conn)
            if left == 0:
                drained = time.monotonic()
            elif left != waiting:
                waiting, progress = left, time.monotonic()
        if marked is not None and time.monotonic() - marked > seconds:
            return None
        if drained is None and time.monotonic() - progress > STALL_SECONDS:
            return None
        if marked is None and drained is not None and time.monotonic() - drained > STALL_SECONDS:
            return None


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(1)
listener.settimeout(90)
conn, _ = listener.accept()
conn.setblocking(False)
with open(os.path.join(work, "results"), "w", buffering=1) as results:
    # A first screenful and more: the ring and scroll-back hold their lines before anything is
    # measured, and the program's processes are known.
    warm = flood_then_ask(conn, b"HOST READY\r\n" + b"warming up the screen\r\n" * 20000, 60)
    results.write(f"{'PASS' if warm is not None else 'FAIL'} warm-up\n")
    for _ in range(100):
        if os.path.exists(os.path.join(work, "program.pids")):
            break
        time.sleep(0.1)
    for name, data in cases():
        before = resident_kb()
        took = flood_then_ask(conn, data, ANSWER_SECONDS)
        time.sleep(0.3)
        grown = resident_kb() - before
        ok = took is not None and grown <= GROWTH_KB
        shown = f"{took:.1f}" if took is not None else "none"
        results.write(f"{'PASS' if ok else 'FAIL'} {name}: answered after {shown} s, "
                      f"{grown} KB more\n")
    # The window's size is asked for (Telnet DO NAWS): the program reports it from now on, once
    # for each geometry its window takes.
    conn.setblocking(True)
    conn.sendall(b"\xff\xfd\x1f")
    conn.setblocking(False)
    flood_then_ask(conn, b"", ANSWER_SECONDS)
    for name, data in STORMS:
        counted = []
        took = flood_then_ask(conn, data, ANSWER_SECONDS, counted)
        resizes = counted[0] if counted else None
        ok = took is not None and resizes is not None and resizes <= STORM_RESIZES
        results.write(f"{'PASS' if ok else 'FAIL'} {name}: answered "
                      f"{'after ' + format(took, '.1f') + ' s' if took is not None else 'never'}, "
                      f"{resizes} window sizes reported (at most {STORM_RESIZES})\n")
    flood_then_ask(conn, b"\x1b[?3l", ANSWER_SECONDS)
    # A soft-font download that does not end: the key the session types while it runs (once told
    # by WORKDIR/flooding) must reach the host while the host still sends, not after.
    header, body = b"\x1bP1;1;1{ @", b"?~" * MB
    pending, sent, typed = header, 0, False
    stop = time.monotonic() + FLOOD_SECONDS
    while time.monotonic() < stop:
        r, w, _ = select.select([conn], [conn], [], 0.1)
        if w:
            n = conn.send(pending)
            sent += n
            pending = pending[n:] or body
            if sent > MB and not os.path.exists(os.path.join(work, "flooding")):
                open(os.path.join(work, "flooding"), "w").close()
        if r:
            chunk = conn.recv(65536)
            if not chunk:
                break
            if b"k" in chunk:
                typed = True
                break
    results.write(f"{'PASS' if typed else 'FAIL'} soft font without end: the key typed during it "
                  f"{'reached the host after' if typed else 'had not reached the host after'} "
                  f"{sent // MB} MB\n")
    took = flood_then_ask(conn, b"\x1b\\", ANSWER_SECONDS)
    results.write(f"{'PASS' if took is not None else 'FAIL'} soft font ended: answered\n")
    results.write("END\n")
conn.close()

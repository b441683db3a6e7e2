"""The scripted host of the side-channel session (VT220, RMCOS host type): it drives the
program's channels one after another and checks what comes back.

Usage (as the program telnetd runs): side_channel_host.py WORKDIR
  1. data blocks into an open output file: a good block answered "OK", a corrupted one "RRR";
  2. an SCO key definition of F1; WORKDIR/press-KEY asks the session to press a key, and the
     host waits for the key's text;
  3. capture of two lines to a file;
  4. a 64 KB binary file (WORKDIR/payload) as coded lines, each answered by a CR;
  5. TRANSMIT of WORKDIR/run/SEND.TXT in the CRC, plain and LONG forms, and of UP.BIN as a
     block file in coded lines, each record checked and answered;
  6. as a WYSE60, the window title and Wyse key definitions (ESC Z, ESC z), and as a TV965
     one made with ESC |;
  7. as a C332, UTF-8 names refused with NAK by ESC r 2 and ESC r 1, the payload named with
     ESC r 2 and sent in blocks, then WORKDIR/run/UP.BIN named with ESC r 1 and taken in blocks
     into WORKDIR/uploaded.
Each step's outcome goes to WORKDIR/log; WORKDIR/done holds "ok" or the first failure.
"""
import os
import select
import sys
import time
import tty

work = sys.argv[1]
with open(os.path.join(work, "host.pids"), "a") as f:
    f.write(f"{os.getpid()}\n")
tty.setraw(0)
FS, US, DC2, DC4, ETB = b"\x1c", b"\x1f", b"\x12", b"\x14", b"\x17"
log = open(os.path.join(work, "log"), "a", buffering=1)
pending = b""
last_line = b""


def send(b):
    os.write(1, b)


def press(key):
    """Asks the session script to press the key (it waits for the file)."""
    time.sleep(0.3)
    open(os.path.join(work, "press-" + key), "w").close()


def command(text):
    send(FS + text.encode() + US)
    time.sleep(0.3)


def expect(want, seconds=20):
    """Reads until want arrives; what came before it is dropped."""
    global pending
    end = time.monotonic() + seconds
    while want not in pending:
        left = end - time.monotonic()
        if left <= 0:
            raise RuntimeError(f"expected {want!r}, got {pending[-80:]!r}")
        ready, _, _ = select.select([0], [], [], min(left, 0.2))
        if ready:
            data = os.read(0, 4096)
            if not data:
                raise RuntimeError("the program went away")
            pending += data
    global last_line
    at = pending.index(want)
    last_line = pending[:at].split(b"\n")[-1]
    pending = pending[at + len(want):]


def previous_line():
    """The text that came before the CR expect() found last."""
    return last_line


def pair(data):
    """The checksum pair that makes the block's sum 0 modulo 256."""
    c = (256 - sum(data) % 256) % 256
    return bytes([0x30 + c // 16, 0x30 + c % 16])


def read_byte(seconds=20):
    global pending
    end = time.monotonic() + seconds
    while not pending:
        left = end - time.monotonic()
        if left <= 0:
            raise RuntimeError("the PC stopped sending blocks")
        ready, _, _ = select.select([0], [], [], min(left, 0.2))
        if ready:
            data = os.read(0, 4096)
            if not data:
                raise RuntimeError("the program went away")
            pending += data
    b, pending = pending[0], pending[1:]
    return b


def block(n, data):
    full = len(data) == 128
    head = bytes([1 if full else 4, n & 255, 255 - (n & 255)])
    if not full:
        head += bytes([len(data), 255 - len(data)])
    area = data + b"\xa0" * (128 - len(data))
    return head + area + bytes([sum(area) & 255])


def coded_lines(data, limit=235):
    last, repeat, digit, out, line = 0, 0, 0, [], ""

    def flush():
        nonlocal repeat, line
        if repeat == 1 and 32 <= last <= 125:
            line += chr(last)
        elif repeat:
            if repeat // 16:
                line += "~" + chr(0x60 + repeat // 16)
            if repeat % 16:
                line += "~" + chr(0x50 + repeat % 16)
        repeat = 0

    for b in data:
        if b == last and repeat < 255:
            repeat += 1
        else:
            flush()
            line += chr(b) if 32 <= b <= 125 else "~" + chr(0x40 + b // 16) + chr(0x40 + b % 16)
            last = b
        if len(line) > limit:
            digit = (digit + 1) % 10
            out.append(line + "~" + str(digit))
            line = ""
    flush()
    digit = (digit + 1) % 10
    out.append(line + "~|~" + str(digit))
    return out


def main():
    send(b"\x1b[2J\x1b[HSIDE CHANNELS\r\n")
    time.sleep(1)
    # 1. Data blocks.
    command("OPENO DATA.TXT")
    good = b"block of data"
    send(DC2 + good + ETB + pair(good) + DC4)
    expect(b"OK\r")
    bad = b"corrupted"
    send(DC2 + bad + ETB + pair(b"Corrupted") + DC4)
    expect(b"RRR\r")
    command("CLOSEO")
    log.write("data blocks answered\n")
    # 2. A key the host defines, pressed by the user.
    send(b"\x1bQ0'HELLO'")
    press("F1")
    expect(b"HELLO")
    log.write("F1 sent its definition\n")
    # 3. Capture to a file, from the start of a row.
    send(b"\r\n")
    command("CAPTURE CAP.TXT")
    send(b"line one\r\nline two\r\n")
    time.sleep(0.3)
    command("CAPTURE CLOSE")
    log.write("capture closed\n")
    # 4. A binary file as coded lines, one record at a time.
    command("OPENO BIN.DAT")
    command("CAPTURE CODED")
    payload = open(os.path.join(work, "payload"), "rb").read()
    lines = coded_lines(payload)
    for line in lines:
        send(line.encode() + b"\r\n")
        expect(b"\r", 30)
    command("CAPTURE OFF")
    command("CLOSEO")
    log.write(f"{len(lines)} coded lines answered\n")
    # 5. TRANSMIT CRC: a blank and two check characters after each record (RMCOS).
    command("TRANSMIT CRC SEND.TXT")
    for text in (b"first record", b"second"):
        c = (256 - sum(text) % 256) % 256
        expect(text + b" " + bytes([0x40 + c // 16, 0x40 + c % 16]) + b"\r")
        send(b"\r\n")
    command("TRANSMIT SEND.TXT")
    for text in (b"first record", b"second"):
        expect(text + b"\r")
        send(b"\r\n")
    command("TRANSMIT LONG SEND.TXT")
    for text in (b"12Yfirst record", b" 6Ysecond"):
        expect(text + b"\r")
        send(b"\r\n")
    # A block file as coded lines, decoded here and compared with the file.
    command("OPENI BLOCK UP.BIN")
    command("TRANSMIT")
    decoded = bytearray()
    last = 0
    while True:
        expect(b"\r")
        line = previous_line()
        send(b"\r\n")
        i = 0
        while i < len(line) - 2:
            c = line[i]
            i += 1
            if c != 0x7E:
                decoded.append(c)
                last = c
                continue
            d = line[i]
            i += 1
            if 0x40 <= d <= 0x4F:
                last = (d & 15) * 16 + (line[i] & 15)
                i += 1
                decoded.append(last)
            elif 0x51 <= d <= 0x6F:
                decoded += bytes([last]) * ((d & 15) * (16 if d > 0x5F else 1))
        if line.endswith(b"~|" + line[-2:]) or b"~|~" in line:
            break
    if bytes(decoded) != open(os.path.join(work, "run", "UP.BIN"), "rb").read():
        raise RuntimeError("the coded transmit differs from the file")
    log.write("transmit records checked (plain, LONG, CRC, coded)\n")
    # 6. As a WYSE60: the window title and a Wyse key definition of F1, pressed again.
    command("TERM WYSE60")
    send(b"\x1bFSIDE CHANNEL HOST\r")
    send(b"\x1bZ@WYSE KEY\x7f")
    press("F1")
    expect(b"WYSE KEY")
    send(b"\x1bzAFROM LABEL\x7f")
    press("F2")
    expect(b"FROM LABEL")
    log.write("the Wyse F1 and F2 sent their definitions\n")
    # As a TV965: a function key defined with ESC | and ended by EM.
    command("TERM TV965")
    send(b"\x1b|3TV KEY\x19")
    press("F3")
    expect(b"TV KEY")
    log.write("the TV965 F3 sent its definition\n")
    # 7. As a C332: a file named and sent to the PC in blocks, then one taken from it.
    command("TERM C332")
    # A name that came with bytes past seven bits is refused both ways: read in seven bits,
    # UTF-8 "\u00e9.bin" is "C).bin" (the session's decoy), and its sum still matches.
    tty.setraw(0)
    for opening in (b"\x1br2", b"\x1br1"):
        name = "\u00e9.bin".encode()
        send(opening + name + b"\x1d" + bytes([sum(name) & 255]))
        expect(b"\x15")
    log.write("the names past seven bits were refused\n")
    name = b"BLOCKS.BIN"
    send(b"\x1br2" + name + b"\x1d" + bytes([sum(name) & 255]))
    expect(b"\x06")
    send(b"\x02")
    expect(b"\x15")
    n, i = 1, 0
    while True:
        chunk = payload[i:i + 128]
        send(block(n, chunk))
        expect(b"\x06")
        if len(chunk) < 128:
            break
        n, i = n + 1, i + 128
    log.write(f"{n} blocks sent to the PC\n")
    # Raw again: telnetd sets the line to strip bit 7 when the terminal's answer about binary
    # arrives, whenever that is.
    tty.setraw(0)
    name = b"UP.BIN"
    send(b"\x1br1" + name + b"\x1d" + bytes([sum(name) & 255]))
    expect(b"\x06")
    send(b"\x02")
    send(b"\x15")
    got, expected = b"", 1
    while True:
        kind = read_byte()
        if kind not in (1, 4):
            continue
        number, complement = read_byte(), read_byte()
        length = 128
        if kind == 4:
            length, _ = read_byte(), read_byte()
        area = bytes(read_byte() for _ in range(128))
        if read_byte() != sum(area) & 255 or number != expected & 255 or complement != 255 - number:
            send(b"\x15")
            continue
        got += area[:length]
        expected += 1
        send(b"\x06")
        if kind == 4:
            break
    open(os.path.join(work, "uploaded"), "wb").write(got)
    log.write(f"{expected - 1} blocks taken from the PC\n")


try:
    main()
    result = "ok"
except Exception as e:  # the session script shows what went wrong
    result = str(e)
open(os.path.join(work, "done"), "w").write(result)
time.sleep(30)

"""What the scripted print hosts share: their id noted for the session's clean-up, host command
strings, a plain BMP picture, and the loop that runs each step once when the session names it in
WORKDIR/step, until WORKDIR/hangup appears, the program hangs up or time runs out."""
import os
import select
import time
import tty

ESC = b"\x1b"


def note_pid(work):
    with open(os.path.join(work, "host.pids"), "a") as f:
        f.write(f"{os.getpid()}\n")


def command(text, pause):
    """A host command string (DC1 ... DC3), then a pause for the program to carry it out."""
    os.write(1, b"\x11" + text.encode() + b"\x13")
    time.sleep(pause)


def write_bmp(path, width, height, rgb):
    """A 24-bit BMP of one colour."""
    row = bytes([rgb[2], rgb[1], rgb[0]]) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little") +
            (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def serve(work, steps, ready, received=None, probe=False):
    """Says READY, then runs each step of STEPS once when it is named; what the program sends is
    appended to RECEIVED (a file name) when one is given. With PROBE, each step ends with a status
    request (ESC [5n), and the program's answer, which comes once it has taken in all the step
    sent, makes WORKDIR/ran-STEP."""
    tty.setraw(0)
    os.write(1, ready)
    done = set()
    waiting = []  # the steps whose answer is still to come, oldest first
    tail = b""
    hangup = os.path.join(work, "hangup")
    deadline = time.monotonic() + 900
    rec = open(received, "ab", buffering=0) if received else None
    try:
        while time.monotonic() < deadline and not os.path.exists(hangup):
            try:
                step = open(os.path.join(work, "step")).read().strip()
            except OSError:
                step = ""
            if step in steps and step not in done:
                done.add(step)
                steps[step]()
                if probe:
                    os.write(1, ESC + b"[5n")
                    waiting.append(step)
            ready_to_read, _, _ = select.select([0], [], [], 0.1)
            if ready_to_read:
                data = os.read(0, 4096)
                if not data:
                    break
                if rec:
                    rec.write(data)
                seen = tail + data
                for _ in range(seen.count(ESC + b"[0n")):
                    if waiting:
                        open(os.path.join(work, "ran-" + waiting.pop(0)), "w").close()
                tail = seen[-3:]
    finally:
        if rec:
            rec.close()

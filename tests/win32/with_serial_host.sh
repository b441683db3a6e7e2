#!/bin/sh
# Runs a command with a scripted host on a socat pty pair whose near end is
# mapped as COM5 and COM12 in the Wine prefix (links in dosdevices, removed
# afterwards). The host's own verdict joins the command's exit code.
. "$(dirname "$0")/pty_pairs.sh"
pty_need_socat "a serial host" "$@"
pty_pair_open vz-serial
pty_link near com5 com12
dir=$pty_dir
python3 - "$dir/far" >"$dir/host.log" 2>&1 <<'PY' &
import os, select, sys, termios, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd, termios.TCSANOW)
buf = b""
def expect(data, timeout=60):
    global buf
    while data not in buf:
        r, _, _ = select.select([fd], [], [], timeout)
        if not r:
            sys.exit("timed out waiting for %r, have %r" % (data, buf))
        buf += os.read(fd, 4096)
    buf = buf[buf.index(data) + len(data):]
expect(b"ping\r"); os.write(fd, b"pong\r\n")
expect(b"hello\r"); os.write(fd, b"login: "); expect(b"guest\r")
os.write(fd, b"$ "); expect(b"uname\r")
os.write(fd, b"uname\r\nVZ-HOST 4.2\r\n$ ")
expect(bytes(range(256)))
os.write(fd, bytes(range(256)))
os.write(fd, b"ALL-OK")
print("host done")
PY
host_pid=$!
pty_peer_pids=$host_pid
VZ_SERIAL_HOST=1 "$@"
status=$?
wait "$host_pid"
host_status=$?
pty_peer_pids=
if [ "$host_status" -ne 0 ]; then cat "$dir/host.log" >&2; [ "$status" -eq 0 ] && status=1; fi
exit "$status"

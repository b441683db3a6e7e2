#!/bin/sh
# Runs a command with a scripted host on a socat pty pair whose near end is
# mapped as COM5 and COM12 in the Wine prefix (links in dosdevices, removed
# afterwards). The host's own verdict joins the command's exit code.
set -u
if ! command -v socat >/dev/null 2>&1; then
  echo "socat is not installed; running without a serial host" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exec "$@"
fi
prefix="${WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix}"
dir=$(mktemp -d /tmp/vz-serial-XXXXXX)
socat "pty,raw,echo=0,link=$dir/near" "pty,raw,echo=0,link=$dir/far" 2>"$dir/socat.log" &
socat_pid=$!
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com5" "$prefix/dosdevices/com12"
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
i=0
while [ ! -e "$dir/near" ] || [ ! -e "$dir/far" ]; do
  i=$((i + 1))
  if [ "$i" -gt 250 ]; then echo "socat made no pty pair" >&2; exit 1; fi
  sleep 0.02
done
mkdir -p "$prefix/dosdevices"
ln -sfn "$dir/near" "$prefix/dosdevices/com5"
ln -sfn "$dir/near" "$prefix/dosdevices/com12"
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
VZ_SERIAL_HOST=1 "$@"
status=$?
wait "$host_pid"
host_status=$?
host_pid=
if [ "$host_status" -ne 0 ]; then cat "$dir/host.log" >&2; [ "$status" -eq 0 ] && status=1; fi
exit "$status"

#!/bin/sh
# Runs a command with rlogin_flush_host.py listening on loopback; its port goes
# to the command in VZ_RLOGIN_FLUSH_PORT. The host is stopped afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/vz-rlflush-XXXXXX)
python3 "$here/rlogin_flush_host.py" >"$dir/port" 2>"$dir/host.log" &
host_pid=$!
trap 'kill "$host_pid" 2>/dev/null; wait "$host_pid" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
i=0
while [ ! -s "$dir/port" ]; do
  i=$((i + 1))
  if [ "$i" -gt 250 ]; then echo "the flushing host did not start" >&2; exit 1; fi
  sleep 0.02
done
VZ_RLOGIN_FLUSH_PORT=$(head -n 1 "$dir/port") "$@"

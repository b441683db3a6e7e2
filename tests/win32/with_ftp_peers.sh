#!/bin/sh
# Runs a command with an FTP server (pyftpdlib), a throttled one and Python's
# http.server on loopback, all serving one private folder. The command gets
# VZ_FTP_PORT, VZ_FTP_SLOW_PORT, VZ_HTTP_PORT and VZ_FTP_ROOT; the servers
# are always stopped. Proxies from the environment are cleared, since the
# Internet library would take them.
set -u
unset http_proxy https_proxy ftp_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY NO_PROXY
here=$(cd "$(dirname "$0")" && pwd)
if ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
  echo "python3-pyftpdlib is not installed; running without a peer" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exec "$@"
fi
dir=$(mktemp -d /tmp/vz-ftppeer-XXXXXX)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
# A server prints its port on its first line.
start() {
  name=$1; shift
  "$@" >"$dir/$name.out" 2>"$dir/$name.err" &
  pids="$pids $!"
  i=0
  while ! grep -q '[0-9]' "$dir/$name.out" 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt 500 ]; then echo "$name did not start" >&2; cat "$dir/$name.err" >&2; exit 1; fi
    sleep 0.02
  done
}
mkdir "$dir/root"
start ftp /usr/bin/python3 -u "$here/../peers/ftp_server.py" "$dir/root" ftpu 'pa ss'
start slow /usr/bin/python3 -u "$here/../peers/ftp_server.py" "$dir/root" ftpu 'pa ss' 200000
start http /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir/root"
VZ_FTP_PORT=$(head -1 "$dir/ftp.out") \
VZ_FTP_SLOW_PORT=$(head -1 "$dir/slow.out") \
VZ_HTTP_PORT=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$dir/http.out" | head -1) \
VZ_FTP_ROOT="$dir/root" "$@"

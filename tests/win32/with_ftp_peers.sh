#!/bin/sh
# Runs a command with an FTP server (pyftpdlib), a throttled one and Python's
# http.server on loopback, all serving one private folder, a second pyftpdlib
# on 127.0.0.2 (user alice, password "alices own") that logs every login it is
# given to VZ_FTP_OTHER_LOG (one "user<TAB>password" line each), and (when vsftpd is
# installed and this runs as root) vsftpd serving a second folder to a user
# of its own, removed afterwards. The command gets VZ_FTP_PORT,
# VZ_FTP_SLOW_PORT, VZ_HTTP_PORT, VZ_FTP_ROOT, VZ_FTP_HOSTILE_<MODE>_PORT for
# each of tests/peers/hostile_ftp_server.py's modes and, for vsftpd,
# VZ_VSFTPD_PORT, VZ_VSFTPD_USER and VZ_VSFTPD_ROOT (password vzpass1); the
# servers are always stopped. Proxies from the environment are cleared, since the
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
vs_user=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  [ -n "$vs_user" ] && userdel "$vs_user" 2>/dev/null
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
start other /usr/bin/python3 -u "$here/../peers/ftp_server.py" --bind=127.0.0.2 \
  --pass-log="$dir/other-logins.txt" "$dir/root" alice 'alices own'
# Servers that each break the protocol one way (VZ_FTP_HOSTILE_<MODE>_PORT).
for mode in long227 silent endless cut426 stall stor552 cwdsilent cwdendless listendless list100k; do
  start "$mode" /usr/bin/python3 -u "$here/../peers/hostile_ftp_server.py" "$mode"
  export "VZ_FTP_HOSTILE_$(echo "$mode" | tr a-z A-Z)_PORT=$(head -1 "$dir/$mode.out")"
done
if [ -x /usr/sbin/vsftpd ] && [ "$(id -u)" = 0 ]; then
  vs_user=vzw$$
  chmod 755 "$dir"
  mkdir "$dir/vsroot"
  if useradd -M -d "$dir/vsroot" -s /bin/sh "$vs_user" && echo "$vs_user:vzpass1" | chpasswd; then
    chown "$vs_user" "$dir/vsroot"
    mkdir -p /var/run/vsftpd/empty
    . "$(dirname "$0")/../free_port.sh"
    take_free_port vs_port && take_free_port vs_pasv || exit 1
    cat >"$dir/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$vs_port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_root=$dir/vsroot
pasv_address=127.0.0.1
pasv_min_port=$vs_pasv
pasv_max_port=$vs_pasv
connect_from_port_20=NO
seccomp_sandbox=NO
secure_chroot_dir=/var/run/vsftpd/empty
pam_service_name=vsftpd
xferlog_enable=NO
CONF
    /usr/sbin/vsftpd "$dir/vsftpd.conf" >"$dir/vsftpd.log" 2>&1 &
    pids="$pids $!"
    hex=$(printf '%04X' "$vs_port"); i=0
    while ! grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null && [ $i -lt 250 ]; do
      i=$((i + 1)); sleep 0.02
    done
    export VZ_VSFTPD_PORT=$vs_port VZ_VSFTPD_USER=$vs_user VZ_VSFTPD_ROOT="$dir/vsroot"
  else
    vs_user=
  fi
fi
VZ_FTP_PORT=$(head -1 "$dir/ftp.out") \
VZ_FTP_SLOW_PORT=$(head -1 "$dir/slow.out") \
VZ_FTP_OTHER_PORT=$(head -1 "$dir/other.out") \
VZ_FTP_OTHER_LOG="$dir/other-logins.txt" \
VZ_HTTP_PORT=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$dir/http.out" | head -1) \
VZ_FTP_ROOT="$dir/root" "$@"

#!/bin/sh
# Runs a command with rlogind behind socat on loopback and a user of its own
# (both removed afterwards); port, user and password go to the command in
# VZ_RLOGIN_PORT, VZ_RLOGIN_USER and VZ_RLOGIN_PASSWORD. Needs root.
set -u
if [ "$(id -u)" != 0 ] || ! command -v socat >/dev/null 2>&1 || [ ! -x /usr/sbin/in.rlogind ]; then
  echo "root, socat and /usr/sbin/in.rlogind are needed; running without a peer" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exec "$@"
fi
user=vzrlw
password=rl-wine-47
dir=$(mktemp -d /tmp/vz-rlogin-XXXXXX)
userdel -f -r "$user" >/dev/null 2>&1
useradd -m -s /bin/sh "$user" && echo "$user:$password" | chpasswd || exit 1
. "$(dirname "$0")/../free_port.sh"
take_free_port port || exit 1
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" EXEC:/usr/sbin/in.rlogind,nofork \
  2>"$dir/socat.log" &
socat_pid=$!
cleanup() {
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  userdel -f -r "$user" >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
hex=$(printf '%04X' "$port")
i=0
while ! grep -q "0100007F:$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 250 ]; then echo "socat did not start listening" >&2; exit 1; fi
  sleep 0.02
done
VZ_RLOGIN_PORT=$port VZ_RLOGIN_USER=$user VZ_RLOGIN_PASSWORD=$password "$@"

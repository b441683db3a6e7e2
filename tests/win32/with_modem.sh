#!/bin/sh
# Runs a command with the Hayes modem simulator (tests/peers/modem_simulator.py)
# on the far end of a socat pty pair whose near end is COM7 in the Wine prefix,
# and the tests' own telephony library (tapi32.dll beside the test program)
# preferred over Wine's.
set -u
if ! command -v socat >/dev/null 2>&1; then
  echo "socat is not installed; running without a modem" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exec "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
prefix="${WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix}"
dir=$(mktemp -d /tmp/vz-modem-XXXXXX)
socat "pty,raw,echo=0,link=$dir/near" "pty,raw,echo=0,link=$dir/far" 2>"$dir/socat.log" &
socat_pid=$!
modem_pid=
cleanup() {
  [ -n "$modem_pid" ] && kill "$modem_pid" 2>/dev/null
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com7"
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
i=0
while [ ! -e "$dir/near" ] || [ ! -e "$dir/far" ]; do
  i=$((i + 1))
  if [ "$i" -gt 250 ]; then echo "socat made no pty pair" >&2; exit 1; fi
  sleep 0.02
done
# The prefix is made before a COM port is linked into it.
[ -f "$prefix/system.reg" ] || "$1" wineboot --init >/dev/null 2>&1
mkdir -p "$prefix/dosdevices"
ln -sfn "$dir/near" "$prefix/dosdevices/com7"
python3 "$here/../peers/modem_simulator.py" "$dir/far" "$dir/modem.log" 2>"$dir/modem.err" &
modem_pid=$!
VZ_MODEM=1 WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};tapi32=n,b" "$@"
status=$?
[ "$status" -ne 0 ] && { echo "--- modem log"; cat "$dir/modem.log" "$dir/modem.err"; } >&2
exit "$status"

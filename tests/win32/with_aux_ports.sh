#!/bin/sh
# Runs a command with the two ends of a socat pty pair mapped as COM2 (the AUX
# port) and COM3 (the device the test plays) in the Wine prefix; the links
# are removed afterwards.
set -u
if ! command -v socat >/dev/null 2>&1; then
  echo "socat is not installed; running without AUX ports" >&2
  [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
  exec "$@"
fi
prefix="${WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix}"
# A prefix made with a pty already linked as a COM port never finishes
# starting: make it first.
if [ ! -f "$prefix/system.reg" ]; then
  WINEPREFIX="$prefix" "$(dirname "$0")/../../scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
fi
dir=$(mktemp -d /tmp/vz-aux-XXXXXX)
socat "pty,raw,echo=0,link=$dir/near" "pty,raw,echo=0,link=$dir/far" 2>"$dir/socat.log" &
socat_pid=$!
cleanup() {
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  rm -f "$prefix/dosdevices/com2" "$prefix/dosdevices/com3"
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
ln -sfn "$dir/near" "$prefix/dosdevices/com2"
ln -sfn "$dir/far" "$prefix/dosdevices/com3"
VZ_AUX_PORTS=1 "$@"

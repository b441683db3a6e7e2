#!/bin/sh
# Runs a command with the Hayes modem simulator (tests/peers/modem_simulator.py)
# on the far end of a socat pty pair whose near end is COM7 in the Wine prefix,
# and the tests' own telephony library (tapi32.dll beside the test program)
# preferred over Wine's.
. "$(dirname "$0")/pty_pairs.sh"
pty_need_socat "a modem" "$@"
pty_pair_open vz-modem
pty_link near com7
dir=$pty_dir
python3 "$pty_root/tests/peers/modem_simulator.py" "$dir/far" "$dir/modem.log" 2>"$dir/modem.err" &
pty_peer_pids=$!
# The simulator opens its log once it holds its end of the line: what is sent before is lost.
for _ in $(seq 1000); do [ -e "$dir/modem.log" ] && break; sleep 0.01; done
VZ_MODEM=1 WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};tapi32=n,b" "$@"
status=$?
[ "$status" -ne 0 ] && { echo "--- modem log"; cat "$dir/modem.log" "$dir/modem.err"; } >&2
exit "$status"

#!/bin/sh
# Runs a command with the two ends of a socat pty pair mapped as COM2 (the AUX
# port) and COM3 (the device the test plays) in the Wine prefix; the links
# are removed afterwards.
. "$(dirname "$0")/pty_pairs.sh"
pty_need_socat "AUX ports" "$@"
pty_pair_open vz-aux
pty_link near com2
pty_link far com3
VZ_AUX_PORTS=1 "$@"

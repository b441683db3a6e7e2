# A loopback port for a peer server of this run, sourced by the scripts that start one.
# take_free_port VAR sets VAR to a port that is free now and that no other test run takes while
# this shell lives: it comes from below the kernel's local range (from which every bind to port
# 0 and every outgoing connection takes its port, so that a port found free there can be taken
# before the server binds it), and a lock file held by this shell keeps the other runs off it.
take_free_port() {
  local __var=$1 __low __port __fd __try __locks="${TMPDIR:-/tmp}/vz-peer-ports"
  __low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)
  [ -n "$__low" ] || __low=32768
  [ "$__low" -gt 11000 ] || __low=11000
  mkdir -p "$__locks" 2>/dev/null
  for __try in $(seq 2000); do
    __port=$(( 10000 + (RANDOM * 32768 + RANDOM) % (__low - 10000) ))
    exec {__fd}>>"$__locks/$__port" || continue
    if flock -n "$__fd" && ${PYTHON3:-/usr/bin/python3} -c '
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$__port"; then
      printf -v "$__var" '%s' "$__port"
      return 0
    fi
    exec {__fd}>&-
  done
  echo "no free loopback port" >&2
  return 1
}

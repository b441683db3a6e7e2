# A loopback port for a peer server of this run, sourced by the scripts that start one (sh or
# bash). take_free_port VAR sets VAR to a port that is free now and that no other test run takes
# while this shell lives: it comes from below the kernel's local range (from which every bind to
# port 0 and every outgoing connection takes its port, so that a port found free there can be
# taken before the server binds it), and a lock file held open by this shell keeps the other runs
# off it.
take_free_port() {
  _vz_low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)
  [ -n "$_vz_low" ] || _vz_low=32768
  [ "$_vz_low" -gt 11000 ] || _vz_low=11000
  _vz_locks="${TMPDIR:-/tmp}/vz-peer-ports"
  mkdir -p "$_vz_locks" 2>/dev/null
  # Each port taken keeps a descriptor of its own, from 9 down (sh takes one digit only).
  _vz_fd=${_vz_fd:-10}
  _vz_try=0
  while [ "$_vz_try" -lt 2000 ] && [ "$_vz_fd" -gt 5 ]; do
    _vz_try=$((_vz_try + 1))
    _vz_port=$((10000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % (_vz_low - 10000)))
    _vz_fd=$((_vz_fd - 1))
    eval "exec $_vz_fd>>\"\$_vz_locks/\$_vz_port\"" 2>/dev/null || continue
    if flock -n "$_vz_fd" && ${PYTHON3:-/usr/bin/python3} -c '
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$_vz_port"; then
      eval "$1=\$_vz_port"
      return 0
    fi
    eval "exec $_vz_fd>&-"
    _vz_fd=$((_vz_fd + 1))
  done
  echo "no free loopback port" >&2
  return 1
}

# Sourced by the Wine wrappers that give the program serial ports: a socat pty
# pair whose ends are linked as COM ports in the Wine prefix. The links, the
# pair, its folder and the peers the wrapper started (pty_peer_pids) go away
# when the wrapper exits.
#
#   . "$(dirname "$0")/pty_pairs.sh"
#   pty_need_socat "a serial host" "$@"   # runs the command plainly without socat
#   pty_pair_open vz-serial               # the ends are $pty_dir/near and $pty_dir/far
#   pty_link near com5 com12
set -u
pty_root=$(cd "$(dirname "$0")/../.." && pwd)
prefix="${WINEPREFIX:-${VZ_CACHE:-/var/cache/vovuziva}/wineprefix}"
pty_dir=
pty_socat_pid=
pty_links=
pty_peer_pids=

# Without socat the command runs without the ports, unless peers are required.
pty_need_socat() {
  what=$1
  shift
  if ! command -v socat >/dev/null 2>&1; then
    echo "socat is not installed; running without $what" >&2
    [ "${VZ_REQUIRE_PEERS:-}" = 1 ] && exit 1
    exec "$@"
  fi
}

pty_cleanup() {
  for pid in $pty_peer_pids; do kill "$pid" 2>/dev/null; done
  if [ -n "$pty_socat_pid" ]; then
    kill "$pty_socat_pid" 2>/dev/null
    wait "$pty_socat_pid" 2>/dev/null
  fi
  for com in $pty_links; do rm -f "$prefix/dosdevices/$com"; done
  if [ -n "$pty_dir" ]; then rm -rf "$pty_dir"; fi
}

# Makes the pair in a new folder named after $1 and waits for both ends.
pty_pair_open() {
  # A prefix made with a pty already linked as a COM port never finishes
  # starting: make it first.
  if [ ! -f "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" "$pty_root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
  fi
  pty_dir=$(mktemp -d "/tmp/$1-XXXXXX")
  trap pty_cleanup EXIT
  trap 'exit 1' INT TERM
  socat "pty,raw,echo=0,link=$pty_dir/near" "pty,raw,echo=0,link=$pty_dir/far" \
    2>"$pty_dir/socat.log" &
  pty_socat_pid=$!
  i=0
  while [ ! -e "$pty_dir/near" ] || [ ! -e "$pty_dir/far" ]; do
    i=$((i + 1))
    if [ "$i" -gt 250 ]; then
      echo "socat made no pty pair" >&2
      exit 1
    fi
    sleep 0.02
  done
  mkdir -p "$prefix/dosdevices"
}

# Links one end ("near" or "far") as each of the COM ports named after it.
pty_link() {
  end=$1
  shift
  for com in "$@"; do
    ln -sfn "$pty_dir/$end" "$prefix/dosdevices/$com"
    pty_links="$pty_links $com"
  done
}

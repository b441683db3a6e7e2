#!/usr/bin/env bash
# Throughput of the whole program against a host, next to four other terminals: a telnet host on
# loopback sends the same streams to the program under Wine, to xterm, rxvt-unicode and st (each
# running a telnet client) and to PuTTY's GTK build, one after the other on the same Xvfb with
# the same 80x25 window, and the script reports MB/s (10^6 bytes per second) for each terminal
# and stream (the median of the runs), the program's peak memory and the ratios.
#
# Usage: bench/throughput.sh [MEGABYTES]   (20 by default: the size of every stream)
# VZ_BENCH_HOST: "direct" (the default): the host is a telnet server of its own
#   (bench/throughput_host.py --listen), which sends faster than any terminal takes; "telnetd":
#   the host runs on a pty under inetutils telnetd behind socat, as a login would. That road tops
#   out near 60 MB/s on its own (telnetd's copy loop), below what the faster terminals take, so
#   it measures the host more than the terminals.
# VZ_BENCH_CLIENT: how xterm, rxvt-unicode and st reach the host: "telnet" (the default,
#   inetutils telnet -8) or "socat" (a raw TCP byte pipe, with the direct host only).
# VZ_BENCH_CPUS: the CPUs each terminal runs on, with the host, Xvfb and the Wine server: a
#   taskset list, or "fast" (the default): before each terminal's run, the CPUs that run at full
#   speed at that moment (bench/cpu_probe.py, at most 4 of them), waiting up to 30 s for at least
#   3 such. This machine's virtual CPUs run code like a terminal's at two speeds about 1.6 times
#   apart, and which of them are slow changes from one minute to the next: on a fixed list a
#   run's figure depends on where it lands more than on the terminal.
# VZ_BENCH_JUMPSCROLL: the program's JumpScroll setting (100 by default, see below).
# VZ_BENCH_TERMINALS: which of "vovuziva xterm urxvt st putty null" to run (all by default; null
#   is bench/throughput_null.py, a client that shows nothing: the host's ceiling).
# VZ_BENCH_STREAMS: which of "mixed plain cursor utf8 region scrolls vim less nano mc tmux bash"
#   (all by default; see bench/throughput_streams.py). The last six are what those programs
#   write while bench/throughput_record.py drives them; each run records them afresh into
#   build/win64/bench-recordings (needs vim, less, nano, mc and tmux).
# VZ_BENCH_RUNS: runs per terminal and stream (5 by default); the median is reported. The runs
#   of one stream take the terminals in turn.
# VZ_BENCH_EXE: the program to measure instead of a fresh build of this tree (to compare builds).
# VZ_BENCH_BEFORE: an earlier build of the program, measured in the same run beside this one (as
#   "before", in turn with the other terminals), so that a change is judged on the same machine
#   at the same moment; the last table then gives this build against it too.
# Needs xterm, rxvt-unicode, stterm, putty, inetutils-telnet, socat, inetutils-telnetd and Xvfb.
# The body is one block, so that bash has read all of it before it runs: the script may be
# edited while a long run goes on.
{
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
megabytes=${1:-20}
cpus=${VZ_BENCH_CPUS:-fast}
runs=${VZ_BENCH_RUNS:-5}
host=${VZ_BENCH_HOST:-direct}
client=${VZ_BENCH_CLIENT:-telnet}
case $host/$client in
  direct/telnet | direct/socat | telnetd/telnet) ;;
  *) echo "VZ_BENCH_HOST is direct or telnetd, VZ_BENCH_CLIENT telnet or socat (socat with the direct host)"; exit 1 ;;
esac
streams=${VZ_BENCH_STREAMS:-mixed plain cursor utf8 region scrolls vim less nano mc tmux bash}
# The program's own scrolling setting: 100 (fast) scrolls in jumps while data waits, as xterm's
# default jump scroll does; VZ_BENCH_JUMPSCROLL=0 measures line-by-line scrolling.
jump=${VZ_BENCH_JUMPSCROLL:-100}
export VZ_CACHE="${VZ_CACHE:-/var/cache/vovuziva}"
export CCACHE_DIR="${CCACHE_DIR:-$VZ_CACHE/ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
exe=${VZ_BENCH_EXE:-$ROOT/build/win64/VOVUZIVA.exe}
if [ -z "${VZ_BENCH_EXE:-}" ]; then
  targets=(--target vovuziva vz_settings_maker)
else
  targets=(--target vz_settings_maker)
fi
cmake --preset win64 >/dev/null && cmake --build --preset win64 "${targets[@]}" >/dev/null ||
  { echo "the win64 build failed"; exit 1; }
wanted=" ${VZ_BENCH_TERMINALS:-vovuziva xterm urxvt st putty null} "
before_exe=${VZ_BENCH_BEFORE:-}
if [ -n "$before_exe" ]; then
  [ -f "$before_exe" ] || { echo "VZ_BENCH_BEFORE: no program $before_exe"; exit 1; }
  wanted+="before "
fi
need=()
[ $host = telnetd ] && need+=(socat)
[ $client = telnet ] && need+=(telnet) || need+=(socat)
[[ "$wanted" == *" xterm "* ]] && need+=(xterm)
[[ "$wanted" == *" urxvt "* ]] && need+=(urxvt)
[[ "$wanted" == *" st "* ]] && need+=(st)
[[ "$wanted" == *" putty "* ]] && need+=(putty)
for tool in "${need[@]}"; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/setup installs it)"; exit 1; }
done

source "$ROOT/tests/e2e/e2e_lib.sh"
e2e_private_prefix
E2E_WORK="$(mktemp -d /tmp/vz-bench-XXXXXX)"
mkdir -p "$E2E_WORK/run"
term_pid=
host_pid=
stop_terminal() {
  if [ -n "$term_pid" ]; then kill "$term_pid" 2>/dev/null || true; wait "$term_pid" 2>/dev/null || true; fi
  term_pid=
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  host_pid=
  local pids
  pids=$(e2e_program_pids || true)
  if [ -n "$pids" ]; then kill $pids 2>/dev/null || true; fi
  if [ -n "$E2E_SOCAT_PID" ]; then kill "$E2E_SOCAT_PID" 2>/dev/null || true; wait "$E2E_SOCAT_PID" 2>/dev/null || true; fi
  E2E_SOCAT_PID=
}
cleanup() { stop_terminal; e2e_stop_all; rm -rf "$E2E_WORK"; }

# The CPUs of the next terminal's run (run_cpus). With "fast", the host's too (host_pin), Xvfb and
# a Wine server still up are moved onto them, and slow_runs counts a run that found fewer than 3
# CPUs at full speed; a fixed list pins the terminal alone, as the script always did.
slow_runs=0 probed_runs=0 host_pin=()
pick_cpus() {
  run_cpus=$cpus
  if [ "$cpus" = fast ]; then
    local i out list full
    for i in $(seq 30); do
      out=$("$E2E_PYTHON" "$ROOT/bench/cpu_probe.py" 4) || { echo "the CPU probe failed" >&2; exit 1; }
      read -r list full <<<"$out"
      [ "$full" -ge 3 ] && break
      sleep 1
    done
    run_cpus=$list
    probed_runs=$((probed_runs + 1))
    [ "$full" -ge 3 ] || slow_runs=$((slow_runs + 1))
    host_pin=(taskset -c "$run_cpus")
    local p
    for p in $(pgrep wineserver); do
      # Only the server (wineserver or wineserver64) of this run's prefix: others belong to
      # whatever else runs Wine here.
      tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
        taskset -a -p -c "$run_cpus" "$p" >/dev/null 2>&1
    done
    taskset -a -p -c "$run_cpus" "$E2E_XVFB_PID" >/dev/null 2>&1
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

recordings=$ROOT/build/win64/bench-recordings
recorded=()
for s in $streams; do
  case $s in vim | less | nano | mc | tmux | bash) recorded+=("$s") ;; esac
done
if [ ${#recorded[@]} -gt 0 ]; then
  for tool in "${recorded[@]}"; do
    command -v $tool >/dev/null || { echo "$tool is not installed (scripts/setup installs it)"; exit 1; }
  done
  echo "recording ${recorded[*]} into build/win64/bench-recordings"
  "$E2E_PYTHON" "$ROOT/bench/throughput_record.py" "$recordings" "${recorded[@]}" ||
    { echo "could not record the programs"; exit 1; }
fi
for s in $streams; do
  "$E2E_PYTHON" "$ROOT/bench/throughput_streams.py" "$s" "$megabytes" "$E2E_WORK/stream-$s" "$recordings" ||
    { echo "could not make the stream $s"; exit 1; }
done

e2e_start_display || exit 1
# One settings file for the streams in a single-byte set, one for the UTF-8 stream (the host
# character set UTF-8, as the other terminals take it in a UTF-8 locale). The code page alone
# is not enough: the set kind must name the code page too (14), or the bytes are read as a
# single-byte set and the C1 range of the UTF-8 text as controls.
for set in default utf8; do
  mkdir -p "$E2E_WORK/run-$set"
  extra=()
  [ $set = utf8 ] && extra=(CodePage=262144 CharsetKind=14)
  (cd "$E2E_WORK/run-$set" && "$ROOT/scripts/wine-run" "$ROOT/build/win64/tests/vz_settings_maker.exe" \
    wendrosta.def SaveMode=2 "JumpScroll=$jump" "${extra[@]}") >/dev/null 2>&1 ||
    { echo "could not write the settings file"; exit 1; }
done
cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe" || exit 1
if [ -n "$before_exe" ]; then
  mkdir -p "$E2E_WORK/before"
  cp "$before_exe" "$E2E_WORK/before/VOVUZIVA.exe" || exit 1
fi

# The highest resident size (kB) of the processes given, read while they still run.
peak_kb() {
  local pid best=0 v
  for pid in "$@"; do
    v=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [[ "$v" =~ ^[0-9]+$ ]] && [ "$v" -gt "$best" ] && best=$v
  done
  echo "$best"
}

# Runs one terminal against a fresh host sending one stream; prints "MB/s method peak-kB" or
# "failed".
measure() { # name, stream, then the command, with PORT standing for the host's port and RUNDIR
  # for the program's folder; run on run_cpus (pick_cpus)
  local name=$1 stream=$2; shift 2
  local tag="$name-$stream"
  local result="$E2E_WORK/result-$tag"
  rm -f "$result" "$E2E_WORK/port-$tag"
  if [ $host = direct ]; then
    "${host_pin[@]}" "$E2E_PYTHON" "$ROOT/bench/throughput_host.py" "$E2E_WORK/stream-$stream" "$result" \
      --listen "$E2E_WORK/port-$tag" 2>>"$E2E_WORK/host-$tag.err" &
    host_pid=$!
    local wait_port
    for wait_port in $(seq 500); do
      [ -s "$E2E_WORK/port-$tag" ] && break
      kill -0 "$host_pid" 2>/dev/null || break
      sleep 0.02
    done
    E2E_PORT=$(cat "$E2E_WORK/port-$tag" 2>/dev/null)
    [ -n "$E2E_PORT" ] || { echo "the host did not start listening" >&2; echo failed; return; }
  else
    cat >"$E2E_WORK/host-$tag.sh" <<HOST
#!/bin/sh
VZ_BENCH_PORT=\$(cat "$E2E_WORK/port-$tag") exec "$E2E_PYTHON" "$ROOT/bench/throughput_host.py" "$E2E_WORK/stream-$stream" "$result" 2>>"$E2E_WORK/host-$tag.err"
HOST
    chmod 755 "$E2E_WORK/host-$tag.sh"
    e2e_start_telnet "$E2E_WORK/host-$tag.sh" || { echo failed; return; }
    echo "$E2E_PORT" >"$E2E_WORK/port-$tag"
  fi
  local dir="$E2E_WORK/run"
  if [ "$name" = vovuziva ] || [ "$name" = before ]; then
    dir="$E2E_WORK/run-default"
    [ "$stream" = utf8 ] && dir="$E2E_WORK/run-utf8"
    local from="$E2E_WORK/run/VOVUZIVA.exe"
    [ "$name" = before ] && from="$E2E_WORK/before/VOVUZIVA.exe"
    cp "$from" "$dir/VOVUZIVA.exe"
  fi
  local args=() a
  for a in "$@"; do a=${a//PORT/$E2E_PORT}; args+=("${a//RUNDIR/$dir}"); done
  (cd "$dir" && LANG=C.UTF-8 LC_ALL=C.UTF-8 exec taskset -c "$run_cpus" "${args[@]}") \
    >"$E2E_WORK/$tag.log" 2>&1 &
  term_pid=$!
  local i peak=0 p pids=
  for i in $(seq 6000); do
    [ -s "$result" ] && break
    kill -0 "$term_pid" 2>/dev/null || break
    # The program runs as a Wine process of its own, the others as the process started here.
    # Its processes are looked up once a second, not at every reading: the look-up lists every
    # process on the machine, which would load the CPUs of the run being measured.
    if [ "$name" = vovuziva ] || [ "$name" = before ]; then
      [ -n "$pids" ] && [ $((i % 10)) -ne 0 ] || pids=$(e2e_program_pids)
      p=$(peak_kb $pids)
    else
      p=$(peak_kb "$term_pid")
    fi
    [ "$p" -gt "$peak" ] && peak=$p
    sleep 0.1
  done
  if [ "$name" = vovuziva ] || [ "$name" = before ]; then p=$(peak_kb $(e2e_program_pids)); else p=$(peak_kb "$term_pid"); fi
  [ "$p" -gt "$peak" ] && peak=$p
  local alive=no
  kill -0 "$term_pid" 2>/dev/null && alive=yes
  stop_terminal
  if [ -s "$result" ]; then
    awk -v k="$peak" '{ printf "%.2f %s %d\n", $1 / $2 / 1000000, $3, k }' "$result"
  else
    mkdir -p "$ROOT/build/win64/artifacts"
    cat "$E2E_WORK/$tag.log" "$E2E_WORK/host-$tag.err" "$E2E_WORK/socat.log" \
      >"$ROOT/build/win64/artifacts/throughput-$tag.log" 2>/dev/null
    echo "failed (running at the end: $alive; log in build/win64/artifacts/throughput-$tag.log)" >&2
    echo failed
  fi
}

command_of() { # terminal name: its command line, PORT standing for the host's port
  local connect="telnet -8 127.0.0.1 PORT"
  [ $client = socat ] && connect="socat -b 1048576 STDIO,rawer TCP:127.0.0.1:PORT"
  case $1 in
    vovuziva | before) echo "$ROOT/scripts/wine-run RUNDIR/VOVUZIVA.exe TELNET://127.0.0.1:PORT" ;;
    xterm) echo "xterm -geometry 80x25 -e $connect" ;;
    urxvt) echo "urxvt -fn xft:DejaVu_Sans_Mono:size=10 -geometry 80x25 -e $connect" ;;
    st) echo "st -f DejaVu_Sans_Mono:size=10 -g 80x25 -e $connect" ;;
    putty) echo "putty -geometry 80x25 -telnet -P PORT 127.0.0.1" ;;
    null) echo "$E2E_PYTHON $ROOT/bench/throughput_null.py 127.0.0.1 PORT" ;;
  esac
}
label_of() {
  case $1 in
    vovuziva) echo "VOVUZIVA (Wine)" ;; before) echo "VOVUZIVA before" ;; xterm) echo xterm ;; urxvt) echo rxvt-unicode ;;
    st) echo st ;; putty) echo "PuTTY (GTK)" ;; null) echo "null client" ;;
  esac
}

cpus_text="CPUs $cpus"
[ "$cpus" = fast ] && cpus_text="the CPUs at full speed before each run"
echo "streams: $megabytes MB each, JumpScroll $jump, terminals on $cpus_text, $runs run(s) each," \
  "host $host, client $client, load average $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A rate method peak figures run_rate
terminals=()
for t in vovuziva before xterm urxvt st putty null; do [[ "$wanted" == *" $t "* ]] && terminals+=("$t"); done
# The runs of one stream take the terminals in turn, so that a slow spell of the machine falls
# on every terminal's runs alike instead of on all the runs of one.
for s in $streams; do
  for t in "${terminals[@]}"; do figures[$t,$s]= method[$t,$s]=- peak[$t,$s]=0; done
  for ((r = 0; r < runs; r++)); do
    for t in "${terminals[@]}"; do
      read -r -a cmd <<<"$(command_of $t)"
      # Font names carry no spaces on the command line above; they get them back here.
      for i in "${!cmd[@]}"; do cmd[$i]=${cmd[$i]//DejaVu_Sans_Mono/DejaVu Sans Mono}; done
      pick_cpus
      out=$(measure "$t" "$s" "${cmd[@]}")
      [ "$out" = failed ] && continue
      read -r f m kk <<<"$out"
      figures[$t,$s]+="$f "
      run_rate[$t,$s,$r]=$f
      method[$t,$s]=$m
      [ "$kk" -gt "${peak[$t,$s]}" ] && peak[$t,$s]=$kk
    done
  done
  for t in "${terminals[@]}"; do
    if [ -n "${figures[$t,$s]}" ]; then
      rate[$t,$s]=$(printf '%s\n' ${figures[$t,$s]} | sort -g | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    else
      rate[$t,$s]=failed
    fi
  done
done

printf '%-16s' "MB/s"
for s in $streams; do printf ' %9s' "$s"; done
printf '   peak memory (MB, largest stream)\n'
for t in "${terminals[@]}"; do
  printf '%-16s' "$(label_of $t)"
  k=0
  for s in $streams; do
    printf ' %9s' "${rate[$t,$s]:--}"
    [ "${peak[$t,$s]:-0}" -gt "$k" ] && k=${peak[$t,$s]}
  done
  awk -v k="$k" 'BEGIN { printf "   %.1f\n", k / 1024 }'
done
echo "end of each stream found by: $(for t in "${terminals[@]}"; do for s in $streams; do
  echo "${method[$t,$s]:-}"; done; done | sort | uniq -c | awk '{ printf "%s%s (%d)", sep, $2, $1; sep = ", " }')"
# For every stream: the program against the faster of rxvt-unicode and st, and against the host's
# ceiling (the null client), each from the medians above.
if [[ "$wanted" == *" vovuziva "* ]]; then
  printf '%-9s %28s %22s' stream "VOVUZIVA / faster X terminal" "VOVUZIVA / host ceiling"
  [ -n "$before_exe" ] && printf ' %16s %28s' "VOVUZIVA / before" "before / faster X terminal"
  printf '\n'
  for s in $streams; do
    o=${rate[vovuziva,$s]:-} best=0 who= x=- c=- bo=- bx=-
    for t in urxvt st; do
      v=${rate[$t,$s]:-}
      [[ "$v" =~ ^[0-9.]+$ ]] || continue
      if awk -v a="$v" -v b="$best" 'BEGIN { exit !(a > b) }'; then best=$v who=$t; fi
    done
    if [[ "$o" =~ ^[0-9.]+$ ]]; then
      [ -n "$who" ] && x=$(awk -v o="$o" -v b="$best" -v w="$(label_of $who)" 'BEGIN { printf "%.2f (%s)", o / b, w }')
      n=${rate[null,$s]:-}
      [[ "$n" =~ ^[0-9.]+$ ]] && c=$(awk -v o="$o" -v n="$n" 'BEGIN { printf "%.2f", o / n }')
    fi
    b=${rate[before,$s]:-}
    if [[ "$b" =~ ^[0-9.]+$ ]]; then
      [[ "$o" =~ ^[0-9.]+$ ]] && bo=$(awk -v o="$o" -v b="$b" 'BEGIN { printf "%.2f", o / b }')
      [ -n "$who" ] && bx=$(awk -v o="$b" -v b="$best" -v w="$(label_of $who)" 'BEGIN { printf "%.2f (%s)", o / b, w }')
    fi
    printf '%-9s %28s %22s' "$s" "$x" "$c"
    [ -n "$before_exe" ] && printf ' %16s %28s' "$bo" "$bx"
    printf '\n'
  done
fi
# The same two ratios run by run, as the median and the range of the runs: the terminals of one
# run follow each other within seconds, so each run's ratio is taken at one speed of the
# machine, while the medians above may come from runs minutes apart.
spread() { # ratios...: "median (least-most)", or "-"
  [ $# -gt 0 ] || { echo -; return; }
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
if [[ "$wanted" == *" vovuziva "* ]]; then
  printf '%-9s %34s %34s\n' stream "run by run / faster X terminal" "run by run / host ceiling"
  for s in $streams; do
    x=() c=()
    for ((r = 0; r < runs; r++)); do
      o=${run_rate[vovuziva,$s,$r]:-}
      [ -n "$o" ] || continue
      best=
      for t in urxvt st; do
        v=${run_rate[$t,$s,$r]:-}
        [ -n "$v" ] || continue
        if [ -z "$best" ] || awk -v a="$v" -v b="$best" 'BEGIN { exit !(a > b) }'; then best=$v; fi
      done
      [ -n "$best" ] && x+=("$(awk -v o="$o" -v b="$best" 'BEGIN { printf "%.4f", o / b }')")
      n=${run_rate[null,$s,$r]:-}
      [ -n "$n" ] && c+=("$(awk -v o="$o" -v n="$n" 'BEGIN { printf "%.4f", o / n }')")
    done
    printf '%-9s %34s %34s\n' "$s" "$(spread "${x[@]}")" "$(spread "${c[@]}")"
  done
fi
[ "$cpus" = fast ] &&
  echo "runs on fewer than 3 CPUs at full speed (none found after 30 s): $slow_runs of $probed_runs"
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit
}

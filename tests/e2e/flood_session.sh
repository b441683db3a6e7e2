#!/usr/bin/env bash
# End to end: host output as fast as the program takes it (the throughput benchmark's host and its
# UTF-8 and mixed streams, a few megabytes each, through a telnet connection): the program must
# take all of it and answer the host's device-attributes request after the last byte, and still
# run. Coloured text, UTF-8 text and line ends meet the end of the receive ring's storage many
# times over, at whatever places the receives leave them.
#
# Usage: flood_session.sh VOVUZIVA.exe vz_settings_maker.exe ARTIFACTS_DIR
set -uo pipefail
exe=$1 maker=$2 artifacts=$3
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/e2e_lib.sh"
e2e_open flood "$artifacts"

# Lines of UTF-8 text that each begin with a colour: the text right after the sequence runs on to
# wherever the ring's storage ends.
"$E2E_PYTHON" - "$E2E_WORK/stream-coloured" "${E2E_FLOOD_MB:-6}" <<'PY'
import sys
words = ["h\u00e9llo", "w\u00f6rld", "\u00e7a", "na\u00efve", "\u00fcber", "caf\u00e9", "s\u00f8"]
out, total, i = bytearray(), int(float(sys.argv[2]) * 1000000), 0
while len(out) < total:
    out += ("\x1b[%dm" % (31 + i % 7) + " ".join(words[(i + k) % 7] for k in range(1 + i % 9)) +
            "\r\n").encode()
    i += 1
open(sys.argv[1], "wb").write(out[:total])
PY
for stream in coloured utf8 mixed; do
  extra=()
  [ "$stream" != mixed ] && extra=(CodePage=262144 CharsetKind=14)
  [ "$stream" = coloured ] ||
    "$E2E_PYTHON" "$E2E_ROOT/bench/throughput_streams.py" "$stream" "${E2E_FLOOD_MB:-6}" \
      "$E2E_WORK/stream-$stream" || { e2e_fail "no $stream stream"; continue; }
  e2e_start_display || exit 1
  e2e_settings "$maker" SaveMode=2 JumpScroll=100 "${extra[@]}" || exit 1
  cp "$exe" "$E2E_WORK/run/VOVUZIVA.exe"
  "$E2E_PYTHON" "$E2E_ROOT/bench/throughput_host.py" "$E2E_WORK/stream-$stream" \
    "$E2E_WORK/result-$stream" --listen "$E2E_WORK/port-$stream" 2>"$E2E_WORK/host-$stream.err" &
  host=$!
  echo "$host" >>"$E2E_WORK/host.pids"
  for _ in $(seq 200); do [ -s "$E2E_WORK/port-$stream" ] && break; sleep 0.05; done
  port=$(cat "$E2E_WORK/port-$stream" 2>/dev/null)
  e2e_log "flood: the $stream stream to the program on 127.0.0.1:$port"
  e2e_start_program "$E2E_WORK/run/VOVUZIVA.exe" "TELNET://127.0.0.1:$port"
  for i in $(seq 900); do
    [ -s "$E2E_WORK/result-$stream" ] && break
    # A program that went down answers nothing more.
    ((i % 20)) || [ -n "$(e2e_program_pids)" ] || break
    sleep 0.1
  done
  read -r bytes seconds how <"$E2E_WORK/result-$stream" 2>/dev/null || how=
  if [ "$how" = reply ]; then
    e2e_log "flood: $bytes bytes of the $stream stream taken and answered in $seconds s"
  else
    e2e_fail "the program did not answer after the $stream stream (${how:-no result})"
    grep -a -i "page fault\|exception" "$E2E_WORK/wine.log" | head -5
  fi
  [ -n "$(e2e_program_pids)" ] || e2e_fail "the program ended during the $stream stream"
  e2e_keep wine.log "$stream.wine.log"
  e2e_stop_all
  wait "$host" 2>/dev/null
done

e2e_close

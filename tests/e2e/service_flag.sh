#!/usr/bin/env bash
# Service flags on the real server, SIPp as the phone. 201 calls flag 150
# twice: its srvflags row holds "true", then "false", and the gong prompts
# are played. With allow_ext "202" 201's call changes nothing. In mode
# "clock" with today's column "0:00-24:00" the keep-alive pass writes
# state and last "false" within 16 s of the start; with the column empty
# they become "true". Loopback in a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_FLAG_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_FLAG_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces service_flag' EXIT

bash "$src/scripts/first-extensions.sh" "$run"
first_start
pass201=$(extension_password 201)
add_row srvflags 1 "<state>false</state>"
account 3 srvflags 1 150
column() { sed -n "s|.*<$3>\([^<]*\)</$3>.*|\1|p" "$run/$1/$2.xml"; }
# flag_call NAME: 201 calls 150 and hangs up 2 s later (or on the BYE).
flag_call() {
  sipp_call "$1" call_keys.xml 6010 "201;150" USER=201 PASS="$pass201" \
    KEYS='<pause milliseconds="200"/>' HOLD=2000 -auth_uri 150@localhost
}
gongs() { grep -c -F "Play audio_moh/bi_gong$1.wav" "$tmp/deravud.log"; }

must "the server starts" start
must "201 calls the flag" flag_call on
must "the flag is set" eval '[ "$(column srvflags 1 state)" = true ]'
must "the first gong was played" grep -q -F "Play " "$tmp/deravud.log"
must "201 calls the flag again" flag_call off
must "the flag is cleared" eval '[ "$(column srvflags 1 state)" = false ]'
stop
must "both prompts of the pair were played" eval \
  'grep -q "Play .*bi_gong1.wav" "$tmp/deravud.log" && grep -q "Play .*bi_gong2.wav" "$tmp/deravud.log"'

set_column srvflags 1 allow_ext 202
must "the server starts (allow_ext 202)" start
must "201 calls the flag (not allowed)" flag_call refused
must "the flag is unchanged" eval '[ "$(column srvflags 1 state)" = false ]'
stop

# The clock: today's column covers the whole day, so the schedule says
# "false"; an empty column says "true".
today=$(date -u +%a | tr 'A-Z' 'a-z')
set_column srvflags 1 allow_ext ""
set_column srvflags 1 state true
set_column srvflags 1 mode clock
set_column srvflags 1 "$today" "0:00-24:00"
clocked() {  # clocked VALUE: state and last become VALUE within 16 s
  local i
  for i in $(seq 160); do
    [ "$(column srvflags 1 state)" = "$1" ] && [ "$(column srvflags 1 last)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "state $(column srvflags 1 state), last $(column srvflags 1 last)"
  return 1
}
must "the server starts (clock)" start
must "the clock pass wrote false within 16 s" clocked false
stop
set_column srvflags 1 "$today" ""
must "the server starts (clock, empty column)" start
must "the clock pass wrote true within 16 s" clocked true
stop
exit $fail

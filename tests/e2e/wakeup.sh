#!/usr/bin/env bash
# Wake-up calls on the real server, SIPp as the phone. 201's wakeup is set
# in its row file to the current minute (the zone is GMT) before the start,
# in the first half of a minute (a server that starts in the next minute
# takes the time for tomorrow's): soon a call from the system reaches
# 201's phone, which answers, hears the wake-up prompt and presses 1: the
# server snoozes it (wakeup now plus 5 minutes in the row file) and sends
# BYE. The second case (label "long", about 80 s): 201 dials *62 and the
# digits of a minute at least 20 s ahead, hears "wkc", its row holds the
# time and the call comes for that minute. Loopback in a network namespace
# of its own.
# Args: path of deravud, build dir, "long" for the second case only.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
mode=${3:-short}
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_WAKEUP_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_WAKEUP_INNER=1 exec timeout 400 unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces wakeup' EXIT

bash "$src/scripts/first-extensions.sh" "$run"
# The caller hears the wake-up prompts, not the log line alone.
must "the prompt set is copied in before the first start" \
  bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
first_start
pass201=$(extension_password 201)
set_column domains 1 camp_enabled false
set_column extensions 1 mb_enable false
column() { sed -n "s|.*<$3>\([^<]*\)</$3>.*|\1|p" "$run/$1/$2.xml"; }
python3 "$src/tests/e2e/rtp/dtmf_pcap.py" "$tmp/key1.pcap" 1 16000
# The phone answers the system's call (any From and To) and presses 1.
# answers NAME SECONDS: within SECONDS.
answers() {
  sipp_scenario "$1" phone_answer_key.xml CALLEE='.*' CALLER='.*' \
    DELAY=200 WAIT=1500 KEYPCAP="$tmp/key1.pcap"
  sipp_once "$1" 6010 "x" "$2" -mp 7010
}
minutes_of() { echo $((10#${1%%:*} * 60 + 10#${1##*:})); }

# Waits for the first half of a minute (at most 30 s).
first_half_minute() { while [ "$(date -u +%-S)" -ge 30 ]; do sleep 0.2; done; }

if [ "$mode" != long ]; then
  first_half_minute
  now=$(date -u +%-H:%M)
  set_column extensions 1 wakeup "$now"
  must "the server starts" start
  must "the server started within the minute of the wake-up time" \
    eval '[ "$(date -u +%-H:%M)" = "$now" ]'
  must "201 registers" sipp_register 201 "$pass201" 6010
  must "the wake-up call came, was answered, 1 pressed and the server hung up" answers woken 90
  must "the call was placed as a wake-up call" grep -q "Wakeup call for 201@localhost" "$tmp/deravud.log"
  must "the wake-up prompt was played" grep -q "Play .*wk_" "$tmp/deravud.log"
  snoozed() {
    local w
    w=$(column extensions 1 wakeup)
    echo "wakeup $w, ordered $now"
    [ -n "$w" ] || return 1
    local d=$((($(minutes_of "$w") - $(minutes_of "$now") + 1440) % 1440))
    [ "$d" -ge 4 ] && [ "$d" -le 7 ]
  }
  must "1 snoozed the call by 5 minutes" snoozed
  stop
  exit $fail
fi

# The long case: the time entered by star code.
must "the server starts (long)" start
must "201 registers (long)" sipp_register 201 "$pass201" 6010
# A minute at least 20 s ahead, so that the dialogue ends before it. Always
# four digits: the dialogue waits for HHMM ("0008" at 00:07).
now_s=$(date -u +%s)
ahead=1
[ $((now_s % 60)) -ge 40 ] && ahead=2
due_s=$(((now_s / 60 + ahead) * 60))
next=$(date -u -d "@$due_s" +%H%M)
keys=""
for ((i = 0; i < ${#next}; i++)); do
  python3 "$src/tests/e2e/rtp/dtmf_pcap.py" "$tmp/w$i.pcap" "${next:i:1}" $(((i + 1) * 16000))
  keys="$keys<pause milliseconds=\"400\"/><nop><action><exec play_pcap_audio=\"$tmp/w$i.pcap\"/></action></nop>"
done
must "201 dials *62 and the next minute" \
  sipp_call set62 call_keys.xml 6015 "201;*62" USER=201 PASS="$pass201" \
  KEYS="$keys" HOLD=2000 -auth_uri "*62@localhost"
must "the time was confirmed" grep -q "Play .*wk_on.wav" "$tmp/deravud.log"
must "the row holds the time" eval '[ -n "$(column extensions 1 wakeup)" ]'
# The call is due in that minute at the seconds the dialogue ended (the
# server keeps them) and placed by a pass every 15 s or less: the bound
# leaves two minutes beyond the minute's start.
must "the wake-up call came for that minute" answers woken_long $((due_s - $(date -u +%s) + 120))
stop
exit $fail

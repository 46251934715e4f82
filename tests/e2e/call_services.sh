#!/usr/bin/env bash
# Services of calls between extensions on the real server, SIPp as the
# phones. Recording: with the domain's rec_internal "true" a call from 201
# to 202 is recorded under the configured name; an INFO with X-ClientCode
# renames it with the code; the WAV is 8000 Hz mono 16-bit PCM (GSM with
# record_compress "true"), as long as the talk time within 1 s, and holds
# both tones the phones played (600 Hz one way, 1400 Hz the other).
# Intercom: 201 dials the intercom code and 202 with 201 on 202's picom
# list, and 202 rings with the auto-answer tone; without the permission
# 202 is rung as an ordinary call. Camp-on: while 203 talks with 202 (one
# line), 201 calls 202, gets the callback offer and books it with RFC 4733
# key 1; when 203 hangs up 201's phone rings with 202 as the caller, key 1
# there rings 202 with 201 as the caller, and they talk.
# The working folder is the README's (first-extensions.sh and the prompt
# set) with 203 added; everything runs on loopback in a network namespace
# of its own; a failed run keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
rtp=$src/tests/e2e/rtp
if [ "${DERAVUD_SERVICES_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3 sox; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_SERVICES_INNER=1 exec timeout 240 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces call_services' EXIT

a_port=6410 a_phone_port=6420 b_port=6430 c_port=6440
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))

# A setting of pbx.xml (server down): set_setting NAME VALUE.
set_setting() {
  if grep -q "<$1>" "$run/pbx.xml"; then
    sed -i "s|<$1>[^<]*</$1>|<$1>$2</$1>|" "$run/pbx.xml"
  elif grep -q "<$1/>" "$run/pbx.xml"; then
    sed -i "s|<$1/>|<$1>$2</$1>|" "$run/pbx.xml"
  else
    sed -i "s|</pbx-config>|<$1>$2</$1></pbx-config>|" "$run/pbx.xml"
  fi
}

three_extensions prompts

# --- Recording with a client matter code.
for hz in 600 1400; do
  python3 "$rtp/tone.py" "$tmp/tone$hz.alaw" alaw 8 $hz
  python3 "$rtp/payload_pcap.py" "$tmp/tone$hz.pcap" 8 160 160 "$tmp/tone$hz.alaw"
done
set_column domains 1 rec_internal true
set_setting record_location '$r/$d/$t-$u-$n-$c.wav'

# The one recording of the call, named with the code: recorded CODE.
recording() {
  local files
  files=$(find "$run/recordings" -name '*.wav' -newer "$tmp/mark" 2>/dev/null)
  echo "recordings: $files"
  [ "$(echo "$files" | grep -c .)" = 1 ] && echo "$files" | grep -q -- "-201-202-$1\.wav$" &&
    echo "$files" >"$tmp/recording"
}
# The recording's format (soxi) and length against the talk time of trace
# NAME: recording_format NAME ENCODING ("Signed Integer PCM" or "GSM").
recording_format() {
  local wav talk
  wav=$(cat "$tmp/recording")
  talk=$(python3 -c "print($(trace_time "$1" '^BYE ') - $(trace_time "$1" '^SIP/2.0 200 '))")
  echo "$(soxi -r "$wav") $(soxi -c "$wav") $(soxi -e "$wav") $(soxi -D "$wav") s, talk $talk s"
  [ "$(soxi -r "$wav") $(soxi -c "$wav")" = "8000 1" ] && [ "$(soxi -e "$wav")" = "$2" ] &&
    python3 -c "import sys; sys.exit(not abs($(soxi -D "$wav") - $talk) <= 1)"
}
# Both tones are in the recording: each of 600 and 1400 Hz carries at
# least 100 times the energy of the frequencies between them.
recording_tones() {
  sox "$(cat "$tmp/recording")" -t raw -e signed -b 16 -c 1 -r 8000 "$tmp/recording.raw" &&
    python3 - "$tmp/recording.raw" <<'EOF'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data)
def power(hz):
    k = 2 * math.cos(2 * math.pi * hz / 8000)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2
tones = [power(600), power(1400)]
others = max(power(hz) for hz in (800, 1000, 1200))
print("600 Hz %.3g, 1400 Hz %.3g, others at most %.3g" % (tones[0], tones[1], others))
assert min(tones) > 100 * others
EOF
}
recorded_call() {  # recorded_call TAG ENCODING
  local b
  touch "$tmp/mark"
  sipp_call "b$1" phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=500 \
    PCAP="$tmp/tone1400.pcap" &
  b=$!
  pids="$pids $b"
  must "202 listens ($1)" wait_udp_port $b_port
  must "201 calls 202, sends the client matter code 4711 and hangs up ($1)" \
    sipp_call "a$1" call_client_code.xml $a_port "201;202" USER=201 PASS="$pass201" \
    PCAP="$tmp/tone600.pcap" BEFORE=2000 CODE=4711 AFTER=3000 -auth_uri 202@localhost
  must "202 answered and got the BYE ($1)" wait $b
  sleep 1
  must "the call was recorded under the name with the code ($1)" recording 4711
  must "the recording is 8000 Hz mono $2, as long as the talk ($1)" recording_format "a$1" "$2"
  must "the recording holds both phones' tones ($1)" recording_tones
}
must "start with recording of internal calls" start
must "202 registers" sipp_register 202 "$pass202" $b_port
rows=$(cdr_rows)
recorded_call pcm "Signed Integer PCM"
# The record keeps the name the recording started under and the code that
# fills its placeholder: record_names_recording BEFORE.
record_names_recording() {
  local file
  file=$(new_records "$1" 1) || return 1
  python3 - "$file" "$(cat "$tmp/recording")" "$run/" <<'EOF'
import re, sys
row = open(sys.argv[1]).read()
col = lambda name: (re.search("<%s>([^<]*)</%s>" % (name, name), row) or [None, ""])[1]
print(row)
assert col("cmc") == "4711", col("cmc")
assert sys.argv[3] + col("rec").replace("%cmc%", col("cmc")) == sys.argv[2], col("rec")
EOF
}
must "the record names the recording and its code" record_names_recording "$rows"
stop
set_setting record_compress true
must "restart with compressed recordings" start
must "202 registers again" sipp_register 202 "$pass202" $b_port
recorded_call gsm GSM

# --- Intercom: "*90" and the extension.
# intercom_call TAG: 201 dials *90202, 202 answers, 201 hangs up after 1 s.
intercom_call() {
  local b
  must "202 registers ($1)" sipp_register 202 "$pass202" $b_port
  sipp_call "b$1" phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
    PCAP="$tmp/tone1400.pcap" &
  b=$!
  pids="$pids $b"
  must "202 listens ($1)" wait_udp_port $b_port
  must "201 dials *90202: 200, BYE answered ($1)" \
    sipp_call "a$1" call_listen.xml $a_port "201;*90202" USER=201 PASS="$pass201" \
    PCAP="$tmp/tone600.pcap" TALK=1000 -auth_uri "*90202@localhost"
  must "202 rang with 201 as the caller and To 202, answered, got the BYE ($1)" wait $b
}
stop
set_column domains 1 rec_internal false
set_column extensions 2 picom 201
must "restart with 201 on 202's intercom list" start
m=$(wc -l <"$tmp/deravud.log")
intercom_call intercom
must "202's INVITE asks for the answer at once (intercom)" \
  grep -q "^Call-Info:.*answer-after=0" "$tmp/bintercom.msg"
stop
set_column extensions 2 picom ""
must "restart without the intercom permission" start
m=$(wc -l <"$tmp/deravud.log")
intercom_call plain
must "the permission was missing" eval \
  "tail -n +$m '$tmp/deravud.log' | grep -q 'No permission for intercom to .*202'"
must "202 was rung as an ordinary call (no answer-at-once)" \
  eval "! grep -q 'answer-after' '$tmp/bplain.msg'"

# --- Camp-on: 203 talks with 202, which has one line; 201 calls 202, gets
# the callback offer and books it with key 1. When 203 hangs up, 201's
# phone rings with 202 as the caller; key 1 there rings 202 with 201 as
# the caller, and they talk until 202 hangs up.
keys=/usr/share/sip-tester
stop
set_column domains 1 camp_enabled true
set_column extensions 2 lines 1
must "restart with camp-on and one line for 202" start
must "201's phone registers" sipp_register 201 "$pass201" $a_phone_port
must "202 registers (camp-on)" sipp_register 202 "$pass202" $b_port
sipp_call bbusy phone_answer.xml $b_port "x" CALLEE=202 CALLER=203 DELAY=0 PCAP="$tmp/tone1400.pcap" &
b=$!
sipp_call aphone phone_answer_key.xml $a_phone_port "x" CALLEE=201 CALLER=202 DELAY=300 \
  WAIT=2500 KEYPCAP="$keys/dtmf_2833_1.pcap" &
a_phone=$!
pids="$pids $b $a_phone"
must "the phones listen (camp-on)" eval "wait_udp_port $b_port && wait_udp_port $a_phone_port"
sipp_call cbusy call_listen.xml $c_port "203;202" USER=203 PASS="$pass203" \
  PCAP="$tmp/tone600.pcap" TALK=6000 -auth_uri 202@localhost &
c=$!
pids="$pids $c"
sleep 1.5
m=$(wc -l <"$tmp/deravud.log")
must "201 calls the busy 202: the offer answers, key 1, hang-up" \
  sipp_call aoffer call_key.xml $a_port "201;202" USER=201 PASS="$pass201" \
  WAIT=1500 KEYPCAP="$keys/dtmf_2833_1.pcap" HOLD=1000 -auth_uri 202@localhost
must "203 talked with 202 and hung up" wait $c
must "202 got 203's BYE" wait $b
sipp_call bcallback phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  TALK=3000 AFTER=3000 PCAP="$tmp/tone1400.pcap" &
b=$!
pids="$pids $b"
must "202 rang with 201 as the caller, answered, talked and hung up" wait $b
must "201's phone rang with 202 as the caller, answered, pressed 1, got the BYE" wait $a_phone

exit $fail

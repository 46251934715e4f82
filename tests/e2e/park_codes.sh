#!/usr/bin/env bash
# Park, retrieve, listen and barge by star code on the real server, SIPp
# as the phones. 203 calls 201, whose phone answers; a second SIPp with
# 201's credentials dials the park code "*85": 201's phone gets BYE and
# 203's call waits on 201's own orbit, hearing the domain's music until
# 202 dials "*86201" and talks with 203 (203's audio reaches 202 through
# the server). "*77202" the same way
# sends 203's call to 202, whose phone rings with 203 as the caller; 201's
# leg ends. Then 203 calls 202;
# 201 (listen "*") dials "*83202" and hears both parties' tones while
# neither party receives 201's own; "*81202" barges in and "*82202" teaches, 201 receiving audio
# each time. Loopback in a
# network namespace of its own; a failed run keeps its traces.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_PARK_CODES_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PARK_CODES_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces park_codes' EXIT

a_port=6610 a2_port=6620 b_port=6630 c_port=6640
a_media=$((a_port + 1000)) a2_media=$((a2_port + 1000))
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))

three_extensions prompts
set_column extensions 1 listen "*"
set_column extensions 1 barge "*"
set_column extensions 1 teach "*"
must "the server starts" start
must "201 registers" sipp_register 201 "$pass201" $a_port
must "202 registers" sipp_register 202 "$pass202" $b_port

# code NAME NUMBER HOLD: 201's second SIPp dials NUMBER and stays HOLD ms,
# sending no audio.
code() {
  sipp_call "$1" call_keys.xml $a2_port "201;$2" USER=201 PASS="$pass201" \
    KEYS='<pause milliseconds="200"/>' HOLD="$3" -auth_uri "$2@localhost"
}
# talking NAME CALLEE PORT [PHONE_PCAP CALLER_PCAP]: CALLEE's phone answers
# 203's call and stays (in the background) until the server's BYE; 203 calls
# with audio (in the background) and stays until BYE.
talking() {
  sipp_call "p$1" phone_answer_stay.xml "$3" "x" CALLEE=$2 CALLER=203 DELAY=0 \
    GAP=30000 PCAP="${4:-$pcap}" &
  phone=$!
  pids="$pids $phone"
  wait_udp_port "$3"
  sipp_call "c$1" call_audio_until_bye.xml $c_port "203;$2" USER=203 PASS="$pass203" \
    PCAP="${5:-$pcap}" -auth_uri "$2@localhost" &
  caller=$!
  pids="$pids $caller"
  wait_for_text "$tmp/c$1.msg" 10 "^SIP/2.0 200 "
}
packets_to() {  # packets_to TAG PORT: PCMA packets to the port
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp -Y "udp.dstport == $2 && rtp.p_type == 8" \
    -T fields -e frame.number 2>/dev/null | grep -c .
}

# --- Park by code, retrieve by code.
must "tshark captures (park)" start_capture park
talking park 201 $a_port
m=$(wc -l <"$tmp/deravud.log")
must "201 dials *85: answered" code apark "*85" 1500
must "201's phone got the server's BYE" wait $phone
must "the call was parked (the park prompt speaks the orbit)" eval \
  "tail -n +$m '$tmp/deravud.log' | grep -q 'Play audio_en/code_park.wav'"
must "202 dials *86201, talks and hangs up" \
  sipp_call bretrieve call_listen.xml $b_port "202;*86201" USER=202 PASS="$pass202" \
  PCAP="$pcap" TALK=3000 -auth_uri "*86201@localhost"
must "203 got the BYE of 202's hang-up" wait $caller
stop_capture
must "202 got 203's audio" eval '[ "$(packets_to park $b_media)" -ge 60 ]'
music_while_parked() {
  local parked picked level
  parked=$(trace_time ppark "^BYE ") && picked=$(trace_time bretrieve "^SIP/2.0 200 ") || return 1
  level=$(rtp_level park $c_media "$(sdp_port cpark $c_media)" "$parked + 0.3" "$picked")
  echo "packets and level to 203 while parked: $level"
  set -- $level
  [ "$1" -ge 30 ] && python3 -c "import sys; sys.exit(not $2 > -40)"
}
must "203 heard music from the server until 202 picked it up" music_while_parked

# --- Transfer by code: 203's call to 201 goes to 202, whose phone rings
# with 203 as the caller; 201's leg ends.
talking transfer 201 $a_port
sipp_call btransfer phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=203 \
  DELAY=200 TALK=1500 AFTER=500 PCAP="$pcap" &
target=$!
pids="$pids $target"
must "202 listens (transfer)" wait_udp_port $b_port
must "201 dials *77202: answered" code atransfer "*77202" 1500
must "201's phone got the server's BYE (transfer)" wait $phone
must "202 rang with 203 as the caller, answered and hung up" wait $target
must "203 got the BYE of 202's hang-up (transfer)" wait $caller

# --- Listen, then barge, on 203's call to 202. Each sends a tone of its
# own: 202 700 Hz, 203 500 Hz, the listener 1500 Hz, which neither party
# may receive.
for f in 500 700 1500; do
  python3 "$src/tests/e2e/rtp/tone.py" "$tmp/t$f.raw" alaw 40 $f
  python3 "$src/tests/e2e/rtp/payload_pcap.py" "$tmp/t$f.pcap" 8 160 160 "$tmp/t$f.raw"
done
must "tshark captures (listen)" start_capture listen
talking listen 202 $b_port "$tmp/t700.pcap" "$tmp/t500.pcap"
m=$(wc -l <"$tmp/deravud.log")
t0=$(date +%s.%N)
must "201 dials *83202, sends its tone and listens" \
  sipp_call alisten call_listen.xml $a2_port "201;*83202" USER=201 PASS="$pass201" \
  PCAP="$tmp/t1500.pcap" TALK=3000 -auth_uri "*83202@localhost"
must "the listen was set up (nothing refused, no prompt)" eval \
  "! tail -n +$m '$tmp/deravud.log' | grep -q 'code_unavailable.wav\|Listen: No call\|other call legs'"
stop_capture
must "201 received the call's audio" eval '[ "$(packets_to listen $a2_media)" -ge 40 ]'
if /usr/bin/python3 -c "import numpy" 2>/dev/null; then
  tshark -r "$tmp/listen.pcap" -F pcap -w "$tmp/listen_libpcap.pcap" 2>/dev/null
  must "201 heard both parties; neither party got 201's tone" \
    /usr/bin/python3 "$src/tests/e2e/rtp/conference_tones.py" "$tmp/listen_libpcap.pcap" "$t0" \
    "$a2_media:1:3:500+700:1500:40" "$b_media:1:3:500:1500:40" "$c_media:1:3:700:1500:40"
fi
must "tshark captures (barge)" start_capture barge
m=$(wc -l <"$tmp/deravud.log")
must "201 dials *81202 and barges in" code abarge "*81202" 3000
must "the barge was set up" eval \
  "! tail -n +$m '$tmp/deravud.log' | grep -q 'code_unavailable.wav\|barge in: No call\|other call legs'"
stop_capture
must "201 received audio while barging" eval '[ "$(packets_to barge $a2_media)" -ge 40 ]'
must "tshark captures (teach)" start_capture teach
m=$(wc -l <"$tmp/deravud.log")
must "201 dials *82202 and teaches" code ateach "*82202" 3000
must "the teach was set up" eval \
  "! tail -n +$m '$tmp/deravud.log' | grep -q 'code_unavailable.wav\|Teach: No call\|other call legs'"
stop_capture
must "201 received audio while teaching" eval '[ "$(packets_to teach $a2_media)" -ge 40 ]'
kill $caller $phone 2>/dev/null
stop
exit $fail

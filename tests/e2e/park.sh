#!/usr/bin/env bash
# Park by REFER on the real server, SIPp as the phones: 201 calls 202 and
# refers it to the park code ("*85" alone: the orbit is 201's own); 201
# gets 202 Accepted, both NOTIFYs and the BYE, and 202 hears music on hold
# from the server. 203 dials the retrieve code with the orbit ("*86201")
# and talks with the parked 202. With the domain's park_reminder "3" a
# parked call nobody retrieves rings 201's phone again about 3 s later.
# The working folder is the README's (first-extensions.sh and the prompt
# set) with 203 added; everything runs on loopback in a network namespace
# of its own; a failed run keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_PARK_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PARK_INNER=1 exec timeout 200 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces park' EXIT

a_port=6610 a2_port=6620 b_port=6630 c_port=6640
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))

three_extensions prompts
must "start with 201, 202 and 203" start
must "202 registers" sipp_register 202 "$pass202" $b_port
must "203 registers" sipp_register 203 "$pass203" $c_port

# --- Park: a REFER to the park code leaves 202 with music on hold.
sipp_call bpark phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  TALK=6000 AFTER=1000 PCAP="$pcap" &
b=$!
pids="$pids $b"
must "202 listens (park)" wait_udp_port $b_port
must "tshark captures (park)" start_capture park
m=$(wc -l <"$tmp/deravud.log")
must "201 calls 202 and refers it to the park code: 202, NOTIFY 100, NOTIFY 200, BYE" \
  sipp_call apark call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1000 REFERTO="<sip:*85@localhost>" -auth_uri 202@localhost
must "202 hung up after its time on hold" wait $b
stop_capture
must "the call was parked (the park code alone: no orbit given)" eval \
  "tail -n +$m '$tmp/deravud.log' | grep -q 'Parking call on orbit \$'"
music_heard() {
  local left hung level
  left=$(trace_time apark "^BYE ") && hung=$(trace_time bpark "^BYE ") || return 1
  level=$(rtp_level park $b_media "$(sdp_port bpark)" "$left + 0.5" "$hung")
  echo "packets and level to 202 while parked: $level"
  set -- $level
  [ "$1" -ge 100 ] && python3 -c "import sys; sys.exit(not $2 > -40)"
}
must "202 heard music from the server while parked" music_heard

# --- Retrieval: 203 dials the retrieve code and the orbit (201, the
# transferring extension) and talks with the parked 202.
sipp_call bretrieve phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  GAP=7100 PCAP="$pcap" &
b=$!
pids="$pids $b"
must "202 listens (retrieve)" wait_udp_port $b_port
must "tshark captures (retrieve)" start_capture retrieve
must "201 parks 202" \
  sipp_call aretrieve call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1000 REFERTO="<sip:*85@localhost>" -auth_uri 202@localhost
must "203 dials *86201, talks and hangs up" \
  sipp_call cretrieve call_listen.xml $c_port "203;*86201" USER=203 PASS="$pass203" \
  PCAP="$pcap" TALK=3000 -auth_uri "*86201@localhost"
must "202 got the BYE of 203's hang-up" wait $b
stop_capture
retrieved_audio() {
  local answered server n
  answered=$(trace_time cretrieve "^SIP/2.0 200 ") || return 1
  server=$(grep -o "^m=audio [0-9]*" "$tmp/cretrieve.msg" | cut -d' ' -f2 | grep -vx "$c_media" | head -1)
  n=$(rtp_count retrieve $c_media "$server" "$answered")
  echo "$n packets of 202's audio reached 203 from the server's port $server"
  [ "$n" -ge 60 ]
}
must "203 heard 202 through the server" retrieved_audio

# --- The park reminder: with the domain's park_reminder 3, a parked call
# nobody retrieves rings 201 again after 3 s; 201 answers, talks with 202
# and hangs up.
stop
set_column domains 1 park_reminder 3
must "restart with a park reminder of 3 s" start
must "201's phone registers" sipp_register 201 "$pass201" $a2_port
must "202 registers (reminder)" sipp_register 202 "$pass202" $b_port
sipp_call bremind phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  GAP=7100 PCAP="$pcap" &
b=$!
sipp_call a2remind phone_answer_hangup.xml $a2_port "x" CALLEE=201 CALLER=201 DELAY=300 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
a2=$!
pids="$pids $b $a2"
must "the phones listen (reminder)" eval "wait_udp_port $b_port && wait_udp_port $a2_port"
must "201 parks 202 (reminder)" \
  sipp_call aremind call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1000 REFERTO="<sip:*85@localhost>" -auth_uri 202@localhost
must "201's phone rang, answered and hung up" wait $a2
must "202 got the BYE of 201's hang-up (reminder)" wait $b
reminded_after_3s() {
  local parked rang
  parked=$(trace_time aremind "^BYE ") && rang=$(trace_time a2remind "^INVITE ") || return 1
  python3 -c "import sys; d = $rang - $parked; print(d); sys.exit(not 2.5 <= d <= 4.5)"
}
must "the reminder rang 201 about 3 s after the park" reminded_after_3s

exit $fail

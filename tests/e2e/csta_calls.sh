#!/usr/bin/env bash
# CSTA call control against the running server: a Python client posts SOAP
# envelopes to the web port (a trusted sender) and SIPp plays the phones of
# 201, 202 and 203 on loopback in a network namespace of its own. MakeCall
# rings 201, which answers, then 202 (201 as the caller); ClearCall ends
# both legs with BYE and leaves a record; the same ClearCall again is a
# fault. "do not prompt" asks 201 for the key 1 first. DirectedPickup rings
# 203, which answers, and picks up 201's call ringing at 202. Requests that
# name no account or call answer the exact faults. Through the AJAX "csta"
# route a user's web session calls only from its own phone and ends only
# its own calls; the administrator's ends any.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
keys=/usr/share/sip-tester
pcap=$keys/g711a.pcap
if [ "${DERAVUD_CSTA_INNER:-}" != 1 ]; then
  for tool in sipp python3 xmllint; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$keys/dtmf_2833_1.pcap" ] || { echo "no RFC 4733 captures: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_CSTA_INNER=1 exec timeout 300 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces csta_calls' EXIT

web=18095
wait_until() {  # wait_until SECONDS COMMAND...: until the command succeeds
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
client() { python3 "$src/tests/e2e/csta_client.py" $web "$@"; }
a_port=6510 b_port=6530 c_port=6540 u_port=6560
three_extensions prompts
set_column domains 1 code_pickup "*8"
set_column extensions 1 web_pass web201
set_column extensions 1 admin false
admin_pw=$(extension_password admin)

start_web() {
  "$deravud" --no-daemon --dir "$run" --http-port $web --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060
}
must "the server starts" start_web
must "201 registers" sipp_register 201 "$pass201" $a_port
must "202 registers" sipp_register 202 "$pass202" $b_port
must "203 registers" sipp_register 203 "$pass203" $c_port
must "the faults are exact" client faults

# --- MakeCall (direct), then ClearCall while both talk.
sipp_call a1 phone_answer.xml $a_port "x" CALLEE=202 CALLER=201 DELAY=300 PCAP="$pcap" &
a=$!
sipp_call b1 phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen" eval "wait_udp_port $a_port && wait_udp_port $b_port"
before=$(cdr_rows)
id=$(client make 201 202) || { fail=1; must "MakeCall answers" false; }
must "202 answered" wait_for_text "$tmp/b1.msg" 30 "^ACK "
must "ClearCall answers 200" client clear "$id"
must "201's phone got the BYE" wait $a
must "202's phone got the BYE" wait $b
must "the same ClearCall again is a fault" client clear "$id" invalidConnectionIdentifier
records_written() { [ "$(cdr_rows)" -gt "$before" ]; }
must "the call left a record" wait_until 30 records_written

# --- MakeCall "do not prompt": 201 presses 1 before 202 rings.
sipp_call a2 phone_answer_key.xml $a_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  WAIT=1500 KEYPCAP="$keys/dtmf_2833_1.pcap" &
a=$!
sipp_call b2 phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (prompt)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "MakeCall with autoOriginate answers" client make 201 202 "DO NOT prompt"
must "202 rang after 201's key, answered and hung up" wait $b
must "201's phone answered, pressed 1, got the BYE" wait $a
rang_after_key() {
  local key rang
  key=$(trace_time a2 "^ACK ") && rang=$(trace_time b2 "^INVITE ") || return 1
  python3 -c "import sys; sys.exit(not $rang - $key >= 1.4)"
}
must "202 rang only after 201's key" rang_after_key

# --- DirectedPickup: 201 calls 202, whose phone rings; 203 picks it up.
sipp_call p202 phone_rings.xml $b_port "x" &
ring=$!
pids="$pids $ring"
must "202's phone listens" wait_udp_port $b_port
sipp_call u201 call_until_bye.xml $u_port "201;202" USER=201 PASS="$pass201" \
  -auth_uri 202@localhost &
caller=$!
pids="$pids $caller"
must "202's phone rings" wait_for_text "$tmp/p202.msg" 20 "INVITE sip:202@"
sipp_call c3 phone_answer.xml $c_port "x" CALLEE='.*8202' CALLER=203 DELAY=300 PCAP="$pcap" &
c=$!
pids="$pids $c"
must "203's phone listens" wait_udp_port $c_port
must "DirectedPickup answers" client pickup 203 202
must "203 answered" wait_for_text "$tmp/c3.msg" 30 "^ACK "
must "202's phone got CANCEL" wait $ring
picked() { grep -q "^SIP/2.0 200" "$tmp/u201.msg"; }
must "201's call was answered by the pickup" wait_until 30 picked
# The call's key is the Call-ID of 201's INVITE with the server's tag.
cid=$(grep -m1 -i '^Call-ID:' "$tmp/u201.msg" | awk '{print $2}' | tr -d '\r')
key=$(grep -o -m1 -- "$cid#[0-9a-z]*" "$tmp/deravud.log")
must "ClearCall of 201's picked call" client clear "$key"
must "201 got the BYE" wait $caller
must "203 got the BYE" wait $c

# --- Web sessions: a user controls only its own phone and calls, the
# administrator every call; a logged-out request never reaches CSTA.
as201() { CSTA_LOGIN=201:web201 CSTA_COOKIES=$tmp/cookies201 client "$@"; }
asadmin() { CSTA_LOGIN="admin:$admin_pw" CSTA_COOKIES=$tmp/cookies0 client "$@"; }
# The logins first: each takes seconds, and a ringing call lasts 20 s.
must "201's session calls nothing from 202" as201 make-refused 202 203
must "the refusal is logged" grep -q "CSTA: 202@localhost not allowed for session of 201@localhost" "$tmp/deravud.log"
must "the administrator logs in" asadmin clear nothing invalidConnectionIdentifier
sipp_call r201 phone_rings.xml $a_port "x" &
r1=$!
sipp_call r202 phone_rings.xml $b_port "x" &
r2=$!
pids="$pids $r1 $r2"
must "the phones listen (sessions)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
own=$(as201 make 201 203) || { fail=1; must "201's session calls from 201" false; }
other=$(client make 202 203) || { fail=1; must "a trusted post calls from 202" false; }
must "201's phone rings for its session's call" wait_for_text "$tmp/r201.msg" 20 "INVITE sip:201@"
must "202's phone rings" wait_for_text "$tmp/r202.msg" 20 "INVITE sip:202@"
must "201's session may not end 202's call" as201 clear "$other" invalidConnectionIdentifier
must "201's session ends its own call" as201 clear "$own"
must "201's phone got CANCEL" wait $r1
must "202's call went on meanwhile" kill -0 $r2
must "the administrator's session ends 202's call" asadmin clear "$other"
must "202's phone got CANCEL" wait $r2
logged_out() {
  local out
  out=$(curl -s -H 'Content-Type: text/plain' --data-binary '<Envelope><Body><ClearCall/></Body></Envelope>' \
    "http://127.0.0.1:$web/ajax.htm?action=csta&cmd=ClearCall")
  case $out in *SOAP-ENV*) return 1 ;; esac
}
must "without a session the AJAX route answers no CSTA" logged_out
exit $fail

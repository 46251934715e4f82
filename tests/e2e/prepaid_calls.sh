#!/usr/bin/env bash
# Prepaid calls and calling cards against the real server, with SIPp as the
# phones and as two providers' gateways (A on 127.0.0.2:5062, B on
# 127.0.0.3:5063) and tests/e2e/lib/http_peer.py as the calling-card server:
#  1. 201 with a credit of 0.35 dials 812125551234 (B's rate "8": 0.10 per
#     2-s period, 0.05 upfront) and B answers, sending its 200 twice: 201
#     gets advice of charge for 0.15, 0.25 and 0.35 two seconds apart, both
#     sides get BYE about six seconds after the answer, 201's credit reads
#     0.00 and the record holds cc 0.35, ca 201's row and cn the number;
#  2. killed during a charged call, the server leaves the credit as the
#     periods that began had it, and charges nothing after its restart;
#  3. 201 calls the calling card 800, keys 202 as RFC 4733 events, a wrong
#     PIN and the right one as INFO, then 912125551234#: A gets the INVITE,
#     the call connects, "##" ends A's leg and 201 stays; three wrong PINs
#     in another call end it;
#  4. with the domain's calling-card server: the login and credit requests
#     reach the peer, the granted call is ended after the granted 5 s, and
#     the charge record arrives with the talk time and the caller's Call-ID;
#     an extension's own call out hears 183 until the server grants it.
# All in a network namespace of its own; a failed run keeps the SIPp
# traces, the peer's request log and the server log in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_PREPAID_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PREPAID_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/gateways.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/prepaid_calls"
    mkdir -p "$build/prepaid_calls"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/peer.log "$tmp/deravud.log" \
      "$build/prepaid_calls/" 2>/dev/null
    echo "traces, the peer's log and the server log kept in $build/prepaid_calls"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -80 "$tmp/deravud.log"
  exit 1
}

pass201=secret201
# keyed NAME PORT CALLER CALLEE STEP...: the caller (password secret<N>)
# calls and runs the steps of lib/keyed_caller.py.
keyed() {
  local name=$1 port=$2 caller=$3 callee=$4
  shift 4
  python3 "$src/tests/e2e/lib/keyed_caller.py" "$tmp/$name.xml" \
    "$src/tests/e2e/rtp/dtmf_pcap.py" "$@" || return 1
  sed -i -e "s|@USER@|$caller|g" -e "s|@PASS@|secret$caller|g" "$tmp/$name.xml"
  sipp_once "$name" "$port" "$caller;$callee" 40 -mp $((port + 1000)) \
    -auth_uri "$callee@localhost"
}
card_call() { local name=$1 port=$2; shift 2; keyed "$name" "$port" 201 800 "$@"; }
first_start
outside_setup
add_row rates 1 "<trunk>2</trunk><name>US</name><prefix>8</prefix><price>0.10</price><period>2</period><upfront>0.05</upfront>"
add_row rates 2 "<trunk>2</trunk><name>555</name><prefix>8555</prefix><price>0.20</price><period>60</period>"
set_credit() {  # set_credit USERS_ROW AMOUNT, while the server is down
  sed -i -e 's|<credit>[^<]*</credit>||' -e "s|</row>|<credit>$2</credit></row>|" "$run/users/$1.xml"
}
credit_of() { sed -n 's|.*<credit>\([^<]*\)</credit>.*|\1|p' "$run/users/$1.xml"; }
set_credit 1 0.35
must "the server starts" start

# ---- 1: a call charged period by period
gateway gwB 127.0.0.3:5063 gateway_answer_twice.xml DELAY=300 -m 1
gwB=$gw
must "201 dials 812125551234 and stays until the server's BYE" \
  sipp_call pre1 call_aoc_until_bye.xml 6201 "201;812125551234" USER=201 \
  PASS=$pass201 -auth_uri 812125551234@localhost
must "B took the BYE" wait $gwB
aoc_times() {  # the advice of charge 201 got: "AMOUNT SECONDS" per INFO
  python3 - "$tmp/pre1.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
blocks = re.split(r"\n-{10,} (\S+ \S+)", "\n" + text)
for i in range(1, len(blocks) - 1, 2):
    stamp, block = blocks[i], blocks[i + 1]
    m = re.search(r"^AOC: charging;type=active;charging-info=currency;amount=(\d+);multiplier=0\.01\s*$", block, re.M)
    if "INFO sip:" in block and m:
        h, mi, s = stamp.split(" ")[1].split(":")
        print(m.group(1), int(h) * 3600 + int(mi) * 60 + float(s))
PY
}
advice_of_charge() {
  aoc_times | tee "$tmp/aoc.txt"
  python3 - "$tmp/aoc.txt" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1])]
amounts = [r[0] for r in rows]
times = [float(r[1]) for r in rows]
gaps = [b - a for a, b in zip(times, times[1:])]
print("amounts", amounts, "gaps", gaps)
sys.exit(not (amounts == ["15", "25", "35"] and all(1.7 < g < 2.5 for g in gaps)))
PY
}
must "201 got advice of charge for 0.15, 0.25 and 0.35, two seconds apart" advice_of_charge
must "201's credit reads 0.00" eval '[ "$(credit_of 1)" = 0.00 ]'
charged_record() {
  local file i
  for i in $(seq 30); do file=$(grep -l "<cn>812125551234</cn>" "$run"/cdr/*.xml 2>/dev/null | head -1); [ -n "$file" ] && break; sleep 0.1; done
  cat "$file"; echo
  grep -q "<cc>0.35</cc>" "$file" && grep -q "<ca>1</ca>" "$file"
}
must "the record holds the cost, the paying account and the number" charged_record

# ---- 2: a crash during a charged call
stop
set_credit 1 1.00
must "the server starts again" start
gateway gwB2 127.0.0.3:5063 gateway_answer_twice.xml DELAY=100 -m 1
gwB2=$gw
sipp_call pre2 call_aoc_until_bye.xml 6211 "201;812125551234" USER=201 \
  PASS=$pass201 -auth_uri 812125551234@localhost &
pre2=$!
pids="$pids $pre2"
must "the second advice of charge arrives" wait_for_text "$tmp/pre2.msg" 10 "amount=25;"
kill -9 "$server"
wait "$server" 2>/dev/null
must "after SIGKILL the credit holds the two periods that began" eval '[ "$(credit_of 1)" = 0.75 ]'
kill $pre2 $gwB2 2>/dev/null
must "the server starts after the crash" start
sleep 3
must "a few seconds later the credit still reads 0.75" eval '[ "$(credit_of 1)" = 0.75 ]'
must "the calls table is empty" eval '[ -z "$(ls "$run/calls" 2>/dev/null | grep xml)" ]'

# ---- reservation: 203 and 204 draw on the domain's 0.30
stop
sed -i "s|</row>|<credit>0.30</credit></row>|" "$domain"
domain_credit() { sed -n 's|.*<credit>\([^<]*\)</credit>.*|\1|p' "$domain"; }
must "the server starts with the domain's credit" start
gateway gwB5 127.0.0.3:5063 gateway_answer_twice.xml DELAY=3000 -m 1
gwB5=$gw
keyed res203 6251 203 85551234567 take_info pause:500 bye &
res203=$!
pids="$pids $res203"
must "B rings 203's call" wait_for_text "$tmp/gwB5.msg" 5 "180 Ringing"
must "204 dials the same meanwhile: 183, then it gives up" \
  sipp_call res204 call_cancelled.xml 6261 "204;85551234567" USER=204 \
  PASS=secret204 -auth_uri 85551234567@localhost
must "204 heard 183 and got 487" eval '[[ "$(sipp_codes res204)" =~ 183.*487 ]]'
must "203's call was answered, charged and ended" wait $res203
must "B saw one INVITE" eval '[ "$(grep -c "^INVITE " "$tmp/gwB5.msg")" = 1 ]'
must "the domain's credit reads 0.10" eval '[ "$(domain_credit)" = 0.10 ]'
must "204 again: refused" \
  sipp_call res204b call_cancelled.xml 6271 "204;85551234567" USER=204 \
  PASS=secret204 -auth_uri 85551234567@localhost
must "both of 204's calls lacked credit" \
  eval '[ "$(grep -c "Extension 204 has not enough credit" "$tmp/deravud.log")" = 2 ]'
must "the credit never went below 0" eval '[ "$(domain_credit)" = 0.10 ]'

# ---- 3: a calling card without a server
gateway gwA3 127.0.0.2:5062 gateway_answer_twice.xml DELAY=200 -m 1
gwA3=$gw
must "201 keys 202 (RFC 4733), 1111 and 4321 (INFO), the number, then ##" \
  card_call card3 6221 pause:500 rtp:202 pause:300 info:1111 pause:300 info:4321 \
  pause:300 info:912125551234# pause:2500 info:## pause:1000 bye
must "A got the INVITE for the number" \
  eval 'first_request_line gwA3 INVITE | grep -q "2125551234"'
must "## ended A's leg" wait $gwA3
must "201's call went on after the redial (its BYE was answered)" \
  eval '[ "$(grep -c "^SIP/2.0 200" "$tmp/card3.msg")" -ge 2 ]'
must "three wrong PINs end the call" \
  card_call card3b 6231 pause:500 info:202 pause:300 info:000000000000 await_bye
must "the third wrong PIN was logged" grep -q "Extcall: Third wrong PIN for 202, call ended" "$tmp/deravud.log"

# ---- 4: with a calling-card server
peer_start() {
  python3 "$src/tests/e2e/lib/http_peer.py" "$tmp/peer.port" "$tmp/peer.log" "$tmp/peer.json" &
  pids="$pids $!"
  for i in $(seq 50); do [ -f "$tmp/peer.port" ] && break; sleep 0.1; done
  peer_port=$(cat "$tmp/peer.port")
}
cat >"$tmp/peer.json" <<'JSON'
{"CallingCardLogin": {"body": "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><CallingCardLogin><CallID>{CallID}</CallID><Found>true</Found><Credit>25.10</Credit><PIN>9876</PIN></CallingCardLogin></soap:Body></soap:Envelope>"},
 "CallingCardCredit": {"chunked": true, "split": 2, "body": "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><CallingCardCredit><CallID>{CallID}</CallID><Destination>912125551234</Destination><Duration>5</Duration></CallingCardCredit></soap:Body></soap:Envelope>"},
 "*": {"body": "<soap:Envelope><soap:Body><CallingCardCDRResponse/></soap:Body></soap:Envelope>"}}
JSON
peer_start
stop
sed -i "s|</row>|<soap_extcall>http://127.0.0.1:$peer_port/card</soap_extcall></row>|" "$domain"
sed -i "s|</row>|<num_id>4</num_id></row>|" "$run/callingcards/1.xml"
must "the server starts with the calling-card server" start
gateway gwA4 127.0.0.2:5062 gateway_answer_twice.xml DELAY=200 -m 1
gwA4=$gw
must "201 keys 1234, the server's PIN 9876 and 912125551234#" \
  card_call card4 6241 pause:500 info:1234 pause:1000 info:9876 pause:300 \
  info:912125551234# await_bye
must "A took the BYE of the granted 5 s" wait $gwA4
peer_saw() { grep -c "$1" "$tmp/peer.log"; }
must "the peer got CallingCardLogin for 1234@localhost" \
  eval '[ "$(peer_saw "<Account>1234@localhost</Account>")" -ge 1 ] && grep -q "^POST /card HTTP/1.1" "$tmp/peer.log"'
must "the peer got CallingCardCredit as application/xml" \
  eval 'grep -q "SOAPAction: CallingCardCredit" "$tmp/peer.log" && grep -q "Content-Type: application/xml" "$tmp/peer.log"'
charge_record() {
  local i
  for i in $(seq 30); do grep -q "<qmx:CallingCardCDR>" "$tmp/peer.log" && break; sleep 0.1; done
  python3 - "$tmp/peer.log" "$tmp/card4.msg" <<'PY'
import re, sys
log = open(sys.argv[1], errors="replace").read()
m = re.search(r"<qmx:CallingCardCDR>(.*?)</qmx:CallingCardCDR>", log)
if not m:
    sys.exit("no charge record")
cdr = m.group(1)
print(cdr)
caller = re.search(r"^Call-ID: *(\S+)", open(sys.argv[2], errors="replace").read(), re.M).group(1)
duration = int(re.search(r"<Duration>(\d+)</Duration>", cdr).group(1))
unique = re.search(r"<UniqueID>([^<]*)</UniqueID>", cdr).group(1)
sys.exit(not (4 <= duration <= 6 and unique.startswith(caller)))
PY
}
must "the charge record: about 5 s, UniqueID the calling leg's Call-ID" charge_record
must "the PIN was masked in the log" eval '! grep -q "<PIN>9876</PIN>" "$tmp/deravud.log"'
# An extension's own call out waits in noise until the server grants it.
sed -i 's|"CallingCardCredit": {|"CallingCardCredit": {"delay": 1.5, |' "$tmp/peer.json"
gateway gwA6 127.0.0.2:5062 gateway_answer_twice.xml DELAY=100 -m 1
gwA6=$gw
must "202 dials 912125551234: 183 while the server is asked, then 200" \
  keyed dial6 6281 202 912125551234 await_bye
must "202 heard noise (183) before the answer" \
  eval '[[ "$(sipp_codes dial6)" =~ 183\ .*200 ]]'
must "the peer was asked for 202's credit" \
  eval '[ "$(peer_saw "<Account>202@localhost</Account>")" -ge 1 ]'
must "A got the granted call and its BYE" wait $gwA6

stop
exit $fail

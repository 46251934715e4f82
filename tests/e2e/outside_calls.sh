#!/usr/bin/env bash
# Calls to outside numbers through the domain's dial plan, against SIPp as
# two providers' gateways on addresses of their own (A on 127.0.0.2:5062,
# B on 127.0.0.3:5063; neither trunk registers):
#  - the dial plan's entry that would take too many matching steps is
#    refused at start-up with its reason, and the server stays up;
#  - 201 dials 912125551234: A challenges the INVITE (407), gets it again
#    with the trunk's credentials and refuses it (503); A's failover mode
#    lets the call go on to B, which answers with early media: 201 hears
#    it before the 200, then talks and hangs up; one record;
#  - 201 dials its own 92125550202: no gateway sees an INVITE, the call
#    loops back into the system (no INVITE of its Call-ID on the wire) and
#    202's phone rings, answers and both hear each other; every call port
#    comes back;
#  - a premium number and a number no entry takes end with 404;
#  - trunk C has neither registrar nor outbound proxy: its leg fails at
#    once and the call falls over to B;
#  - B's two CO lines: two held calls, the third gets 486, a call from
#    provider B then gets 500 "Line Unavailable", and after one call ends
#    the next goes out;
#  - a call of provider A to a DID number reaches 202 with its number;
#  - a broken html/dialplans.xml: the clear error, the built-in plans;
#  - an INVITE from a socket that names sip:loopback as its route and host
#    is challenged like any other, never taken as the loopback trunk's.
# All in a network namespace of its own; a failed run keeps the traces,
# the capture and the server log in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_OUTSIDE_CALLS_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_OUTSIDE_CALLS_INNER=1 exec timeout 110 unshare -n -- bash "$0" "$1" "$2"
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
    rm -rf "$build/outside_calls"
    mkdir -p "$build/outside_calls"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$build/outside_calls/" 2>/dev/null
    echo "traces and captures kept in $build/outside_calls"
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

a_port=6201 phone_port=6202
a_media=$((a_port + 1000))
pass201=secret201 pass202=secret202

first_start
set_column domains "$domain_row" country_code 1
set_column domains "$domain_row" area_code 212
set_column domains "$domain_row" camp_enabled false
set_column domains "$domain_row" default_dialplan 1
add_row extensions 1 "<password>$pass201</password>"
add_row extensions 2 "<password>$pass202</password><mb_enable>false</mb_enable>"
add_row extensions 3 "<password>secret203</password><mb_enable>false</mb_enable>"
account 1 extensions 1 201
account 2 extensions 2 202
account 3 extensions 3 203
# The global numbers of 202 and 203 as second aliases.
add_row user_alias 4 "<display>+12125550202</display><domain>$domain_row</domain><name>+12125550202</name><user>2</user>"
add_row trunks 1 "<name>A</name><domain>$domain_row</domain><outbound_proxy>127.0.0.2:5062</outbound_proxy><reg_registrar>sip.a.example</reg_registrar><reg_user>2125550100</reg_user><reg_pass>gwsecret</reg_pass><glob>nanpa</glob><privacy>rfc3325</privacy><remote_party>*:2125550100</remote_party><failover>only_5xx</failover><dial_extension>/\\+12125550202/202/t</dial_extension>"
add_row trunks 2 "<name>B</name><domain>$domain_row</domain><outbound_proxy>127.0.0.3:5063</outbound_proxy><reg_registrar>sip.b.example</reg_registrar><glob>plus</glob><privacy>true</privacy><remote_party>*:+12125550100</remote_party><failover>never</failover>"
# C: neither registrar nor outbound proxy, so its legs have no destination.
add_row trunks 3 "<name>C</name><domain>$domain_row</domain><failover>always</failover>"
# B's CO lines b1 and b2: their line accounts and rows.
add_row colines 1 "<trunk>2</trunk>"
add_row colines 2 "<trunk>2</trunk>"
add_row users 5 "<alias>5</alias><domain>$domain_row</domain><id>1</id><type>colines</type>"
add_row user_alias 5 "<display>b1</display><domain>$domain_row</domain><name>b1</name><user>5</user>"
add_row users 6 "<alias>6</alias><domain>$domain_row</domain><id>2</id><type>colines</type>"
add_row user_alias 6 "<display>b2</display><domain>$domain_row</domain><name>b2</name><user>6</user>"
add_row user_alias 7 "<display>+12125550203</display><domain>$domain_row</domain><name>+12125550203</name><user>3</user>"
add_row dial_plan 1 "<name>office</name><domain>$domain_row</domain>"
entry() {  # entry ROW PREFERENCE TRUNK PATTERN REPLACEMENT
  add_row dial_plan_entry "$1" "<id>1</id><preference>$2</preference><trunk>$3</trunk><pattern>$4</pattern><replacement>$5</replacement>"
}
entry 1 1 - '91900*' ''
entry 2 5 '*' '9212555*' '+1212555*'
entry 3 10 1 '9*' ''
entry 4 20 2 '9*' ''
entry 5 30 2 '8*' ''
entry 6 40 1 '^.*.*.*.*.*.*1@' x
entry 7 35 3 '6*' ''
entry 8 36 2 '6*' ''

must "the server starts" start
must "the preference-40 entry is refused at start-up with its reason" \
  grep -q "Dialplan office: entry 6 (preference 40) refused: the match takes too many steps" "$tmp/deravud.log"
idle=$(udp_sockets)

# The first line of the first request of that method a trace received.
first_request_line() { header_of "$1" "$2" 1 ""; }
# The value of a header in the Nth request of that method (1 first) that a
# trace received (an empty HEADER: the request line): header_of NAME METHOD
# N HEADER.
header_of() {
  python3 - "$tmp/$1.msg" "$2" "$3" "$4" <<'PY'
import re, sys
path, method, n, header = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].lower()
text = open(path, errors="replace").read().replace("\r", "")
count = 0
for block in re.split(r"\n(?=(?:UDP|TCP) message (?:received|sent))", text):
    if not re.match(r"(UDP|TCP) message received", block):
        continue
    lines = [l for l in block.split("\n")[1:]]
    while lines and not lines[0].strip():
        lines.pop(0)
    if not lines or not lines[0].startswith(method + " "):
        continue
    count += 1
    if count != n:
        continue
    if not header:
        print(lines[0].strip())
        sys.exit(0)
    for l in lines[1:]:
        if l.lower().startswith(header + ":"):
            print(l.split(":", 1)[1].strip())
            sys.exit(0)
    sys.exit(1)
sys.exit(1)
PY
}
sdp_port() { grep -m1 -o "^m=audio [0-9]*" "$tmp/$1.msg" | cut -d' ' -f2; }
cdr_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }

# ---- 2: over A (challenge, 503), on to B with early media
cdr_before=$(cdr_rows)
tshark -q -i lo -w "$tmp/out.pcap" -f udp >/dev/null 2>"$tmp/shark.err" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark.err" 10 "Capturing on"
gateway gwA 127.0.0.2:5062 gateway_challenge_refuse.xml -m 1
gwA=$gw
gateway gwB 127.0.0.3:5063 gateway_early_answer.xml PCAP="$pcap" DELAY=1500 -m 1
gwB=$gw
must "201 dials 912125551234: 401, 183 with SDP, 200, BYE answered" \
  sipp_call out1 call_with_audio.xml $a_port "201;912125551234" USER=201 \
  PASS=$pass201 PCAP="$pcap" TALK=2000 -auth_uri 912125551234@localhost
must "A challenged and refused the call" wait $gwA
must "B answered and took the BYE" wait $gwB
kill -INT $shark
wait $shark 2>/dev/null
must "A's INVITE goes to A's registrar host as the national number" \
  eval '[ "$(first_request_line gwA INVITE)" = "INVITE sip:2125551234@sip.a.example;user=phone SIP/2.0" ]'
must "A's From is its registration user at its registrar, user=phone" \
  eval 'header_of gwA INVITE 1 From | grep -q "sip:2125550100@sip.a.example;user=phone"'
must "A's INVITE carries the registration identity" \
  eval 'header_of gwA INVITE 1 P-Preferred-Identity | grep -q "sip:2125550100@sip.a.example"'
must "the second INVITE answers the challenge as the trunk's user" \
  eval 'header_of gwA INVITE 2 Proxy-Authorization | grep -q "username=\"2125550100\""'
must "the digest answer verifies against the trunk's password" python3 - "$(header_of gwA INVITE 2 Proxy-Authorization)" <<'EOF'
import hashlib, re, sys
h = sys.argv[1]
f = dict(re.findall(r'(\w+)="?([^",]*)"?', h))
md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
ha1 = md5(f"{f['username']}:{f['realm']}:gwsecret")
ha2 = md5(f"INVITE:{f['uri']}")
want = md5(f"{ha1}:{f['nonce']}:{f['nc']}:{f['cnonce']}:{f['qop']}:{ha2}") if "qop" in f else md5(f"{ha1}:{f['nonce']}:{ha2}")
sys.exit(0 if want == f["response"] else 1)
EOF
must "B's INVITE keeps the plan's user part (style plus is the global form)" \
  eval '[ "$(first_request_line gwB INVITE)" = "INVITE sip:12125551234@sip.b.example;user=phone SIP/2.0" ]'
must "B's INVITE presents the caller as Remote-Party-ID" \
  eval 'header_of gwB INVITE 1 Remote-Party-ID | grep -q "12125550100"'
# Early media: RTP from the server's offered port reached 201 before its
# 200 arrived.
early_media() {
  local server first200
  server=$(grep -o "^m=audio [0-9]*" "$tmp/out1.msg" | cut -d' ' -f2 | grep -vx "$a_media" | head -1)
  first200=$(tshark -r "$tmp/out.pcap" -Y "sip.Status-Code == 200 && udp.dstport == $a_port && sip.CSeq.method == INVITE" \
    -T fields -e frame.time_epoch 2>/dev/null | head -1)
  tshark -r "$tmp/out.pcap" -d udp.port==$a_media,rtp -Y "udp.dstport == $a_media && udp.srcport == $server && rtp" \
    -T fields -e frame.time_epoch 2>/dev/null >"$tmp/early.txt"
  echo "server port $server, 200 at $first200, $(wc -l <"$tmp/early.txt") RTP packets"
  [ -n "$server" ] && [ -n "$first200" ] &&
    python3 -c "import sys; t=[float(x) for x in open('$tmp/early.txt')]; sys.exit(not t or min(t) >= $first200)"
}
must "201 heard B's early media from the server's port before the 200" early_media
one_record() {
  local file i
  for i in $(seq 50); do [ "$(cdr_rows)" -gt "$cdr_before" ] && break; sleep 0.1; done
  [ "$(cdr_rows)" = $((cdr_before + 1)) ] || { echo "$(cdr_rows) rows"; return 1; }
  file=$(ls -t "$run"/cdr/*.xml | head -1)
  cat "$file"; echo
  grep -q "<cn>912125551234</cn>" "$file" && grep -q "<tt>2</tt>" "$file"
}
must "one record: the dialled number and trunk B" one_record
must "the call ports came back" sockets_back "$idle"

# ---- 3: an own number loops back to 202
must "202 registers" sipp_register 202 $pass202 $phone_port
gateway gwA3 127.0.0.2:5062 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
gwA3=$gw
gateway gwB3 127.0.0.3:5063 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
gwB3=$gw
tshark -q -i lo -w "$tmp/loop.pcap" -f udp >/dev/null 2>"$tmp/shark3.err" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark3.err" 10 "Capturing on"
sipp_call phone3 phone_answer.xml $phone_port "x" CALLEE=202 CALLER=201 \
  DELAY=500 PCAP="$pcap" &
phone=$!
pids="$pids $phone"
# SIPp starts slowly on a loaded machine: the call waits for the phone.
must "202's phone listens" wait_udp_port $phone_port
must "201 dials 92125550202: 401, 183, 200, BYE answered" \
  sipp_call out3 call_with_audio.xml $a_port "201;92125550202" USER=201 \
  PASS=$pass201 PCAP="$pcap" TALK=2000 -auth_uri 92125550202@localhost
must "202's phone rang, answered and got the BYE" wait $phone
sleep 0.3
kill -INT $shark
wait $shark 2>/dev/null
must "no gateway saw an INVITE" eval '! grep -q "^INVITE " "$tmp/gwA3.msg" "$tmp/gwB3.msg"'
kill $gwA3 $gwB3 2>/dev/null
looped_invite_not_on_the_wire() {
  # The capture saw the INVITE to 202's phone, but none for the number
  # itself: the looped leg's INVITE stayed inside the server.
  local n phone
  n=$(tshark -r "$tmp/loop.pcap" -Y 'sip.Method == "INVITE" && sip.r-uri contains "+12125550202"' 2>/dev/null | wc -l)
  phone=$(tshark -r "$tmp/loop.pcap" -Y "sip.Method == \"INVITE\" && udp.dstport == $phone_port" 2>/dev/null | wc -l)
  echo "$n INVITEs for +12125550202 on the wire, $phone to the phone"
  [ "$n" = 0 ] && [ "$phone" -ge 1 ]
}
must "the looped INVITE was sent on no socket" looped_invite_not_on_the_wire
must "the looped call came in on the loopback trunk without authentication" \
  grep -q "No authentication of user because call comes from loopback trunk" "$tmp/deravud.log"
both_heard() {
  # RTP reached 201's and the phone's media ports, each from the server.
  local to201 tophone
  to201=$(tshark -r "$tmp/loop.pcap" -Y "udp.dstport == $a_media && udp.srcport != $((phone_port + 1000))" 2>/dev/null | wc -l)
  tophone=$(tshark -r "$tmp/loop.pcap" -Y "udp.dstport == $((phone_port + 1000)) && udp.srcport != $a_media" 2>/dev/null | wc -l)
  echo "$to201 packets to 201, $tophone to 202's phone"
  [ "$to201" -ge 25 ] && [ "$tophone" -ge 25 ]
}
must "201 and 202 heard each other through the server" both_heard
must "all call ports came back" sockets_back "$idle" 5

# ---- 4: refused and unknown numbers
gateway gwA4 127.0.0.2:5062 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
gwA4=$gw
for number in 919005551234 7777777; do
  must "201 dials $number: 404" sipp_call "out4$number" invite_challenged_refused.xml $a_port \
    "201;$number" USER=201 PASS=$pass201 CODE=404 -auth_uri $number@localhost
  must "the 404 for $number" eval '[[ "$(sipp_codes out4$number)" =~ 404\ $ ]]'
done
must "the premium number was refused by the plan" \
  grep -q "Dialplan office: 919005551234@localhost is not allowed" "$tmp/deravud.log"
must "no gateway saw an INVITE" eval '! grep -q "^INVITE " "$tmp/gwA4.msg"'
kill $gwA4 2>/dev/null

# ---- a trunk without destination fails at once and falls over to B
gateway gwB4 127.0.0.3:5063 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
gwB4=$gw
must "201 dials 65551234: C has no destination, B answers" \
  sipp_call out4c call_with_audio.xml $a_port "201;65551234" USER=201 \
  PASS=$pass201 PCAP="$pcap" TALK=500 -auth_uri 65551234@localhost
must "B answered and took the BYE" wait $gwB4
must "the plan tried C first" grep -q "Match 65551234@localhost to .* on trunk C" "$tmp/deravud.log"
# C's failed leg keeps its port for the 8 s after its end.
must "all call ports came back" sockets_back "$idle" 12

# ---- 5: B's two CO lines
# provider PORT NAME SCENARIO ADDRESS KEY=VALUE...: a provider's caller.
provider() {
  local port=$1 name=$2 scenario=$3 address=$4
  shift 4
  sipp_scenario "$name" "$scenario" "$@"
  printf 'SEQUENTIAL\nx\n' >"$tmp/$name.csv"
  (cd "$tmp" && timeout 20 sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -t u1 -m 1 -i "$address" -p "$port" -mi "$address" -mp 7100 \
    127.0.0.1:5060 -nostdin -timeout 20s -trace_msg -message_file \
    "$tmp/$name.msg" -trace_err -error_file "$tmp/$name.err" >"$tmp/$name.out" 2>&1)
}
gateway gwB5 127.0.0.3:5063 gateway_early_answer.xml PCAP="$pcap" DELAY=200 -m 2
gwB5=$gw
sipp_call hold1 call_with_audio.xml 6301 "201;85551001" USER=201 PASS=$pass201 \
  PCAP="$pcap" TALK=5000 -auth_uri 85551001@localhost &
hold1=$!
sipp_call hold2 call_with_audio.xml 6311 "201;85551002" USER=201 PASS=$pass201 \
  PCAP="$pcap" TALK=7000 -auth_uri 85551002@localhost &
hold2=$!
pids="$pids $hold1 $hold2"
both_held() {
  local i
  for i in $(seq 50); do
    [ "$(grep -c '^SIP/2.0 200' "$tmp/hold1.msg" "$tmp/hold2.msg" 2>/dev/null | awk -F: '{s += ($2 > 0)} END {print s}')" = 2 ] && return 0
    sleep 0.1
  done
  return 1
}
must "201 holds two calls over B" both_held
must "a third call over B: 486, no line is free" sipp_call busy5 invite_challenged_refused.xml \
  6321 "201;85551003" USER=201 PASS=$pass201 CODE=486 -auth_uri 85551003@localhost
must "the 486 reached 201" eval '[[ "$(sipp_codes busy5)" =~ 486\ $ ]]'
must "a call from provider B: 500 Line Unavailable" provider 5073 in5 \
  provider_call_refused.xml 127.0.0.3 USER=2125550203 HOST=127.0.0.1 \
  FROM=2125559876 CODE=500
must "the 500's reason" grep -q "^SIP/2.0 500 Line Unavailable" "$tmp/in5.msg"
must "the first held call ends" wait $hold1
must "the second held call ends" wait $hold2
must "B saw exactly the two held calls" \
  eval '[ "$(grep -c "^INVITE " "$tmp/gwB5.msg")" = 2 ]'
wait $gwB5 2>/dev/null
gateway gwB5b 127.0.0.3:5063 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
gwB5b=$gw
must "with the lines free again a call over B goes out" sipp_call free5 call_with_audio.xml \
  6331 "201;85551004" USER=201 PASS=$pass201 PCAP="$pcap" TALK=500 -auth_uri 85551004@localhost
wait $gwB5b 2>/dev/null

# ---- 6: a DID number of provider A reaches 202
must "202 registers again" sipp_register 202 $pass202 $phone_port
sipp_call phone6 phone_answer.xml $phone_port "x" CALLEE='.*' CALLER='.*' \
  DELAY=300 PCAP="$pcap" &
phone=$!
pids="$pids $phone"
must "202's phone listens" wait_udp_port $phone_port
must "provider A calls +12125550202: answered, then its BYE" provider 5072 in6 \
  provider_call_answered.xml 127.0.0.2 USER=+12125550202 HOST=127.0.0.1 FROM=2125559876
must "202's phone rang and answered" wait $phone
must "the call was identified as trunk A's" grep -Eq "Identify trunk.* 1" "$tmp/deravud.log"
must "202's phone was shown the provider's number" \
  eval 'header_of phone6 INVITE 1 From | grep -q "2125559876"'
must "all call ports came back" sockets_back "$idle" 5

# ---- a broken html/dialplans.xml: the built-in plans, calls unaffected
stop
mkdir -p "$run/html"
printf '<dialplans default="x"><plan name="x"><vendor pattern="v">1</vendor>\n' >"$run/html/dialplans.xml"
must "the server starts again" start
must "the broken file is named with its reason" grep -q \
  "Cannot load dial plans from html/dialplans.xml: the dialplans element does not close; using the built-in file" "$tmp/deravud.log"
must "the built-in plans are in use" grep -q "Loaded 2 dial plans from the built-in file" "$tmp/deravud.log"
must "calls still follow the dial plan: the premium number gets 404" \
  sipp_call out7 invite_challenged_refused.xml $a_port "201;919005551234" \
  USER=201 PASS=$pass201 CODE=404 -auth_uri 919005551234@localhost
loopback_from_a_socket_is_challenged() {
  local before after
  before=$(grep -c "comes from loopback trunk" "$tmp/deravud.log")
  sipp_call forged3 loopback_forged.xml $a_port "201;202" || return 1
  after=$(grep -c "comes from loopback trunk" "$tmp/deravud.log")
  echo "codes $(sipp_codes forged3), loopback admissions $before then $after"
  [[ "$(sipp_codes forged3)" =~ (^|\ )401\ $ ]] && [ "$after" = "$before" ]
}
# Last: the challenged leg it leaves is freed only 32 s later.
must "an INVITE from a socket routed to sip:loopback is challenged, never lo" \
  loopback_from_a_socket_is_challenged

stop
exit $fail

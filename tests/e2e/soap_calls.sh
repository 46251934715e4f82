#!/usr/bin/env bash
# SOAP requests that meet live phones, SIPp playing them on loopback in a
# network namespace of its own: GetRegistrations after 201's REGISTER (one
# registration of type REGISTER, target 201, its contact and device; a User-Agent
# holding XML's special characters still gives a well-formed answer), and
# ReferCallRequest during a call 201 -> 202, which moves 202 to 203 (203's
# phone rings and answers) and ends 201's leg; check-sync and the reset's
# MWI "0/0 (0/0)" reaching 201's phone; a trunk made by CreateTrunk
# registering at a SIPp registrar.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_SOAP_CALLS_INNER:-}" != 1 ]; then
  for tool in sipp python3 xmllint; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_SOAP_CALLS_INNER=1 exec timeout 200 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces soap_calls' EXIT

web=18096
a_port=6510 b_port=6530 c_port=6540 u_port=6560 r_port=6580
three_extensions
"$deravud" --no-daemon --dir "$run" --http-port $web --https-port 0 \
  --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
server=$!
pids="$pids $server"
must "the server starts" wait_udp_port 5060

# soap BODY: the answer of a trusted post, checked with xmllint.
soap() {
  local out
  out=$(curl -s -H 'Content-Type: text/xml' --data-binary \
    "<Envelope><Body>$1</Body></Envelope>" "http://127.0.0.1:$web/") || return 1
  printf '%s' "$out" | xmllint --noout - || return 1
  printf '%s' "$out"
}

# --- GetRegistrations after a real REGISTER, with a hostile User-Agent.
sed -e '/^Contact: \[field4\]$/a User-Agent: a<b\&"c' -e "s|@USER@|201|g" \
  -e "s|@PASS@|$pass201|g" "$scen/reg_once.xml" >"$tmp/reg_ua.xml"
must "201 registers with a User-Agent of XML characters" \
  eval 'sipp_once reg_ua $a_port "201;$pass201;3600;201;<sip:201@127.0.0.1:$a_port>;1;2" 10 &&
    [ "$(sipp_codes reg_ua)" = "401 200 " ]'
regs=$(soap "<GetRegistrations><Extension>201</Extension><Domain>localhost</Domain></GetRegistrations>")
must "GetRegistrations answers well-formed" [ -n "$regs" ]
one_registration() {
  python3 - "$regs" $a_port <<'PY'
import re, sys
text, port = sys.argv[1], sys.argv[2]
regs = re.findall(r"<Registration>(.*?)</Registration>", text)
assert len(regs) == 1, text
r = regs[0]
assert r.startswith("<Type>REGISTER</Type><Target>201</Target>"), r
assert "<Contact>sip:201@127.0.0.1:%s</Contact>" % port in r, r
assert "<Device>a&lt;b&amp;&quot;c</Device>" in r, r
PY
}
must "one registration: REGISTER, 201, its contact, the escaped device" one_registration

# --- check-sync and the reset's MWI reach 201's phone (its REGISTER binding
# above): SIPp as that phone takes the NOTIFYs. The reset keeps the
# password (201's call below is challenged with it).
phone_takes() {  # phone_takes NAME CALLS SOAP-BODY: the phone's trace in $tmp/NAME.msg
  sipp_scenario "$1" notify_receiver.xml
  sipp_once "$1" $a_port "x" 20 -m "$2" &
  local phone=$!
  wait_udp_port $a_port || return 1
  soap "$3" >"$tmp/$1.answer" || return 1
  wait $phone
}
set_param() {
  echo "<SetExtensionParameterRequest><Extension>201@localhost</Extension><Parameter>$1</Parameter></SetExtensionParameterRequest>"
}
must "check-sync: a NOTIFY reaches the phone" \
  phone_takes sync 1 "$(set_param check-sync)"
must "check-sync answered true" grep -q "<Ok>true</Ok>" "$tmp/sync.answer"
must "the NOTIFY's event is check-sync" grep -q "^Event: check-sync" "$tmp/sync.msg"
must "CHECK-SYNC in capitals is a setting: true, no NOTIFY" \
  eval 'soap "$(set_param CHECK-SYNC)" | grep -q "<Ok>true</Ok>"'
must "the reset sends the MWI and check-sync" phone_takes reset 2 \
  "<ResetExtensionParameterRequest><Extension>201@localhost</Extension><KeepPassword>TRUE</KeepPassword></ResetExtensionParameterRequest>"
must "the MWI NOTIFY says 0/0 (0/0)" grep -q "^Voice-Message: 0/0 (0/0)" "$tmp/reset.msg"
must "the reset's check-sync" grep -q "^Event: check-sync" "$tmp/reset.msg"

# --- A trunk made by CreateTrunk registers at a provider's registrar (SIPp
# on 127.0.0.1:$r_port): it reaches the core through the change callback.
sipp_scenario registrar registrar_ok.xml
sipp_once registrar $r_port "x" 30 &
registrar=$!
must "the registrar listens" wait_udp_port $r_port
trunk=$(soap "<CreateTrunk><Name>soapprov</Name><Domain>localhost</Domain><type>register</type><reg_account>soap1</reg_account><reg_registrar>127.0.0.1:$r_port</reg_registrar><reg_pass>pw</reg_pass><expires>60</expires></CreateTrunk>")
must "CreateTrunk answers a row" eval 'grep -q "<Index>[1-9][0-9]*</Index>" <<<"$trunk"'
must "the created trunk registered" wait $registrar
must "its REGISTER names its account" grep -q "^From: .*sip:soap1@" "$tmp/registrar.msg"
# Gone again, from the core too (a trunk at 127.0.0.1 would take 201's
# calls below for its own).
must "DeleteTrunk answers true" eval 'soap "<DeleteTrunk><Name>soapprov</Name><Domain>localhost</Domain></DeleteTrunk>" | grep -q "<Ok>true</Ok>"'
must "the core removed the trunk" wait_for_text "$tmp/deravud.log" 10 "Trunk [0-9][0-9]* removed"

# --- ReferCallRequest moves 202 to 203 during 201's call.
must "202 registers" sipp_register 202 "$pass202" $b_port
must "203 registers" sipp_register 203 "$pass203" $c_port
sipp_call b1 phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 PCAP="$pcap" &
b=$!
sipp_call c1 phone_answer.xml $c_port "x" CALLEE=203 CALLER='.*' DELAY=300 PCAP="$pcap" &
c=$!
pids="$pids $b $c"
must "the phones listen" eval "wait_udp_port $b_port && wait_udp_port $c_port"
sipp_call u201 call_until_bye.xml $u_port "201;202" USER=201 PASS="$pass201" \
  -auth_uri 202@localhost &
caller=$!
pids="$pids $caller"
must "202 answered 201" wait_for_text "$tmp/b1.msg" 30 "^ACK "
must "ReferCallRequest answers" soap \
  "<ReferCallRequest><User>201@localhost</User><Destination>203</Destination></ReferCallRequest>"
must "the transfer was logged" wait_for_text "$tmp/deravud.log" 10 "ReferCallRequest: 200 transferred"
must "203 rang and answered" wait_for_text "$tmp/c1.msg" 30 "^ACK "
must "201's leg ended" wait $caller
stop
must "202 got the BYE at the stop" wait $b
must "203 got the BYE at the stop" wait $c
exit $fail

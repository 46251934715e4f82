#!/usr/bin/env bash
# TAPI drivers against the running server, SIPp playing the drivers and
# the phones on loopback in a network namespace of its own. A driver of
# 201 subscribes to x-tapi with digest and sends commands in that dialog:
# MakeCall rings 201, then "2 (0) 2-" cleaned to 202, and the driver
# gets RINGBACK, CONNECTED and, after 202 hangs up, DISCONNECTED, each on
# its line; when 202 holds the call and takes it back, ONHOLD and CONNECTED;
# Drop (lower case) ends the call on a line; CloseCall reaches
# both drivers of 201 and not 202's. Commands that do nothing (unknown or
# missing Action, an empty body, nothing to dial, a Drop of an idle line,
# a command from another port) are each followed by a CloseCall whose
# LINE_CLOSE must be the first event the driver sees.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_TAPI_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_TAPI_INNER=1 exec timeout 300 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces tapi_driver' EXIT

a_port=6510 b_port=6530 d1=6600 d2=6610 d3=6620 foreign=6630
three_extensions
must "the server starts" start
must "201 registers" sipp_register 201 "$pass201" $a_port
must "202 registers" sipp_register 202 "$pass202" $b_port

# subscribe NAME USER PASS PORT: a driver's subscription, Call-ID NAME.
subscribe() {
  sipp_scenario "s$1" tapi_subscribe.xml USER="$2" PASS="$3"
  sipp_once "s$1" "$4" "x" 20 -cid_str "$1" && [ "$(sipp_codes "s$1")" = "401 200 " ]
}
# The PBX's tag of a driver's subscription dialog.
to_tag() { grep -m1 -i '^To:.*tag=' "$tmp/s$1.msg" | sed 's/.*tag=\([^;>[:space:]]*\).*/\1/'; }
cseq=10
# command NAME USER PORT BODY UNTIL [METHOD]: one command, then its events
# until one matches UNTIL; the trace is $tmp/NAME-cseq.msg ($last).
command() {
  cseq=$((cseq + 1))
  last=$1-$cseq
  sipp_scenario "$last" tapi_command.xml USER="$2" TOTAG="$(to_tag "$1")" \
    METHOD="${6:-NOTIFY}" CSEQ=$cseq CODE=200 BODY="$4" UNTIL="$5"
  sipp_once "$last" "$3" "x" 40 -cid_str "$1"
}
# quiet NAME USER PORT BODY: a command that must cause no event, then a
# CloseCall of line 77 as the marker; the marker's LINE_CLOSE is the only
# event.
quiet() {
  cseq=$((cseq + 2))
  last=$1-$cseq
  sipp_scenario "$last" tapi_then_mark.xml USER="$2" TOTAG="$(to_tag "$1")" \
    METHOD=NOTIFY CSEQ=$((cseq - 1)) CSEQ2=$cseq CODE=200 BODY="$4" \
    BODY2='Action: CloseCall\nLine: 77\n' UNTIL='LINE_CLOSE'
  sipp_once "$last" "$3" "x" 20 -cid_str "$1" && [ "$(events "$last")" = "LINE_CLOSE 77" ]
}
# The events a trace received: message and line, one per NOTIFY, with
# Param1 when there is one.
events() {
  python3 - "$tmp/$1.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
out = []
for m in re.finditer(r"^NOTIFY (\S+).*?\r?\n\r?\n(.*?)(?=\r?\n-{5,}|\Z)", text, re.S | re.M):
    if m.group(1).endswith(":5060"):
        continue  # the driver's own command
    body = m.group(2)
    head = text[m.start():m.start(2)]
    assert re.search(r"^Event: x-tapi\r?$", head, re.M), head
    assert re.search(r"^Content-Type: application/x-tapi\r?$", head, re.M), head
    msg = re.search(r"^Message: (\S+)", body, re.M).group(1)
    line = re.search(r"^Line: (\S+)", body, re.M).group(1)
    p1 = re.search(r"^Param1: LINECALLSTATE_(\S+)", body, re.M)
    out.append(msg + " " + line + (" " + p1.group(1) if p1 else ""))
print(" | ".join(out))
PY
}

must "201's driver subscribes" subscribe d201 201 "$pass201" $d1

# --- MakeCall: RINGBACK, CONNECTED, DISCONNECTED on line 2.
sipp_call a1 phone_answer.xml $a_port "x" CALLEE='.*' CALLER='.*' DELAY=500 PCAP="$pcap" &
a=$!
sipp_call b1 phone_answer_hangup.xml $b_port "x" CALLEE='.*' CALLER='.*' DELAY=300 \
  TALK=1500 AFTER=1500 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "MakeCall: the driver gets the call's events until DISCONNECTED" \
  command d201 201 $d1 'Action: MakeCall\nLine: 2\nAddress: 2 (0) 2-\n' DISCONNECTED
made=$last
must "202 answered and hung up" wait $b
must "201's phone got the BYE" wait $a
must "the number was cleaned" grep -q "TAPI: Click to dial to 202" "$tmp/deravud.log"
ordered() {
  local got
  got=$(events "$made")
  echo "events: $got"
  python3 - "$got" <<'PY'
import sys
ev = sys.argv[1].split(" | ")
assert all(e.startswith("LINE_CALLSTATE 2 ") for e in ev), ev
states = [e.split()[2] for e in ev]
assert states[0] == "RINGBACK" and states[-1] == "DISCONNECTED", states
assert "CONNECTED" in states and states.index("CONNECTED") < len(states) - 1, states
assert states.count("DISCONNECTED") == 1, states
PY
}
must "RINGBACK, then CONNECTED, then DISCONNECTED, all on line 2" ordered
# Exact text of one event as the driver received it.
must "the CONNECTED text is exact" grep -qz $'Message: LINE_CALLSTATE\r\nLine: 2\r\nParam1: LINECALLSTATE_CONNECTED\r\nParam2: LINECALLORIGIN_OUTBOUND\r\n' "$tmp/$made.msg"

# --- Hold: 202 holds the call and takes it back: ONHOLD, then CONNECTED.
sipp_call a3 phone_answer.xml $a_port "x" CALLEE='.*' CALLER='.*' DELAY=300 PCAP="$pcap" &
a=$!
sipp_call b3 phone_answer_hold.xml $b_port "x" CALLEE='.*' CALLER='.*' DELAY=300 \
  TALK=1000 HOLD=1000 AFTER=1000 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (hold)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "MakeCall on line 5: events until DISCONNECTED" \
  command d201 201 $d1 'Action: MakeCall\nLine: 5\nAddress: 202\n' DISCONNECTED
held=$last
must "202 held, took back and hung up" wait $b
must "201's phone got the BYE (hold)" wait $a
held_in_order() {
  local got
  got=$(events "$held")
  echo "events: $got"
  python3 - "$got" <<'PY'
import sys
ev = sys.argv[1].split(" | ")
assert all(e.startswith("LINE_CALLSTATE 5 ") for e in ev), ev
s = " ".join(e.split()[2] for e in ev)
assert "CONNECTED ONHOLD CONNECTED DISCONNECTED" in s and s.endswith("DISCONNECTED"), s
PY
}
must "CONNECTED, ONHOLD, CONNECTED, DISCONNECTED on line 5" held_in_order
must "the ONHOLD text is exact" grep -qz $'\r\n\r\nMessage: LINE_CALLSTATE\r\nLine: 5\r\nParam1: LINECALLSTATE_ONHOLD\r\n' "$tmp/$held.msg"

# --- Drop in lower case ends the call on line 4, sent as INFO.
sipp_call a2 phone_answer.xml $a_port "x" CALLEE='.*' CALLER='.*' DELAY=300 PCAP="$pcap" &
a=$!
sipp_call b2 phone_answer.xml $b_port "x" CALLEE='.*' CALLER='.*' DELAY=300 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (drop)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
sipp_scenario mk4 tapi_command.xml USER=201 TOTAG="$(to_tag d201)" METHOD=NOTIFY \
  CSEQ=50 CODE=200 BODY='Action: MakeCall\nLine: 4\nAddress: 202\n' UNTIL='LINECALLSTATE_CONNECTED'
must "MakeCall on line 4 until CONNECTED" sipp_once mk4 $d1 "x" 40 -cid_str d201
must "202 answered (drop)" wait_for_text "$tmp/b2.msg" 30 "^ACK "
cseq=60
must "drop: the driver gets DISCONNECTED" command d201 201 $d1 'action: drop\nline: 4\n' DISCONNECTED INFO
must "201's phone got the BYE (drop)" wait $a
must "202's phone got the BYE (drop)" wait $b

# --- Commands that do nothing: each followed by the marker.
n_click=$(grep -c "TAPI: Click to dial" "$tmp/deravud.log")
must "an unknown Action does nothing" quiet d201 201 $d1 'Action: Dance\nLine: 1\n'
must "a command without Action does nothing" quiet d201 201 $d1 'Line: 1\nAddress: 202\n'
must "an empty body does nothing" quiet d201 201 $d1 ''
must "a Drop of an idle line does nothing" quiet d201 201 $d1 'Action: Drop\nLine: 9\n'
must "a MakeCall with nothing to dial does nothing" quiet d201 201 $d1 'Action: MakeCall\nLine: 1\nAddress: abc\n'
must "nothing to dial is logged" grep -q "TAPI: No number to dial" "$tmp/deravud.log"
sipp_scenario foreign tapi_send.xml USER=201 TOTAG="$(to_tag d201)" METHOD=NOTIFY \
  CSEQ=90 CODE='[0-9]*' BODY='Action: MakeCall\nLine: 1\nAddress: 202\n'
sipp_once foreign $foreign "x" 10 -cid_str d201 -recv_timeout 3000 >/dev/null 2>&1
must "the driver's own marker comes next" quiet d201 201 $d1 'Action: Dance\n'
must "no call was started meanwhile" eval '[ "$(grep -c "TAPI: Click to dial" "$tmp/deravud.log")" = "$n_click" ]'

# --- CloseCall reaches both drivers of 201, not 202's (whose subscription
# row lies between them, so a LINE_CLOSE sent there would come first).
must "202's driver subscribes" subscribe d202 202 "$pass202" $d3
must "201's second driver subscribes" subscribe d201b 201 "$pass201" $d2
sipp_scenario l202 tapi_events.xml UNTIL=LINE_CLOSE
sipp_once l202 $d3 "x" 60 &
l202=$!
sipp_scenario l201b tapi_events.xml UNTIL=LINE_CLOSE
sipp_once l201b $d2 "x" 60 &
l201b=$!
pids="$pids $l202 $l201b"
must "the other drivers listen" eval "wait_udp_port $d2 && wait_udp_port $d3"
must "CloseCall: LINE_CLOSE to the commanding driver" command d201 201 $d1 'Action: CloseCall\nLine: 3\n' LINE_CLOSE
must "the second driver of 201 got LINE_CLOSE on line 3" wait $l201b
must "the second driver's event is exact" grep -qz $'\r\n\r\nMessage: LINE_CLOSE\r\nLine: 3\r\n' "$tmp/l201b.msg"
signal_own TERM $l202
wait $l202 2>/dev/null
must "202's driver got nothing" eval '! grep -q "^NOTIFY" "$tmp/l202.msg"'
exit $fail

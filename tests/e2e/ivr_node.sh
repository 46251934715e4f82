#!/usr/bin/env bash
# IVR nodes on the wire: 201 (a SIPp caller sending RFC 4733 keys) calls the
# node 600, whose announcement is two 3-s WAV files and whose match turns
# "202#" into 202; the node asks its decision server (a Python server here
# that records each request) with one POST, and routes the call by the
# answer. Roads:
#   keys 2 0 2 #: the POST's request line, Host, SOAPAction and Content-Type,
#   Content-Length and an IVRInput of the call; Destination "202": 202 rings
#   and answers, and audio passes both ways between 201 and 202 (tshark);
#   an empty Destination, 500, garbage, a 50 MB body, a body cut short, a
#   redirect to itself: 201 gets the server's BYE at once and the decision
#   server saw one request; afterwards the server holds the descriptors it
#   held before;
#   a trickling decision server (a byte a second): two callers at node 603
#   (no answer timer) 5 s apart; the second's question goes out within the
#   10-s deadline of the first, and both get the server's BYE;
#   a silent decision server: 20 calls at nodes 610 to 629 (no answer
#   timer), each asking its own address (127.0.0.2 to 127.0.0.21), get the
#   server's BYE after the 10-s deadline; meanwhile REGISTERs take their usual time,
#   201 calls 202 directly in its usual time, and:
#   node 601 ("!T$!202!", timeout 2): no key for two seconds rings 202;
#   node 602 (match_from "!^201$!202!"): 201's call rings 202 without the
#   node answering;
#   afterwards the descriptors held before, and a new call to 600 works.
# A failed run keeps the SIPp traces and the server log in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
captures=/usr/share/sip-tester
if [ "${DERAVUD_IVR_INNER:-}" != 1 ]; then
  for tool in sipp python3 sox xmllint tshark; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$captures/dtmf_2833_pound.pcap" ] || { echo "no DTMF captures: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_IVR_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=7
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/callers.sh"
decider=""
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/ivr_node"
    mkdir -p "$build/ivr_node"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.xml "$tmp/deravud.log" \
      "$tmp/requests" "$build/ivr_node/" 2>/dev/null
    echo "traces kept in $build/ivr_node"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep -v "^$" "$tmp/deravud.log" | tail -60
  exit 1
}

p202=6220
a_port=6300
dport=18095

bash "$src/scripts/first-extensions.sh" "$run"
first_start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
sox -n -r 8000 -c 1 -b 16 "$run/ivr_a.wav" synth 3 sine 440 2>/dev/null
sox -n -r 8000 -c 1 -b 16 "$run/ivr_b.wav" synth 3 sine 660 2>/dev/null
add_row ivrnodes 1 "<wavfile>ivr_a.wav ivr_b.wav</wavfile><match>!^([0-9]+)#\$!\\1!</match><soap_uri>http://127.0.0.1:$dport/ivr</soap_uri><timeout>5</timeout>"
add_row ivrnodes 2 "<wavfile>ivr_a.wav</wavfile><match>!T\$!202!</match><timeout>2</timeout>"
add_row ivrnodes 3 "<wavfile>ivr_a.wav</wavfile><match_from>!^201\$!202!</match_from><timeout>5</timeout>"
account 3 ivrnodes 1 600
account 4 ivrnodes 2 601
account 5 ivrnodes 3 602
add_row ivrnodes 4 "<wavfile>ivr_a.wav</wavfile><match>!^([0-9]+)#\$!\\1!</match><soap_uri>http://127.0.0.1:$dport/ivr</soap_uri>"
account 6 ivrnodes 4 603
for i in $(seq 0 19); do
  add_row ivrnodes $((10 + i)) "<wavfile>ivr_a.wav</wavfile><match>!^([0-9]+)#\$!\\1!</match><soap_uri>http://127.0.0.$((i + 2)):$dport/ivr</soap_uri>"
  account $((10 + i)) ivrnodes $((10 + i)) $((610 + i))
done

# The decision server, its mode set per road.
echo "dest 202" >"$tmp/mode"
python3 "$src/tests/e2e/ivr/decision_server.py" $dport "$tmp/requests" "$tmp/mode" \
  >"$tmp/decider.log" 2>&1 &
decider=$!
pids="$pids $decider"
for _ in $(seq 50); do [ -f "$tmp/requests.ready" ] && break; sleep 0.1; done

requests() { [ -f "$tmp/requests" ] && wc -l <"$tmp/requests" || echo 0; }
# The request N (from 1) of the decision server, as text.
request_text() { sed -n "${1}p" "$tmp/requests" | python3 -c "import sys; sys.stdout.buffer.write(bytes.fromhex(sys.stdin.read().strip()))"; }
descriptors() { ls /proc/"$server"/fd | wc -l; }

must "the server starts" start
must "202 registers" sipp_register 202 "$pass202" $p202

# 2 0 2 #: one POST, Destination 202, 202 answers; both phones play the
# same capture, which reaches the other through the server.
tshark -q -i lo -w "$tmp/keys.pcap" -f udp >/dev/null 2>"$tmp/shark.err" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark.err" 10 "Capturing on"
phone p202a phone_answer.xml $p202 CALLEE=202 CALLER=201 DELAY=300 PCAP="$captures/g711a.pcap"
# SIPp ends a capture still playing when the next starts, and the server
# takes a new SSRC only after the old one was quiet: the talk starts once
# the pound key's 140 ms of events are surely out, even on a busy machine.
must "201 keys 2 0 2 # at 600 and talks to 202" road keys 201 "$pass201" 600 \
  "$(keys_of 202#) wait:1500 play:$captures/g711a.pcap wait:1500" 3500 bye
must "202 answered the call from 201 and got the server's BYE" wait $phone_pid
must "the decision server got one request" test "$(requests)" = 1
sleep 0.5
kill -INT $shark
wait $shark 2>/dev/null
# The PCMA packets to media PORT that carry the phones' capture (not the
# node's tones): phone_audio_to PORT.
phone_audio_to() {
  python3 - "$tmp/keys.pcap" "$captures/g711a.pcap" "$1" <<'PY'
import subprocess, sys
def payloads(pcap, port_filter):
    out = subprocess.run(["tshark", "-r", pcap, "-o", "rtp.heuristic_rtp:TRUE", "-Y",
                          "rtp.p_type == 8" + port_filter, "-T", "fields", "-e", "rtp.payload"],
                         capture_output=True, text=True).stdout
    return out.split()
played = set(payloads(sys.argv[2], ""))
print(sum(p in played for p in payloads(sys.argv[1], " && udp.dstport == " + sys.argv[3])))
PY
}
to202=$(phone_audio_to $((p202 + 1000)))
to201=$(phone_audio_to $((a_port + 1000)))
echo "the phones' audio: $to202 packets to 202, $to201 to 201"
must "202 got 201's audio" test "$to202" -ge 50
must "201 got 202's audio" test "$to201" -ge 50
check_post() {
  python3 - "$tmp/post.txt" "$dport" "$a_port" <<'PY'
import re, subprocess, sys
text = open(sys.argv[1], "rb").read()
port, caller_port = sys.argv[2], sys.argv[3]
head, _, body = text.partition(b"\r\n\r\n")
lines = head.decode().split("\r\n")
assert lines[0] == "POST /ivr HTTP/1.1", lines
assert lines[1] == "Host: 127.0.0.1:" + port, lines
assert lines[2] == "Content-Length: %d" % len(body), lines
assert lines[3:5] == ["SOAPAction: IvrInput", "Content-Type: text/xml"], lines
assert lines[5:] == ["Accept-Language: en-us", "Connection: Keep-Alive",
                     "Keep-Alive: 5", "User-Agent: Mozilla/4.0 (compatible; PBX)"], lines
subprocess.run(["xmllint", "--noout", "-"], input=body, check=True)
b = body.decode()
names = re.findall(r"<(CallID|Output|From|To|IpAdr)>", b)
assert names == ["CallID", "Output", "From", "To", "IpAdr"], names
assert "<Output>202</Output>" in b, b
assert re.search(r"<CallID>[^<]+#[^<]+</CallID>", b), b
assert "sip:201@localhost" in re.search(r"<From>(.*)</From>", b).group(1), b
assert "sip:600@localhost" in re.search(r"<To>(.*)</To>", b).group(1), b
assert re.search(r"<IpAdr>udp:127\.0\.0\.1:%s</IpAdr>" % caller_port, b), b
PY
}
request_text 1 >"$tmp/post.txt"
must "the POST's lines and its IVRInput" check_post

# Replies that end the call with a BYE at once, one request each.
fds=$(descriptors)
for mode in empty 500 garbage big cut redirect; do
  echo "$mode" >"$tmp/mode"
  before=$(requests)
  started=$(date +%s)
  must "$mode: 201 gets the server's BYE" road "r_$mode" 201 "$pass201" 600 "$(keys_of 202#)" 0 server_bye
  must "$mode: within seconds" test $(($(date +%s) - started)) -le 8
  must "$mode: one request at the decision server" test "$(requests)" = $((before + 1))
done
must "the descriptors held before" test "$(descriptors)" = "$fds"

# A trickling decision server: the questions of two callers at 603, 5 s
# apart, go to one destination one at a time; the first ends at its 10-s
# deadline, and the second goes out then.
echo trickle >"$tmp/mode"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Waits (30 s at most) until the decision server has N requests; prints when.
request_time() {
  for _ in $(seq 300); do [ "$(requests)" -ge "$1" ] && break; sleep 0.1; done
  [ "$(requests)" -ge "$1" ] && now_ms || echo -1
}
before=$(requests)
road trickle1 201 "$pass201" 603 "$(keys_of 202#)" 0 server_bye &
first_road=$!
first_sent=$(request_time $((before + 1)))
a_port=$((a_port + 10))
sleep 5
road trickle2 201 "$pass201" 603 "$(keys_of 202#)" 0 server_bye &
second_road=$!
pids="$pids $first_road $second_road"
second_sent=$(request_time $((before + 2)))
a_port=$((a_port + 10))
echo "trickling server: the second question went out $((second_sent - first_sent)) ms after the first"
must "the first question reached the server" test "$first_sent" -gt 0
must "the second question reached the server" test "$second_sent" -gt 0
must "the second question went out within the first's deadline" test $((second_sent - first_sent)) -le 11500
must "trickle1: 201 got the server's BYE" wait $first_road
must "trickle2: 201 got the server's BYE" wait $second_road
for _ in $(seq 30); do [ "$(descriptors)" = "$fds" ] && break; sleep 0.1; done

# A silent decision server: 20 questions hang side by side, each at its own
# address, until the 10-s deadline ends them; the roads below run
# meanwhile.
echo silent >"$tmp/mode"
# The milliseconds of SIPp run NAME from its first request sent to its
# final 200, or from the 200 it got to the BYE it got ("bye"):
# trace_ms NAME [bye].
trace_ms() {
  python3 - "$tmp/$1.msg" "${2:-}" <<'PY'
import re, sys
first = last = None
for block in re.split(r"\n(?=-{20,})", open(sys.argv[1], errors="replace").read()):
    m = re.search(r"(\d+):(\d+):(\d+\.\d+)", block)
    if not m:
        continue
    t = int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3])
    if sys.argv[2] == "bye":
        if "message received" in block and "\nSIP/2.0 200" in block and first is None:
            first = t
        elif "message received" in block and "\nBYE " in block:
            last = t
    elif "message sent" in block and first is None:
        first = t
    elif "message received" in block and "\nSIP/2.0 200" in block:
        last = t
print(round((last - first) * 1000) if first is not None and last is not None else -1)
PY
}
# Ten REGISTERs of 202 one after the other; prints their times in ms.
register_times() {
  local i out=""
  for i in $(seq 10); do
    sipp_register 202 "$pass202" $p202 || { echo "failed"; return 1; }
    out="$out $(trace_ms reg$p202)"
  done
  echo $out
}
# True when every time of the list is below 500 ms: quick "TIMES".
quick() { local t; for t in $1; do [ "$t" -ge 0 ] 2>/dev/null && [ "$t" -lt 500 ] || return 1; done; }
usual=$(register_times)
before=$(requests)
hanging=""
road_limit=90
for i in $(seq 0 19); do
  road "hang$i" 201 "$pass201" $((610 + i)) "$(keys_of 202#)" 0 server_bye &
  hanging="$hanging $!"
  a_port=$((a_port + 10))  # the port the background road took
done
pids="$pids $hanging"
road_limit=40
for _ in $(seq 100); do [ "$(requests)" -ge $((before + 20)) ] && break; sleep 0.1; done
must "20 questions hang at the decision server" test "$(requests)" = $((before + 20))
during=$(register_times)
echo "REGISTER times (ms) without hanging questions: $usual; with 20: $during"
must "REGISTERs take their usual time while 20 questions hang" quick "$during"
phone p202b phone_answer.xml $p202 CALLEE=202 CALLER=201 DELAY=100 PCAP="$captures/g711a.pcap"
started=$(date +%s%N)
must "201 calls 202 while the decision server stalls" road direct 201 "$pass201" 202 "wait:300" 300 bye
must "202 answered" wait $phone_pid
must "the direct call took its usual time" test $((($(date +%s%N) - started) / 1000000)) -lt 3000

# 601: no key for two seconds rings 202.
phone p202c phone_rings.xml $p202
must "201 waits at 601, which rings 202" road timeout 201 "$pass201" 601 "wait:3500" 300 bye
must "202 rang after the time-out" wait $phone_pid

# 602: the initial match sends 201 on to 202 before any answer.
phone p202d phone_rings.xml $p202
a_port=$((a_port + 10))
caller=201 pass=$pass201 caller_scenario unanswered 602 "" 0 bye
python3 - "$tmp/unanswered.xml" <<'PY'
# Once 202 rings (the 183 of its ringing): CANCEL and the 487's ACK in
# place of the dialog part.
import sys, re
p = sys.argv[1]
s = open(p).read()
head = s[: s.index('<recv response="180" optional="true"/>')]
tail = '''<recv response="180" optional="true"/>
  <recv response="183"/>
  <send><![CDATA[
CANCEL sip:602@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To: <sip:602@localhost>
Call-ID: [call_id]
CSeq: 2 CANCEL
Content-Length: 0

]]></send>
  <recv response="183" optional="true"/>
  <recv response="200"/>
  <recv response="487"/>
  <send><![CDATA[
ACK sip:602@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Content-Length: 0

]]></send>
</scenario>
'''
open(p, "w").write(head + tail)
PY
must "201's call to 602 rings 202 and is cancelled" sipp_once unanswered $a_port "201;$pass201" 20 -mp $((a_port + 1000)) -auth_uri "602@localhost"
must "202 rang from the initial match" wait $phone_pid
# no 200 to the INVITE (the one 200 answers the CANCEL)
must "the node never answered" bash -c "! grep -Pzq 'SIP/2.0 200[^\\n]*\\n([^\\n]+\\n)*?CSeq: 2 INVITE' '$tmp/unanswered.msg'"
must "the initial match was logged" grep -q "IVR Node: Go to 202 because of initial match" "$tmp/deravud.log"

# The silent server's questions end at their deadline.
i=0
for pid in $hanging; do
  must "hang$i: 201 got the server's BYE" wait $pid
  i=$((i + 1))
done
byes=""
for i in $(seq 0 19); do byes="$byes $(trace_ms hang$i bye)"; done
echo "the answer to the server's BYE (ms, the keys' 2 s included):$byes"
# True when every time of the list is within the deadline and 7 s after it.
after_deadline() { local t; for t in $1; do [ "$t" -ge 10000 ] && [ "$t" -le 17000 ] || return 1; done; }
must "each BYE came after the 10-s deadline" after_deadline "$byes"
for _ in $(seq 30); do [ "$(descriptors)" = "$fds" ] && break; sleep 0.1; done
must "the descriptors held before" test "$(descriptors)" = "$fds"
echo empty >"$tmp/mode"
must "a new call to 600 works" road again 201 "$pass201" 600 "$(keys_of 202#)" 0 server_bye
stop
exit $fail

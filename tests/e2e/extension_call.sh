#!/usr/bin/env bash
# Extension 201 calls extension 202, which is registered from two phones:
# the caller answers the digest challenge, both phones ring, the first
# answers after a second and the other is cancelled as completed elsewhere;
# the audio of both sides passes through the server's RTP ports; the call
# leaves one record in the cdr table and one line in the CSV file, and the
# same call with a TCP destination sends that line over one connection.
# Then, with a no-answer time of 5 s, neither phone answers: both are
# cancelled without that reason and the caller gets 408; the caller's
# CANCEL while both ring cancels both, without that reason; the only phone
# answering 486 gives the caller 486. Last, baresip as 202 answers a call
# and its audio reaches the caller.
# The working folder is made by scripts/first-extensions.sh, the set-up the
# README's run command gives. SIPp plays the phones, tshark watches the
# audio, all on loopback in a network namespace of its own; a failed run
# keeps its traces and capture in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_CALL_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_CALL_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/extension_call"
    mkdir -p "$build/extension_call"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$tmp/baresip.err" "$build/extension_call/" 2>/dev/null
    echo "traces and captures kept in $build/extension_call"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
# A failed step ends the script: the later steps build on it.
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -60 "$tmp/deravud.log"
  exit 1
}

# SIP ports of the phones; sipp_call gives each the media port 1000 above
# (and SIPp takes that port + 2 as well).
a_port=6210 b1_port=6220 b2_port=6230
a_media=$((a_port + 1000)) b1_media=$((b1_port + 1000)) b2_media=$((b2_port + 1000))

# The working folder as the README's run command makes it, then the
# settings this road needs: no mailbox for 202 (its timer would end the
# ringing), no callback offer, records to the file destination.
bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
first_start
must "the folder's domain is localhost" grep -q "<name>localhost</name>" "$run/domains/1.xml"
set_column domains 1 camp_enabled false
set_column domains 1 cdr_adr file
set_column extensions 2 mb_enable false

phones_listen() { wait_udp_port $b1_port && wait_udp_port $b2_port; }

# Files of the cdr table (rows, not the counter).
cdr_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }

register_phones() {  # register_phones TAG: 202 from both phone ports
  local port
  for port in $b1_port $b2_port; do
    must "202 registers from port $port: 401, 200 ($1)" sipp_register 202 "$pass202" $port
  done
}

start_capture() {  # start_capture TAG: tshark on lo into $tmp/TAG.pcap
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.err" 60 "Capturing on"
}

# One call from 201 to 202 answered by the first phone: the traces are
# $tmp/{a,b1,b2}TAG.msg and the capture $tmp/TAG.pcap: answered_call TAG.
answered_call() {
  local tag=$1 b1 b2
  register_phones $tag
  must "tshark captures ($tag)" start_capture $tag
  sipp_call "b1$tag" phone_answer.xml $b1_port "x" CALLEE=202 CALLER=201 \
    DELAY=1000 PCAP="$pcap" &
  b1=$!
  sipp_call "b2$tag" phone_completed_elsewhere.xml $b2_port "x" CALLEE=202 CALLER=201 &
  b2=$!
  pids="$pids $b1 $b2"
  must "the phones listen ($tag)" phones_listen
  must "201 calls with its password: 401, 183 with SDP, 200 with SDP, BYE answered ($tag)" \
    sipp_call "a$tag" call_with_audio.xml $a_port "201;202" USER=201 PASS="$pass201" \
    PCAP="$pcap" TALK=7500 -auth_uri 202@localhost
  must "the first phone rang, answered, heard the audio and got the server's BYE ($tag)" wait $b1
  must "the second phone rang and was cancelled as completed elsewhere ($tag)" wait $b2
  sleep 0.5
  kill -INT $shark
  wait $shark 2>/dev/null
  must "two INVITEs from 201 to 202 with their own Call-IDs ($tag)" two_forks b1$tag b2$tag
  must "at least 200 PCMA packets each way, relayed by the server ($tag)" media_relayed $tag
}

two_forks() {  # two_forks TRACE1 TRACE2
  local id1 id2
  id1=$(grep -m1 -i "^Call-ID:" "$tmp/$1.msg")
  id2=$(grep -m1 -i "^Call-ID:" "$tmp/$2.msg")
  echo "'$id1' '$id2'"
  [ -n "$id1" ] && [ -n "$id2" ] && [ "$id1" != "$id2" ]
}

# The audio port the server offered in the first SDP of a trace:
# sdp_port NAME.
sdp_port() { grep -m1 -o "^m=audio [0-9]*" "$tmp/$1.msg" | cut -d' ' -f2; }

# A's and the answering phone's media ports each got at least 200 PCMA
# packets, all from the port the server gave that side in its SDP (its 200
# to A, its INVITE to the phone), none from the other party.
media_relayed() {
  local tag=$1 pair to from server peer n_server n_other
  for pair in "$a_media:a$tag:$b1_media" "$b1_media:b1$tag:$a_media"; do
    IFS=: read -r to from peer <<<"$pair"
    # A's trace holds its own offer first: the server's port is the second.
    if [ "$from" = "a$tag" ]; then
      server=$(grep -o "^m=audio [0-9]*" "$tmp/$from.msg" | cut -d' ' -f2 | grep -vx "$a_media" | head -1)
    else
      server=$(sdp_port "$from")
    fi
    tshark -r "$tmp/$tag.pcap" -d udp.port==$to,rtp \
      -Y "udp.dstport == $to && rtp.p_type == 8" -T fields -e udp.srcport \
      >"$tmp/rtp$to.txt" 2>/dev/null
    n_server=$(grep -cx "$server" "$tmp/rtp$to.txt")
    n_other=$(grep -vcx "$server" "$tmp/rtp$to.txt")
    echo "to $to: $n_server from the server's port $server, $n_other from elsewhere"
    [ -n "$server" ] && [ "$n_other" = 0 ] && [ "$n_server" -ge 200 ] || return 1
  done
}

# Exactly one new cdr row since BEFORE rows: type attendant, from 201's
# account to 202's, talk time within 1 s of the time between the 200 and
# the BYE, ring time at least 1 s: one_record TAG BEFORE.
one_record() {
  local tag=$1 before=$2 file answered bye i
  for i in $(seq 600); do [ "$(cdr_rows)" -gt "$before" ] && break; sleep 0.1; done
  echo "$(cdr_rows) rows, $before before"
  [ "$(cdr_rows)" = $((before + 1)) ] || return 1
  file=$(ls -t "$run"/cdr/*.xml | head -1)
  answered=$(trace_time "a$tag" "^SIP/2.0 200 ") || return 1
  bye=$(trace_time "a$tag" "^BYE ") || return 1
  cat "$file"
  python3 - "$file" "$answered" "$bye" <<'EOF'
import re, sys
row = open(sys.argv[1]).read()
def col(name):
    m = re.search("<%s>([^<]*)</%s>" % (name, name), row)
    return m.group(1) if m else ""
talk = float(sys.argv[3]) - float(sys.argv[2])
assert col("y") == "attendant", "y"
assert col("fu") == "1", "fu"
assert col("tu") == "2", "tu"
assert abs(int(col("dt") or -9) - talk) <= 1, ("dt", col("dt"), talk)
assert int(col("dr") or 0) >= 1, "dr"
EOF
}

# The file destination cdr/localhost/DATE.csv holds exactly one line of
# the default template: time, caller, called, talk seconds.
one_csv_line() {
  local i
  # The line is written when the call ends: wait for it.
  for i in $(seq 600); do
    grep -qs $'\r$' "$run"/cdr/localhost/*.csv && break
    sleep 0.1
  done
  csv=$(ls "$run"/cdr/localhost/*.csv 2>/dev/null)
  echo "files: $csv"
  [ "$(echo "$csv" | grep -c .)" = 1 ] || return 1
  cat -A "$csv"
  python3 - "$csv" <<'EOF'
import re, sys
data = open(sys.argv[1], "rb").read()
assert re.fullmatch(rb"\d{14},  201,       202,[ \d]{4}\d\r\n", data), data
EOF
}

# The TCP destination got exactly one connection with one line: the same
# four fields without separators, one CRLF.
one_tcp_line() {
  cat -A "$tmp/listener"
  python3 - "$tmp/listener" <<'EOF'
import re, sys
data = open(sys.argv[1], "rb").read()
count, _, line = data.partition(b"\n")
assert count == b"1", ("connections", count)
assert re.fullmatch(rb"\d{14}  201       202[ \d]{4}\d\r\n", line), line
EOF
}

# A listener on a free port of 127.0.0.1 that keeps what every connection
# carried until $tmp/listener.stop appears, then writes the count of
# connections and their bytes to $tmp/listener.
start_listener() {
  python3 - "$tmp/listener" <<'EOF' &
import os, socket, sys
out = sys.argv[1]
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
s.settimeout(0.2)
with open(out + ".port.tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(out + ".port.tmp", out + ".port")
conns = []
while not os.path.exists(out + ".stop"):
    try:
        c, _ = s.accept()
    except socket.timeout:
        continue
    c.settimeout(0.2)
    data = b""
    while not os.path.exists(out + ".stop"):
        try:
            chunk = c.recv(4096)
        except socket.timeout:
            continue
        if not chunk:
            break
        data += chunk
        with open(out + ".seen", "ab") as f:
            f.write(chunk)
    conns.append(data)
    c.close()
with open(out + ".tmp", "wb") as f:
    f.write(b"%d\n" % len(conns))
    for data in conns:
        f.write(data)
os.rename(out + ".tmp", out)
EOF
  listener=$!
  pids="$pids $listener"
  wait_for_text "$tmp/listener.port" 60 "[0-9]"
}

must "start with 201 and 202" start
rows=$(cdr_rows)
answered_call file
must "one cdr row: attendant, 201 to 202, talk and ring times (file)" one_record file "$rows"
must "one CSV line in cdr/localhost: time, 201, 202, talk seconds" one_csv_line
line=$(cat "$csv")

# The same call with the TCP destination.
stop
must "a listener for the TCP destination" start_listener
set_column domains 1 cdr_adr "cdr:127.0.0.1:$(cat "$tmp/listener.port")"
must "restart with the TCP destination" start
rows=$(cdr_rows)
answered_call tcp
must "one cdr row: attendant, 201 to 202, talk and ring times (tcp)" one_record tcp "$rows"
# The line has arrived (it ends with CRLF) before the listener stops.
must "the TCP destination got the call's line" wait_for_text "$tmp/listener.seen" 60 $'\r$'
touch "$tmp/listener.stop"
wait $listener
must "one connection to the TCP destination with one line" one_tcp_line
must "the CSV file unchanged by the TCP call" [ "$(cat "$csv")" = "$line" ]

# Nobody answers within 202's no-answer time.
stop
set_column extensions 2 cfn_timeout 5
must "restart with a no-answer time of 5 s" start
register_phones timeout
sipp_call b1timeout phone_unanswered.xml $b1_port "x" CALLEE=202 CALLER=201 &
b1=$!
sipp_call b2timeout phone_unanswered.xml $b2_port "x" CALLEE=202 CALLER=201 &
b2=$!
pids="$pids $b1 $b2"
must "the phones listen (timeout)" phones_listen
must "201 calls, nobody answers: 183, then 408 after about 5 s" \
  sipp_call atimeout call_unanswered.xml $a_port "201;202" USER=201 PASS="$pass201" \
  -auth_uri 202@localhost
must "the 408 says Request Timeout" grep -q "^SIP/2.0 408 Request Timeout" "$tmp/atimeout.msg"
ring_time() {
  local rang gave_up
  rang=$(trace_time atimeout "^SIP/2.0 183 ") && gave_up=$(trace_time atimeout "^SIP/2.0 408 ") &&
    python3 -c "import sys; t = $gave_up - $rang; print(t); sys.exit(not 4 <= t <= 7)"
}
must "the 408 about 5 s after the ringing" ring_time
must "the first phone was cancelled without a reason" wait $b1
must "the second phone was cancelled without a reason" wait $b2

# The caller gives up while both phones ring: both are cancelled, without
# the completed-elsewhere reason.
sipp_call b1cancel phone_unanswered.xml $b1_port "x" CALLEE=202 CALLER=201 &
b1=$!
sipp_call b2cancel phone_unanswered.xml $b2_port "x" CALLEE=202 CALLER=201 &
b2=$!
pids="$pids $b1 $b2"
must "the phones listen (cancel)" phones_listen
must "201 calls and cancels while it rings: 200, 487" \
  sipp_call acancel call_cancelled.xml $a_port "201;202" USER=201 PASS="$pass201" \
  -auth_uri 202@localhost
must "the caller's cancel reached the first phone, without a reason" wait $b1
must "the caller's cancel reached the second phone, without a reason" wait $b2

# 202 on one phone only, and that phone is busy: the caller gets 486.
stop
must "restart for one phone" start
must "202 registers from one phone" sipp_register 202 "$pass202" $b1_port
sipp_call b1busy phone_busy.xml $b1_port "x" CALLEE=202 CALLER=201 &
b1=$!
pids="$pids $b1"
must "the phone listens (busy)" wait_udp_port $b1_port
must "201 calls the busy phone: 486" \
  sipp_call abusy call_refused.xml $a_port "201;202" USER=201 PASS="$pass201" CODE=486 \
  -auth_uri 202@localhost
must "the busy phone got the ACK of its 486" wait $b1

# A real client as 202: baresip registers, answers at once and sends a
# tone; 201's call gets 200 and hears the tone through the server.
baresip_registers() {
  mkdir -p "$tmp/bs"
  python3 - "$tmp/bs/tone.wav" <<'EOF2'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1)
w.setsampwidth(2)
w.setframerate(8000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                       for i in range(8000 * 10)))
EOF2
  cat >"$tmp/bs/config" <<EOF2
sip_listen 127.0.0.1:$b3_port
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module_app account.so
module_app menu.so
audio_source aufile,$tmp/bs/tone.wav
EOF2
  echo "<sip:202@127.0.0.1>;auth_pass=$pass202;regint=3600;answermode=auto;audio_codecs=PCMA" \
    >"$tmp/bs/accounts"
  baresip -f "$tmp/bs" </dev/null >"$tmp/baresip.err" 2>&1 &
  pids="$pids $!"
  wait_for_text "$tmp/baresip.err" 60 "200 Ok"
}
# The tone reached A from the server's port of A's 200, and from nowhere else.
tone_relayed() {
  local server n_server n_other
  server=$(grep -o "^m=audio [0-9]*" "$tmp/abaresip.msg" | cut -d' ' -f2 | grep -vx "$a_media" | head -1)
  tshark -r "$tmp/baresip.pcap" -d udp.port==$a_media,rtp \
    -Y "udp.dstport == $a_media && rtp.p_type == 8" -T fields -e udp.srcport \
    >"$tmp/rtp_baresip.txt" 2>/dev/null
  n_server=$(grep -cx "$server" "$tmp/rtp_baresip.txt")
  n_other=$(grep -vcx "$server" "$tmp/rtp_baresip.txt")
  echo "$n_server from the server's port $server, $n_other from elsewhere"
  [ -n "$server" ] && [ "$n_other" = 0 ] && [ "$n_server" -ge 100 ]
}
if command -v baresip >/dev/null; then
  stop
  set_column extensions 2 cfn_timeout 10
  b3_port=6240
  must "restart for baresip" start
  must "baresip registers as 202" baresip_registers
  must "tshark captures (baresip)" start_capture baresip
  sed 's|<recv response="183">|<recv response="183" optional="true">|' \
    "$scen/call_with_audio.xml" >"$tmp/call_answered_at_once.xml"
  scen_saved=$scen
  scen=$tmp
  must "201 calls baresip: 200 with SDP, BYE answered" \
    sipp_call abaresip call_answered_at_once.xml $a_port "201;202" USER=201 \
    PASS="$pass201" PCAP="$pcap" TALK=3000 -auth_uri 202@localhost
  scen=$scen_saved
  sleep 0.5
  kill -INT $shark
  wait $shark 2>/dev/null
  must "baresip answered and took the audio" grep -q "Call established" "$tmp/baresip.err"
  must "baresip's tone reached 201 through the server" tone_relayed
else
  echo "baresip not installed: its call skipped"
fi
exit $fail

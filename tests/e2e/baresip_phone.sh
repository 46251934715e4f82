#!/usr/bin/env bash
# baresip as a strict phone on the real server. Its message-waiting module
# subscribes once (challenged, then 200) and answers the NOTIFY 200: the
# NOTIFY names the 200's dialog. Then, registered over TLS as 202 with
# media encryption "srtp-mand" (SRTP required: RTP/SAVP) and again with
# "srtp" (keys in RTP/AVP): its call to 201 (a SIPp phone) is answered in
# its own profile with keys, and 201's call to it, offered by the server
# in the profile baresip last used, is established. Skipped without
# baresip. Runs on loopback in a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_BARESIP_INNER:-}" != 1 ]; then
  for tool in sipp baresip python3 openssl; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_BARESIP_INNER=1 exec timeout 400 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces baresip_phone' EXIT

three_extensions
# The SIP messages in the log; the server trusts the certificate that
# baresip's own TLS listener shows (the server's own).
sed -i -e 's|<log_sip_dialog>[^<]*</log_sip_dialog>|<log_sip_dialog>true</log_sip_dialog>|' \
  -e 's|<log_sip_subnot>[^<]*</log_sip_subnot>|<log_sip_subnot>true</log_sip_subnot>|' "$run/pbx.xml"
mkdir -p "$run/certs" "$tmp/bs"
openssl x509 -in "$run/server.pem" -out "$run/certs/baresip.cer"
python3 - "$tmp/bs/tone.wav" <<'EOF'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1)
w.setsampwidth(2)
w.setframerate(8000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                       for i in range(8000 * 30)))
EOF
must "start" start

# The log blocks of the messages the server received: python over it.
received() {  # received PYTHON-CONDITION: some received block matches
  python3 - "$tmp/deravud.log" "$1" <<'EOF'
import re, sys
text = open(sys.argv[1], errors="replace").read()
blocks = [b for b in re.split(r"\n(?=\[\d\] )", text)
          if "Received from" in b.split("\n", 1)[0]]
sys.exit(0 if eval(sys.argv[2]) else 1)
EOF
}

# --- message waiting: one subscription, its NOTIFY answered 200.
# baresip's module subscribes again, once, 1 ms after it loads, for every
# subscription it holds, and walks its list for good when one is there
# (each new one joins the list it walks): a phone that registered and
# subscribed within that 1 ms sends SUBSCRIBEs until it is killed. So the
# phone is made by command once baresip runs and that moment has passed.
mkdir -p "$tmp/mwi"
cat >"$tmp/mwi/config" <<EOF
sip_listen 127.0.0.1:6995
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module stdio.so
module_app menu.so
module_app mwi.so
EOF
: >"$tmp/mwi/accounts"
rm -f "$tmp/mwi/in"
mkfifo "$tmp/mwi/in"
baresip -f "$tmp/mwi" <"$tmp/mwi/in" >"$tmp/mwi.err" 2>&1 &
mwi_phone=$!
pids="$pids $mwi_phone"
exec 7>"$tmp/mwi/in"
must "baresip runs (message waiting)" wait_for_text "$tmp/mwi.err" 60 "baresip is ready"
sleep 0.1  # past the module's 1-ms moment, not a wait for an event
echo "/uanew <sip:201@127.0.0.1>;auth_pass=$pass201;regint=600" >&7
notify_answered() {
  received 'any(re.search(r"^SIP/2.0 200", b, re.M) and re.search(r"^CSeq: \d+ NOTIFY", b, re.M | re.I) for b in blocks)'
}
notify_seen=1
for _ in $(seq 600); do notify_answered && notify_seen=0 && break; sleep 0.1; done
# Its end unsubscribes; baresip's close waits for its transactions, so a
# baresip still running 30 s later is killed.
echo "/quit" >&7
exec 7>&-
kill $mwi_phone 2>/dev/null
for _ in $(seq 300); do kill -0 $mwi_phone 2>/dev/null || break; sleep 0.1; done
kill -9 $mwi_phone 2>/dev/null
wait $mwi_phone 2>/dev/null
subscribes=$(grep -c '^SUBSCRIBE ' "$tmp/deravud.log")
echo "SUBSCRIBEs received: $subscribes (the last one ends the subscription)"
check "baresip's message-waiting module subscribed once (and unsubscribed at its end)" \
  test "$subscribes" -le 3
check "baresip answered the message-summary NOTIFY with 200" test $notify_seen = 0
check "no 481 for a NOTIFY" \
  received 'not any(re.search(r"^SIP/2.0 481", b, re.M) for b in blocks)'

# --- SRTP in both modes.
second_call() {  # second_call LOG: baresip's log shows two established calls
  local i
  for i in $(seq 600); do
    [ "$(grep -c 'Call established' "$1")" -ge 2 ] && return 0
    sleep 0.1
  done
  return 1
}
srtp_mode() {
  local mode=$1 port=$2 phone caller
  cat >"$tmp/bs/config" <<EOF
sip_listen 127.0.0.1:$port
sip_cafile $run/server.pem
sip_certificate $run/server.pem
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module stdio.so
module g711.so
module aufile.so
module srtp.so
module_app account.so
module_app menu.so
audio_source aufile,$tmp/bs/tone.wav
audio_player aufile,$tmp/bs/heard.wav
EOF
  echo "<sip:202@127.0.0.1;transport=tls>;auth_pass=$pass202;regint=600;mediaenc=$mode;audio_codecs=PCMA" \
    >"$tmp/bs/accounts"
  must "201 registers ($mode)" sipp_register 201 "$pass201" $((port + 10))
  rm -f "$tmp/bs/in"
  mkfifo "$tmp/bs/in"
  baresip -f "$tmp/bs" <"$tmp/bs/in" >"$tmp/bs$mode.err" 2>&1 &
  local bs=$!
  pids="$pids $bs"
  exec 7>"$tmp/bs/in"
  must "baresip registers over TLS ($mode)" wait_for_text "$tmp/bs$mode.err" 60 "registered successfully"
  sipp_call "p$mode" phone_answer_stay.xml $((port + 10)) "x" CALLEE=201 CALLER=202 \
    DELAY=0 GAP=3000 PCAP="$pcap" &
  phone=$!
  must "the phone listens ($mode)" wait_udp_port $((port + 10))
  echo "/dial sip:201@127.0.0.1" >&7
  check "baresip's call to 201 is established ($mode)" \
    wait_for_text "$tmp/bs$mode.err" 60 "Call established"
  sleep 1
  echo "/hangup" >&7
  wait $phone 2>/dev/null
  sipp_scenario "c$mode" call_until_bye.xml USER=201 PASS="$pass201"
  sipp_once "c$mode" $((port + 11)) "201;202" 30 -auth_uri 202@localhost &
  caller=$!
  pids="$pids $caller"
  must "201's call rings baresip ($mode)" wait_for_text "$tmp/bs$mode.err" 60 "Incoming call"
  echo "/accept" >&7
  check "201's call to baresip is established ($mode)" second_call "$tmp/bs$mode.err"
  check "baresip refused nothing with 488 ($mode)" eval "! grep -q '488' '$tmp/bs$mode.err'"
  echo "/hangup" >&7
  wait $caller 2>/dev/null
  echo "/quit" >&7
  exec 7>&-
  # baresip's own close waits for its transactions; never wait for good.
  kill $bs 2>/dev/null
  local i
  for i in $(seq 100); do kill -0 $bs 2>/dev/null || break; sleep 0.1; done
  kill -9 $bs 2>/dev/null
  wait $bs 2>/dev/null
}
srtp_mode srtp-mand 6970
check "the server's offer to the srtp-mand phone was RTP/SAVP with keys" \
  received 'any(re.search(r"^m=audio \d+ RTP/SAVP", b, re.M) for b in blocks if "Received from tls:" in b.split("\n", 1)[0] and re.search(r"^SIP/2.0 200", b, re.M))'
srtp_mode srtp 6980
stop
exit $fail

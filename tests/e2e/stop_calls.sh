#!/usr/bin/env bash
# The stop of the server with calls up: three calls of 201, over UDP and
# TCP (SIPp) and TLS (baresip), each to a SIPp phone (202, 203, 204). On
# SIGTERM every phone and caller gets a BYE, the server exits 0 within its
# stop bound and leaves one record per call in the cdr table. The same
# three calls under SIGKILL leave no record but intact table files, and the
# next start reads them. baresip's call is skipped when it is not
# installed. Runs on loopback in a network namespace of its own; a failed
# run keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_STOP_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_STOP_INNER=1 exec timeout 200 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces stop_calls' EXIT

# The stop bound of the server (process/stop.h) and what a loaded machine
# may add to it.
stop_bound_s=5
stop_margin_s=5
a_port=6910 t_port=6920 tls_port=6930 b_port=6940 c_port=6950 d_port=6960
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))
have_baresip=0
command -v baresip >/dev/null && have_baresip=1

three_extensions
add_extension 4 204
pass204=$(extension_password 204)
# The SIP messages of the calls in the server's log (kept on a failure).
sed -i 's|<log_sip_dialog>[^<]*</log_sip_dialog>|<log_sip_dialog>true</log_sip_dialog>|' "$run/pbx.xml"
# baresip's own TLS listener (the server's BYE reaches its Contact) shows
# the server's certificate, which the server's TLS client then trusts.
mkdir -p "$run/certs"
openssl x509 -in "$run/server.pem" -out "$run/certs/baresip.cer"

# baresip as 201 over TLS, trusting the server's own certificate.
baresip_folder() {
  mkdir -p "$tmp/bs"
  cat >"$tmp/bs/config" <<EOF
sip_listen 127.0.0.1:$tls_port
sip_cafile $run/server.pem
sip_certificate $run/server.pem
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module stdio.so
module g711.so
module aufile.so
module_app account.so
module_app menu.so
audio_source aufile,$tmp/bs/tone.wav
audio_player aufile,$tmp/bs/heard.wav
EOF
  python3 - "$tmp/bs/tone.wav" <<'EOF'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1)
w.setsampwidth(2)
w.setframerate(8000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                       for i in range(8000 * 30)))
EOF
  echo "<sip:201@127.0.0.1;transport=tls>;auth_pass=$pass201;regint=0;audio_codecs=PCMA" \
    >"$tmp/bs/accounts"
}

# The three calls: phones 202 to 204 answer and stay, 201 calls each.
# Sets callers and phones (pids) and bs (baresip's pid, or empty).
calls_up() {
  local round=$1 n
  callers="" phones="" bs=""
  must "202 registers ($round)" sipp_register 202 "$pass202" $b_port
  must "203 registers ($round)" sipp_register 203 "$pass203" $c_port
  must "204 registers ($round)" sipp_register 204 "$pass204" $d_port
  for n in 202:$b_port 203:$c_port 204:$d_port; do
    sipp_call "p${n%%:*}$round" phone_answer_stay.xml ${n#*:} "x" CALLEE=${n%%:*} \
      CALLER=201 DELAY=0 GAP=60000 PCAP="$pcap" &
    phones="$phones $!"
  done
  pids="$pids $phones"
  must "the phones listen ($round)" eval "wait_udp_port $b_port && wait_udp_port $c_port && wait_udp_port $d_port"
  sipp_scenario "udp$round" call_until_bye.xml USER=201 PASS="$pass201"
  sipp_once "udp$round" $a_port "201;202" 60 -auth_uri 202@localhost &
  callers="$callers $!"
  sipp_scenario "tcp$round" call_until_bye.xml USER=201 PASS="$pass201"
  # Its Contact names TCP, so that the server's BYE comes over TCP.
  sed -i 's|^Contact: <sip:\[field0\]@\[local_ip\]:\[local_port\]>|Contact: <sip:[field0]@[local_ip]:[local_port];transport=tcp>|' \
    "$tmp/tcp$round.xml"
  sipp_once "tcp$round" $t_port "201;203" 60 -t tn -max_socket 100 -auth_uri 203@localhost &
  callers="$callers $!"
  pids="$pids $callers"
  if [ $have_baresip = 1 ]; then
    rm -f "$tmp/bs/in" "$tmp/baresip$round.err"
    mkfifo "$tmp/bs/in"
    baresip -f "$tmp/bs" <"$tmp/bs/in" >"$tmp/baresip$round.err" 2>&1 &
    bs=$!
    pids="$pids $bs"
    exec 7>"$tmp/bs/in"
    must "baresip is up ($round)" wait_for_text "$tmp/baresip$round.err" 10 "baresip is ready"
    echo "/dial sip:204@127.0.0.1" >&7
    must "baresip's TLS call is established ($round)" \
      wait_for_text "$tmp/baresip$round.err" 15 "Call established"
  fi
  must "three calls are up ($round)" calls_connected
}

# Every phone answered: each phone's trace has the ACK of its 200.
calls_connected() {
  local n want=2 i
  [ $have_baresip = 1 ] && want=3
  for i in $(seq 100); do
    n=0
    for p in 202 203 204; do
      grep -q "^ACK " "$tmp/p$p$round.msg" 2>/dev/null && n=$((n + 1))
    done
    [ $n -ge $want ] && return 0
    sleep 0.1
  done
  echo "$n of $want calls answered"
  return 1
}

# The server's log holds baresip's 200 to a BYE, received over TLS.
tls_bye_answered() {
  python3 - "$tmp/deravud.log" <<'EOF'
import re, sys
text = open(sys.argv[1], errors="replace").read()
for block in re.split(r"\n(?=\[\d\] )", text):
    if ("Received from tls:" in block.split("\n", 1)[0] and
            re.search(r"^SIP/2.0 200", block, re.M) and
            re.search(r"^CSeq: \d+ BYE", block, re.M | re.I)):
        sys.exit(0)
sys.exit(1)
EOF
}

bye_seen() {  # bye_seen TRACE: the trace holds a BYE that came in
  grep -q "^BYE " "$tmp/$1.msg"
}

# --- SIGTERM with three calls up.
baresip_folder
must "start with 201 to 204" start
round=t
before=$(cdr_rows)
calls_up $round
begin=$(date +%s%N)
kill -TERM "$server"
code=0
wait "$server" || code=$?
elapsed_ms=$((($(date +%s%N) - begin) / 1000000))
echo "exit code $code after ${elapsed_ms} ms"
check "the server exits 0 after SIGTERM with three calls up" test "$code" = 0
check "the exit came within the stop bound" test "$elapsed_ms" -lt $(((stop_bound_s + stop_margin_s) * 1000))
check "the stop was logged" grep -q "Shutting down$" "$tmp/deravud.log"
for p in $phones $callers; do wait $p 2>/dev/null; done
check "phone 202 (UDP call) got a BYE" bye_seen p202t
check "phone 203 (TCP call) got a BYE" bye_seen p203t
check "the UDP caller got a BYE" bye_seen udpt
check "the TCP caller got a BYE" bye_seen tcpt
if [ $have_baresip = 1 ]; then
  check "phone 204 (TLS call) got a BYE" bye_seen p204t
  check "baresip (TLS call) answered the server's BYE" tls_bye_answered
  exec 7>&-
  kill $bs 2>/dev/null
  wait $bs 2>/dev/null
fi
calls=2
[ $have_baresip = 1 ] && calls=3
after=$(cdr_rows)
check "one record per call after the exit ($((after - before)) new, $calls calls)" \
  test $((after - before)) = $calls

# --- SIGKILL with the same calls up: the abrupt end loses the calls' records
# (there is no time to write them), and the files stay readable.
must "start again" start
round=k
before=$(cdr_rows)
calls_up $round
kill -9 "$server"
wait "$server" 2>/dev/null
server=""
for p in $phones $callers; do kill $p 2>/dev/null; wait $p 2>/dev/null; done
[ -n "$bs" ] && { exec 7>&-; kill $bs 2>/dev/null; wait $bs 2>/dev/null; }
check "SIGKILL writes no record" test "$(cdr_rows)" = "$before"
tables_intact() {
  local f
  for f in "$run"/pbx.xml "$run"/cdr/*.xml "$run"/extensions/*.xml; do
    xmllint --noout "$f" 2>/dev/null || { echo "damaged: $f"; return 1; }
  done
  ! ls "$run"/*.tmp* "$run"/*/*.tmp* 2>/dev/null | grep -q .
}
check "the files are intact after SIGKILL" tables_intact
must "the next start reads them" start
check "the next start keeps the records" test "$(cdr_rows)" = "$before"
stop
exit $fail

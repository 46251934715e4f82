#!/usr/bin/env bash
# Transfers made by real phones on the real server, SIPp as the other
# phones: baresip as 201 calls 202 and transfers it to 203 with its own
# REFER, 203 answers and talks with 202; linphonec as 201 calls 202, holds
# it, calls 203 and makes an attended transfer of its two calls (REFER
# with Replaces): both its calls end, 202 and 203 talk. Each client is
# skipped when it is not installed.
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
if [ "${DERAVUD_CLIENTS_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_CLIENTS_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces transfer_clients' EXIT

a_port=6710 a2_port=6720 b_port=6730 c_port=6740
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))

three_extensions prompts
must "start with 201, 202 and 203" start
must "202 registers" sipp_register 202 "$pass202" $b_port
must "203 registers" sipp_register 203 "$pass203" $c_port

# --- baresip as 201 makes the blind transfer with its own REFER (its
# console commands through a pipe): 203 answers and talks with 202.
baresip_transfer() {
  local b c bs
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
sip_listen 127.0.0.1:$a2_port
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module stdio.so
module g711.so
module aufile.so
module_app account.so
module_app menu.so
audio_source aufile,$tmp/bs/tone.wav
audio_player aufile,$tmp/bs/heard.wav
EOF2
  echo "<sip:201@127.0.0.1>;auth_pass=$pass201;regint=0;audio_codecs=PCMA" >"$tmp/bs/accounts"
  sipp_call bbaresip phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
    GAP=7100 PCAP="$pcap" &
  b=$!
  sipp_call cbaresip phone_answer_hangup.xml $c_port "x" CALLEE=203 CALLER=201 DELAY=0 \
    TALK=3000 AFTER=2000 PCAP="$pcap" &
  c=$!
  pids="$pids $b $c"
  must "the phones listen (baresip)" phones_listen
  rm -f "$tmp/bs/in"
  mkfifo "$tmp/bs/in"
  baresip -f "$tmp/bs" <"$tmp/bs/in" >"$tmp/baresip.err" 2>&1 &
  bs=$!
  pids="$pids $bs"
  exec 7>"$tmp/bs/in"
  sleep 1
  echo "/dial sip:202@127.0.0.1" >&7
  must "baresip's call to 202 is established" wait_for_text "$tmp/baresip.err" 10 "Call established"
  sleep 1
  echo "/transfer sip:203@127.0.0.1" >&7
  must "203 answered baresip's transfer, talked and hung up" wait $c
  must "202 got the BYE once 203 hung up (baresip)" wait $b
  exec 7>&-
  kill $bs 2>/dev/null
  wait $bs 2>/dev/null
  must "baresip transferred the call and its own call ended" eval \
    "grep -q 'transferring call to sip:203@127.0.0.1' '$tmp/baresip.err' &&
     grep -q 'Call with sip:202@127.0.0.1 terminated' '$tmp/baresip.err'"
}
if command -v baresip >/dev/null; then
  baresip_transfer
else
  echo "baresip not installed: its transfer skipped"
fi

# --- linphonec as 201 makes an attended transfer of its own: a call to
# 202, a call to 203 (the first one put on hold), then "transfer 1
# --to-call 2": both of its calls end, 202 and 203 talk.
linphonec_attended() {
  local home=$tmp/lp b c lp
  mkdir -p "$home/.local/share/linphone"
  cat >"$home/linphonerc" <<RC
[sip]
sip_port=$a2_port
sip_tcp_port=0
default_proxy=0
[proxy_0]
reg_proxy=<sip:127.0.0.1;transport=udp>
reg_identity=sip:201@localhost
reg_expires=3600
reg_sendregister=0
[auth_info_0]
username=201
passwd=$pass201
realm=localhost
domain=localhost
[sound]
playback_dev_id=
capture_dev_id=
[rtp]
audio_rtp_port=$((a2_port + 1000))
RC
  sipp_call blp phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
    GAP=7100 PCAP="$pcap" &
  b=$!
  sipp_call clp phone_answer_hangup.xml $c_port "x" CALLEE=203 CALLER=201 DELAY=0 \
    TALK=6000 AFTER=3000 PCAP="$pcap" &
  c=$!
  pids="$pids $b $c"
  must "the phones listen (linphonec)" phones_listen
  (sleep 2; echo "call sip:202@localhost"; sleep 3; echo "pause 1"; sleep 1; echo "call sip:203@localhost"; sleep 3
    echo "calls"; echo "transfer 1 --to-call 2"; sleep 8; echo quit) |
    HOME=$home timeout 25 script -qfec "linphonec -c $home/linphonerc" /dev/null \
    >"$tmp/lp.out" 2>&1 &
  lp=$!
  pids="$pids $lp"
  must "203 was joined to 202, talked and hung up (linphonec)" wait $c
  must "202 got the BYE once 203 hung up (linphonec)" wait $b
  wait $lp
  must "linphonec's transfer succeeded and both its calls ended" eval \
    "tr -d '\\r' <'$tmp/lp.out' | grep -q 'of call 1 has been transfered' &&
     tr -d '\\r' <'$tmp/lp.out' | grep -q 'Call 1 with sip:202@localhost ended' &&
     tr -d '\\r' <'$tmp/lp.out' | grep -q 'Call 2 with sip:203@localhost ended'"
}
if command -v linphonec >/dev/null && command -v script >/dev/null; then
  linphonec_attended
else
  echo "linphonec not installed: its attended transfer skipped"
fi

exit $fail

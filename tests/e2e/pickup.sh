#!/usr/bin/env bash
# Call pickup. 205 calls 202, whose phone rings: 203 dials the pickup code
# and "202", gets 200 and talks with 205 (audio both ways through the
# server), and 202's phone gets CANCEL. With 202's dialog_subscribe "201",
# 203 picks nothing (202 rings on; the star codes answer 203). With 203's pickups "202", the code
# alone picks the call. A call to hunt group 300 ringing 202 is picked by
# the group's number after the code. SIPp plays the phones, tshark watches
# the audio, all on loopback in a network namespace. A queue call ringing
# 202 is picked the same way by the queue's number.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_PICKUP_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PICKUP_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
# kill_tree PID: the process and everything it started, by id.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
keep_traces() {
  for p in $pids; do kill_tree $p; done
  if [ "$fail" != 0 ]; then
    rm -rf "$build/pickup"
    mkdir -p "$build/pickup"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$build/pickup/" 2>/dev/null
    echo "traces and captures kept in $build/pickup"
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

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
set_column domains 1 code_pickup "*8"
for row in 1 2; do set_column extensions $row mb_enable false; done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
row=3
for n in 203 205; do
  add_row extensions $row "<password>pw$n</password><mb_enable>false</mb_enable>"
  account $row extensions $row $n
  row=$((row + 1))
done
add_row hunts 1 "<st1_ext>202</st1_ext><st1_dur>30</st1_dur>"
account 5 hunts 1 300
add_row acds 1 "<agents>202</agents><delay>1</delay>"
account 6 acds 1 400

port_of() { echo $((6000 + 10 * ($1 - 200))); }
password_of() { case $1 in 201) echo "$pass201" ;; 202) echo "$pass202" ;; *) echo "pw$1" ;; esac; }
start_capture() {  # start_capture TAG
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.err" 10 "Capturing on"
}
stop_capture() { sleep 0.5; kill -INT $shark; wait $shark 2>/dev/null; }
packets_to() {  # packets_to TAG PORT: PCMA packets to the port
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp -Y "udp.dstport == $2 && rtp.p_type == 8" \
    -T fields -e udp.srcport 2>/dev/null | grep -c .
}
# ringing TAG NUMBER: 202's phone rings (in the background) while 205
# calls NUMBER and stays until hung up (in the background); returns once
# 202's phone got the INVITE.
ringing() {
  sipp_call "p202$1" phone_rings.xml "$(port_of 202)" "x" &
  phone=$!
  pids="$pids $phone"
  wait_udp_port "$(port_of 202)"
  sipp_call "a$1" call_audio_until_bye.xml "$(port_of 205)" "205;$2" USER=205 \
    PASS=pw205 PCAP="$pcap" -auth_uri $2@localhost &
  caller=$!
  pids="$pids $caller"
  wait_for_text "$tmp/p202$1.msg" 10 "INVITE sip:202@"
}
# picks TAG DIALLED: 203 dials and talks for 4 s, then hangs up.
picks() {
  sipp_call "b$1" call_answered.xml "$(port_of 203)" "203;$2" USER=203 \
    PASS=pw203 PCAP="$pcap" TALK=4000 -auth_uri $2@localhost
}
register() {
  local n
  for n in "$@"; do
    must "$n registers" sipp_register $n "$(password_of $n)" "$(port_of $n)"
  done
}
picked_call() {  # picked_call TAG DIALLED
  must "tshark captures ($1)" start_capture $1
  ringing $1 $3
  must "203 dials $2: 200, talks, BYE" picks $1 "$2"
  must "205 was joined with 203 and got the server's BYE ($1)" wait $caller
  must "202's phone got CANCEL ($1)" wait $phone
  stop_capture
  must "203 got 205's audio ($1)" eval '[ "$(packets_to '$1' 7030)" -ge 100 ]'
  must "205 got 203's audio ($1)" eval '[ "$(packets_to '$1' 7050)" -ge 100 ]'
}

must "the server starts" start
register 202
picked_call direct "*8202" 202

picked_call hunt "*8300" 300
picked_call queue "*8400" 400
stop

# 202 admits only 201 to watch it: 203 picks nothing; its number goes on
# to the star codes, which answer that no code of theirs is available.
set_column users 2 dialog_subscribe 201
must "the server starts (refused)" start
register 202
ringing refused 202
must "203 dials *8202: answered by the star codes, which hang up" \
  sipp_call brefused call_audio_until_bye.xml "$(port_of 203)" "203;*8202" \
  USER=203 PASS=pw203 PCAP="$pcap" -auth_uri "*8202@localhost"
must "the refusal was logged" grep -q "User 203 has not permission to pick up a call from 202" "$tmp/deravud.log"
must "203 heard that the code is unavailable" grep -q "Play audio_en/code_unavailable.wav" "$tmp/deravud.log"
must "205 is still calling" kill -0 $caller
must "202 still rings" eval '! grep -q "^CANCEL " "$tmp/p202refused.msg"'
kill_tree $caller
kill_tree $phone
stop
set_column users 2 dialog_subscribe ""

# 203's pickups list: the code alone.
set_column extensions 3 pickups 202
must "the server starts (list)" start
register 202
picked_call list "*8" 202
stop
exit $fail

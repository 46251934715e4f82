#!/usr/bin/env bash
# A hunt group (300) rings its stages in turn: 201 and 202 for 3 s, then
# 202 (still on its first INVITE) and 203 for 3 s, then 204 for 3 s, then
# its final destination 209, which answers; 205 calls with its password,
# hears the 183 at once and talks with 209 (audio both ways through the
# server). The SIPp traces' times show each INVITE and CANCEL in its
# stage. Variants: 203 answers in stage 2 (202 is cancelled as completed
# elsewhere and nothing more rings); every member unavailable (209 rings at
# once); the group's From rule ("$g: $f" with display Sales gives the
# members "Sales: 205"); night service "#T" (209 at once); no final
# destination (the caller gets 487); two groups naming each other (the
# caller gets 482 and no phone rings). SIPp plays the phones,
# tshark watches the audio, all on loopback in a network namespace.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_HUNT_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_HUNT_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/hunt_group"
    mkdir -p "$build/hunt_group"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$build/hunt_group/" 2>/dev/null
    echo "traces and captures kept in $build/hunt_group"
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

# at NAME PATTERN SECONDS: the message came SECONDS (within 0.8 s) after
# the caller's first INVITE.
at() {
  local t d
  t=$(trace_time "$1" "$2") || { echo "no $2 in $1"; return 1; }
  d=$(python3 -c "print(f'{$t - $t0:.2f}')")
  echo "$1 $2 at $d s"
  python3 -c "import sys; sys.exit(not abs($d - $3) < 0.8)"
}
count_in() { grep -c -E "$2" "$tmp/$1.msg"; }

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
for row in 1 2; do set_column extensions $row mb_enable false; done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
row=3
for n in 203 204 205 209; do
  add_row extensions $row "<password>pw$n</password><mb_enable>false</mb_enable>"
  account $row extensions $row $n
  row=$((row + 1))
done
hunt_stages="<st1_ext>201 202</st1_ext><st1_dur>3</st1_dur><st2_ext>202 203</st2_ext><st2_dur>3</st2_dur><st3_ext>204</st3_ext><st3_dur>3</st3_dur>"
add_row hunts 1 "$hunt_stages<st4_ext>209</st4_ext>"
account 7 hunts 1 300
add_row hunts 2 "<st1_ext>300</st1_ext><st4_ext>209</st4_ext>"
account 8 hunts 2 301

password_of() { case $1 in 201) echo "$pass201" ;; 202) echo "$pass202" ;; *) echo "pw$1" ;; esac; }
# The SIP port of a number's phone (its media 1000 above, and SIPp takes
# that + 2 too).
port_of() { echo $((6000 + 10 * ($1 - 200))); }
register() {  # register NUMBER...: each from its port
  local n
  for n in "$@"; do
    must "$n registers" sipp_register $n "$(password_of $n)" "$(port_of $n)"
  done
}
# phone NUMBER SCENARIO [KEY=VALUE...]: a phone in the background.
phone() {
  local n=$1 scenario=$2
  shift 2
  sipp_call "p$n$tag" "$scenario" "$(port_of $n)" "x" "$@" &
  pids="$pids $!"
  eval "phone_$n=$!"
  wait_udp_port "$(port_of $n)"
}
start_capture() {
  tshark -q -i lo -w "$tmp/$tag.pcap" -f udp >/dev/null 2>"$tmp/shark$tag.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$tag.err" 10 "Capturing on"
}
# packets_to PORT: PCMA packets the capture holds to that port.
packets_to() {
  tshark -r "$tmp/$tag.pcap" -d udp.port==$1,rtp -Y "udp.dstport == $1 && rtp.p_type == 8" \
    -T fields -e udp.srcport 2>/dev/null | grep -c .
}
caller_talks() {  # caller_talks NAME NUMBER: 205 calls NUMBER and talks
  sipp_call "$1" call_with_audio.xml 6050 "205;$2" USER=205 PASS=pw205 \
    PCAP="$pcap" TALK=4000 -auth_uri $2@localhost
}
caller_refused() {  # caller_refused NAME NUMBER CODE
  sipp_call "$1" call_refused.xml 6050 "205;$2" USER=205 PASS=pw205 \
    CODE=$3 -auth_uri $2@localhost
}

# The stages in turn, then the final destination.
tag=stages
must "the server starts" start
register 201 202 203 204 209
must "tshark captures" start_capture
phone 201 phone_rings.xml
phone 202 phone_rings.xml
phone 203 phone_rings.xml
phone 204 phone_rings.xml
phone 209 phone_answer.xml CALLEE=209 CALLER=205 DELAY=300 PCAP="$pcap"
must "205 calls 300: 183 with SDP, 209 answers, they talk, BYE" caller_talks a$tag 300
for n in 201 202 203 204 209; do
  must "phone $n saw its scenario through" wait "$(eval echo \$phone_$n)"
done
sleep 0.5
kill -INT $shark
wait $shark 2>/dev/null
t0=$(trace_time a$tag "^INVITE ")
must "the caller heard the 183 at once" at a$tag "^SIP/2.0 183" 0
must "201 rang at 0 s" at p201$tag "^INVITE " 0
must "202 rang at 0 s" at p202$tag "^INVITE " 0
must "201 was cancelled at 3 s" at p201$tag "^CANCEL " 3
must "203 rang at 3 s" at p203$tag "^INVITE " 3
must "202 kept its one INVITE until 6 s" at p202$tag "^CANCEL " 6
must "202 got one INVITE only" eval '[ "$(count_in p202$tag "^INVITE ")" = 1 ]'
must "203 was cancelled at 6 s" at p203$tag "^CANCEL " 6
must "204 rang at 6 s" at p204$tag "^INVITE " 6
must "204 was cancelled at 9 s" at p204$tag "^CANCEL " 9
must "209 rang at 9 s" at p209$tag "^INVITE " 9
must "the caller got 209's audio" eval '[ "$(packets_to 7050)" -ge 100 ]'
must "209 got the caller's audio" eval '[ "$(packets_to 7090)" -ge 100 ]'
stop

# 203 answers in stage 2: 202 is cancelled as completed elsewhere.
tag=answer
must "the server starts ($tag)" start
register 201 202 203
phone 201 phone_rings.xml
phone 202 phone_completed_elsewhere.xml CALLEE=300 CALLER=205
phone 203 phone_answer.xml CALLEE=300 CALLER=205 DELAY=1000 PCAP="$pcap"
must "205 calls 300 and talks with 203" caller_talks a$tag 300
for n in 201 202 203; do
  must "phone $n saw its scenario through ($tag)" wait "$(eval echo \$phone_$n)"
done
t0=$(trace_time a$tag "^INVITE ")
must "203 answered in stage 2" at p203$tag "^INVITE " 3
stop

# Every member unavailable (201 on do-not-disturb, 202 forwarding every
# call, 203 and 204 without a phone): 209 rings at once.
tag=unavailable
set_column extensions 1 dnd true
set_column extensions 2 cfa 205
must "the server starts ($tag)" start
register 201 202 209
phone 209 phone_answer.xml CALLEE=209 CALLER=205 DELAY=300 PCAP="$pcap"
must "205 calls 300 and talks with 209" caller_talks a$tag 300
must "209 saw its scenario through ($tag)" wait "$phone_209"
t0=$(trace_time a$tag "^INVITE ")
must "209 rang at once" at p209$tag "^INVITE " 0
stop
set_column extensions 1 dnd false
set_column extensions 2 cfa ""

# The group's From rule: stage 1 (201, 1 s) rings with the display name
# "Sales: 205"; then night service ("#t") sends the call to 209 at once.
tag=rules
cp "$run/hunts/1.xml" "$tmp/hunt1.xml"
sed -i "s|<st1_dur>3</st1_dur>|<st1_dur>1</st1_dur><from_header>\$g: \$f</from_header><display>Sales</display>|; s|<st2_ext>202 203</st2_ext>|<st2_ext></st2_ext>|; s|<st3_ext>204</st3_ext>|<st3_ext></st3_ext>|; s|<st1_ext>201 202</st1_ext>|<st1_ext>201</st1_ext>|" "$run/hunts/1.xml"
must "the server starts ($tag)" start
register 201 209
phone 201 phone_rings.xml
phone 209 phone_answer.xml CALLEE=209 CALLER=205 DELAY=300 PCAP="$pcap"
must "205 calls 300 and talks with 209 ($tag)" caller_talks a$tag 300
for n in 201 209; do
  must "phone $n saw its scenario through ($tag)" wait "$(eval echo \$phone_$n)"
done
must "201's INVITE carried the group's display name" \
  grep -q '^From: "Sales: 205" <sip:205@localhost>' "$tmp/p201$tag.msg"
stop
tag=night
sed -i "s|</row>|<flag>#T</flag><night>209</night></row>|" "$run/hunts/1.xml"
must "the server starts ($tag)" start
register 201 209
phone 209 phone_answer.xml CALLEE=209 CALLER=205 DELAY=300 PCAP="$pcap"
must "205 calls 300 and talks with 209 ($tag)" caller_talks a$tag 300
must "209 saw its scenario through ($tag)" wait "$phone_209"
t0=$(trace_time a$tag "^INVITE ")
must "209 rang at once ($tag)" at p209$tag "^INVITE " 0
must "the night service was logged" grep -q "Hunt group: Night service" "$tmp/deravud.log"
stop
cp "$tmp/hunt1.xml" "$run/hunts/1.xml"

# No final destination, and two groups naming each other.
tag=ends
sed -i "s|<st4_ext>209</st4_ext>||" "$run/hunts/1.xml"
sed -i "s|<st1_ext>201 202</st1_ext>|<st1_ext></st1_ext>|; s|<st2_ext>202 203</st2_ext>|<st2_ext></st2_ext>|; s|<st3_ext>204</st3_ext>|<st3_ext></st3_ext>|" "$run/hunts/1.xml"
must "the server starts ($tag)" start
must "a group without destination: 487" caller_refused e487 300 487
sed -i "s|<st1_ext></st1_ext>|<st1_ext>301</st1_ext>|" "$run/hunts/1.xml"
stop
must "the server starts (loop)" start
must "two groups naming each other: 482" caller_refused e482 301 482
must "the loop was logged" grep -q "Too many redirection loops" "$tmp/deravud.log"
stop
exit $fail

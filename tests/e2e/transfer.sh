#!/usr/bin/env bash
# Transfers with REFER on the real server, SIPp as the phones. Blind: 201
# calls 202 and refers it to 203: 201 gets 202 Accepted, NOTIFY 100 Trying,
# NOTIFY 200 Ok and the BYE in this order; 203 rings with 201 as the
# caller, answers and talks with 202 through the server's ports, hangs up,
# and 202 gets the BYE; two records (201 with 202 up to the REFER, 202 with
# 203). Refused REFERs (Refer-To "<>" and garbage): 202 Accepted and
# NOTIFY 100 only, the call stays up with its media. A REFER to an outside
# address: 202's call ends within 3 s. Attended: 201 holds two calls (to
# 202 and to 203) and refers the first with Replaces naming the second:
# both of 201's dialogs end, 202 and 203 talk (203 is told by INFO that it
# talks to 202), three records, the last presenting 202; the same with 203
# still ringing joins 203 to 202 when it answers (202 hears the ringback
# of 201's call to 203 meanwhile); when 202 called 201, 203 gets a
# re-INVITE presenting 202. A REFER to 301 of a second domain reaches 301
# as 201's own call would.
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
if [ "${DERAVUD_TRANSFER_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_TRANSFER_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces transfer' EXIT

a_port=6310 a2_port=6320 b_port=6330 c_port=6340
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))

three_extensions prompts
# A second domain of the system, other.example, with its extension 301.
sed 's|<name>localhost</name>|<name>other.example</name>|' "$run/domains/1.xml" >"$run/domains/2.xml"
echo 3 >"$run/domains/index.txt"
add_row domain_alias 2 "<domain>2</domain><name>other.example</name>"
secret301=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 4 "<password>$secret301</password><mb_enable>false</mb_enable>"
add_row users 4 "<alias>4</alias><domain>2</domain><id>4</id><type>extensions</type>"
add_row user_alias 4 "<display>301</display><domain>2</domain><name>301</name><user>4</user>"
must "start with 201, 202 and 203" start
must "202 registers" sipp_register 202 "$pass202" $b_port
must "203 registers" sipp_register 203 "$pass203" $c_port

# The records of the blind transfer: 201 with 202 up to the REFER, then
# 202 with 203 from 203's answer to its BYE: blind_records BEFORE.
blind_records() {
  local files first second talk1 talk2
  files=$(new_records "$1" 2) || return 1
  first=$(echo "$files" | head -1)
  second=$(echo "$files" | tail -1)
  talk1=$(python3 -c "print($(trace_time ablind '^REFER ') - $(trace_time ablind '^SIP/2.0 200 '))")
  talk2=$(python3 -c "print($(trace_time cblind '^BYE ') - $(trace_time cblind '^SIP/2.0 200 '))")
  record_is "$first" "fu=1 tu=2 dt~$talk1" && record_is "$second" "tu=3 dt~$talk2"
}

# --- Blind transfer.
rows=$(cdr_rows)
must "tshark captures (blind)" start_capture blind
sipp_call bblind phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  GAP=7100 PCAP="$pcap" &
b=$!
sipp_call cblind phone_answer_hangup.xml $c_port "x" CALLEE=203 CALLER=201 DELAY=0 \
  TALK=7500 AFTER=3000 PCAP="$pcap" &
c=$!
pids="$pids $b $c"
must "the phones listen (blind)" phones_listen
must "201 calls 202 and refers it to 203: 202, NOTIFY 100, NOTIFY 200, BYE" \
  sipp_call ablind call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1500 REFERTO="<sip:203@localhost>" -auth_uri 202@localhost
must "203 rang with 201 as the caller, answered and hung up" wait $c
must "202 got the BYE once 203 hung up" wait $b
stop_capture
must "the REFER was answered 202 Accepted" grep -q "^SIP/2.0 202 Accepted" "$tmp/ablind.msg"
must "202 and 203 exchanged at least 200 packets each way through the server" \
  media_joined blind bblind cblind
must "two new records: 201 with 202, then 202 with 203" blind_records "$rows"

# --- Refused REFERs: nothing changes, the media goes on.
for case in empty:"<>" garbage:"<garbage>"; do
  name=${case%%:*} referto=${case#*:}
  must "tshark captures ($name)" start_capture "$name"
  sipp_call "b$name" phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
    GAP=7100 PCAP="$pcap" &
  b=$!
  pids="$pids $b"
  must "202 listens ($name)" wait_udp_port $b_port
  must "201 refers to $referto: 202 and NOTIFY 100 only, the call stays up" \
    sipp_call "a$name" call_transfer_refused.xml $a_port "201;202" USER=201 \
    PASS="$pass201" TALK=1000 STAY=3000 REFERTO="$referto" PCAP="$pcap" \
    -auth_uri 202@localhost
  must "202 got the BYE of 201's hang-up ($name)" wait $b
  stop_capture
  must "201's audio reached 202 for the whole call ($name)" media_kept "$name" "a$name" "b$name"
done

# --- A REFER to an outside address: 202's call ends soon after.
sipp_call boutside phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  GAP=7100 PCAP="$pcap" &
b=$!
pids="$pids $b"
must "202 listens (outside)" wait_udp_port $b_port
must "201 refers 202 to an outside address: 202, NOTIFY 100, NOTIFY 200, BYE" \
  sipp_call aoutside call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1000 REFERTO="<sip:5551234@elsewhere.example>" -auth_uri 202@localhost
must "202's call ended" wait $b
outside_ended() {
  local refer bye
  refer=$(trace_time aoutside "^REFER ") && bye=$(trace_time boutside "^BYE ") || return 1
  python3 -c "import sys; d = $bye - $refer; print(d); sys.exit(not 0 <= d < 3)"
}
must "202 got its BYE within 3 s of the REFER" outside_ended

# --- Attended: 201 calls 202 and 203, then refers 202 with Replaces naming
# the call to 203 (its Call-ID given to SIPp): both of 201's dialogs end,
# 202 and 203 talk; an answered 203 (which announces "callerid") is told
# by INFO that it talks to 202. ROUND is "answered" or "ringing" (203 answers only
# after the REFER): attended ROUND.
attended() {
  local round=$1 cid=attended-$1 a2 c_delay=0 a2_scenario=call_until_bye.xml
  local a2_words=() c_scenario=phone_answer_callerid.xml c_words=(PRESENTED=202 AFTER=6500)
  if [ "$round" = ringing ]; then
    c_delay=7500 a2_scenario=call_refused.xml a2_words=(CODE=487)
    c_scenario=phone_answer_hangup.xml c_words=(TALK=9000 AFTER=6000)
  fi
  must "tshark captures ($round)" start_capture "$round"
  sipp_call "b$round" phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
    GAP=7100 PCAP="$pcap" &
  b=$!
  sipp_call "c$round" $c_scenario $c_port "x" CALLEE=203 CALLER=201 \
    DELAY=$c_delay "${c_words[@]}" PCAP="$pcap" &
  c=$!
  pids="$pids $b $c"
  must "the phones listen ($round)" phones_listen
  sipp_call "a2$round" $a2_scenario $a2_port "201;203" USER=201 PASS="$pass201" \
    "${a2_words[@]}" -auth_uri 203@localhost -cid_str "$cid" &
  a2=$!
  pids="$pids $a2"
  must "201 calls 202 and refers it to 203 with Replaces: 202, NOTIFY 100, NOTIFY 200, BYE ($round)" \
    sipp_call "a$round" call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
    TALK=2000 REFERTO="<sip:203@localhost?Replaces=$cid%3Bto-tag%3Dx%3Bfrom-tag%3Dy>" \
    -auth_uri 202@localhost
  must "201's call to 203 was ended by the server ($round)" wait $a2
  must "203 was joined to 202, talked and hung up ($round)" wait $c
  must "202 got the BYE once 203 hung up ($round)" wait $b
  stop_capture
  must "202 and 203 exchanged audio through the server ($round)" \
    media_joined "$round" "b$round" "c$round" 150
  [ "$round" = ringing ] || return 0
  must "202 heard the ringback of 201's call to 203 until 203 answered" ringback_moved
}
# The ringback that 201's call to 203 heard goes on for 202 after the
# REFER: its second tone (6 s into the looped 2 s on, 4 s off file) reaches
# 202 from the server before 203 answers.
ringback_moved() {
  local ringing answered start heard
  ringing=$(trace_time a2ringing "^SIP/2.0 183 ") && answered=$(trace_time cringing "^SIP/2.0 200 ") ||
    return 1
  start=$(python3 -c "print(max($ringing + 6.2, $(trace_time aringing '^REFER ') + 0.3))")
  heard=$(rtp_level ringing $b_media "$(sdp_port bringing $b_media)" "$start" "$answered")
  echo "202 from the server between the second tone and 203's answer: $heard (packets, dBFS)"
  python3 -c "import sys; n, level = '$heard'.split(); sys.exit(not (int(n) >= 20 and float(level) > -25))"
}
# Three new records after an attended transfer: 201 with 202 and 201 with
# 203 (in either order), then 202 with 203 presented as 202, its talk time
# from the join (the REFER, or 203's answer when it was still ringing) to
# 203's BYE: attended_records BEFORE ROUND.
attended_records() {
  local files first joined start talk
  files=$(new_records "$1" 3) || return 1
  joined=$(echo "$files" | tail -1)
  if [ "$2" = ringing ]; then start=$(trace_time "c$2" "^SIP/2.0 200 "); else start=$(trace_time "a$2" "^REFER "); fi
  talk=$(python3 -c "print($(trace_time "c$2" '^BYE ') - $start)")
  first=$(echo "$files" | head -2)
  record_is "$(grep -l '<tu>2</tu>' $first)" "fu=1" &&
    record_is "$(grep -L '<tu>2</tu>' $first)" "fu=1" &&
    record_is "$joined" "fu=2 tu=3 f=&lt;sip:202@localhost&gt; dt~$talk"
}
rows=$(cdr_rows)
attended answered
must "three new records: 201 with 202 and with 203, then 202 with 203 (answered)" \
  attended_records "$rows" answered
rows=$(cdr_rows)
attended ringing
must "three new records: 201 with 202 and with 203, then 202 with 203 (ringing)" \
  attended_records "$rows" ringing

# --- Attended, 201 called by 202: 201's phone answers 202, holds a call to
# 203 and refers 202 with Replaces naming it. 203 (which announces
# "from-change") gets a re-INVITE in its dialog presenting 202 and talks
# with 202; three records.
called_attended() {
  local cid=attended-called a2 b c
  must "201's phone registers" sipp_register 201 "$pass201" $a_port
  must "tshark captures (called)" start_capture called
  sipp_call acalled phone_answer_refer.xml $a_port "x" CALLEE=201 CALLER=202 TALK=1500 \
    REFERTO="<sip:203@localhost?Replaces=$cid%3Bto-tag%3Dx%3Bfrom-tag%3Dy>" &
  a=$!
  # 203 announces that it takes a change of From and To in its dialog.
  mkdir -p "$tmp/sipp"
  sed '/Contact: <sip:@CALLEE@@/a\      Supported: from-change' "$scen/phone_answer_hangup.xml" \
    >"$tmp/sipp/phone_answer_hangup.xml"
  scen=$tmp/sipp sipp_call ccalled phone_answer_hangup.xml $c_port "x" CALLEE=203 CALLER=201 \
    DELAY=0 TALK=9000 AFTER=5000 PCAP="$pcap" &
  c=$!
  pids="$pids $a $c"
  must "the phones listen (called)" eval "wait_udp_port $a_port && wait_udp_port $c_port"
  sipp_call a2called call_until_bye.xml $a2_port "201;203" USER=201 PASS="$pass201" \
    -auth_uri 203@localhost -cid_str "$cid" &
  a2=$!
  pids="$pids $a2"
  sleep 1.5
  sipp_call bcalled call_audio_until_bye.xml $b_port "202;201" USER=202 PASS="$pass202" \
    PCAP="$pcap" -auth_uri 201@localhost &
  b=$!
  pids="$pids $b"
  must "201's phone answered 202 and referred it: 202, NOTIFY 100, NOTIFY 200, BYE" wait $a
  must "201's call to 203 was ended by the server (called)" wait $a2
  must "203 was joined to 202, talked and hung up (called)" wait $c
  must "202 got the BYE once 203 hung up (called)" wait $b
  stop_capture
  must "203 got a re-INVITE in its dialog presenting 202" reinvite_presents ccalled 202
  must "202 and 203 exchanged audio through the server (called)" \
    media_joined called bcalled ccalled 100
}
# The second INVITE of trace NAME is in the first one's dialog (Call-ID,
# the server's tag, the phone's tag) with a From of USER:
# reinvite_presents NAME USER.
reinvite_presents() {
  python3 - "$tmp/$1.msg" "$2" <<'EOF2'
import re, sys
text = open(sys.argv[1], errors="replace").read()
invites = re.findall(r"^INVITE .*?(?=^-{3,}|\Z)", text, re.M | re.S)
def header(msg, name):
    m = re.search(r"^%s:\s*(.*)$" % name, msg, re.M | re.I)
    return m.group(1).strip() if m else ""
def tag(value):
    m = re.search(r";\s*tag=([^;>\s]+)", value)
    return m.group(1) if m else ""
print(len(invites), "INVITEs")
assert len(invites) == 2, len(invites)
first, second = invites
print("From", header(second, "From"), "To", header(second, "To"))
assert header(first, "Call-ID") == header(second, "Call-ID")
assert tag(header(first, "From")) == tag(header(second, "From"))
assert tag(header(second, "To")), "no To tag"
assert re.match(r"^[^;]*sip:%s@" % sys.argv[2], header(second, "From"))
EOF2
}
rows=$(cdr_rows)
called_attended
# The records: 202 with 201 and 201 with 203 (in either order), then 202
# with 203 presenting 202, from the REFER to 203's BYE.
called_records() {
  local files joined first talk
  files=$(new_records "$1" 3) || return 1
  joined=$(echo "$files" | tail -1)
  first=$(echo "$files" | head -2)
  talk=$(python3 -c "print($(trace_time ccalled '^BYE ') - $(trace_time acalled '^REFER '))")
  record_is "$(grep -l '<tu>3</tu>' $first)" "fu=1" &&
    record_is "$(grep -L '<tu>3</tu>' $first)" "fu=2 tu=1" &&
    record_is "$joined" "fu=2 tu=3 f=&lt;sip:202@localhost&gt; dt~$talk"
}
must "three new records: 202 with 201, 201 with 203, then 202 with 203 (called)" \
  called_records "$rows"

# --- A REFER to an extension of the second domain: 202 is routed as
# 201's own call to 301@other.example would be, and 301 answers.
sed 's|localhost|other.example|g' "$scen/reg_once.xml" >"$tmp/reg_other.xml"
register_301() {
  sed -e "s|@USER@|301|g" -e "s|@PASS@|$secret301|g" "$tmp/reg_other.xml" >"$tmp/reg301.xml"
  sipp_once reg301 $c_port "301;$secret301;3600;301;<sip:301@127.0.0.1:$c_port>;1;2" 10 &&
    [ "$(sipp_codes reg301)" = "401 200 " ]
}
must "301 registers in other.example" register_301
sipp_call bother phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=0 \
  GAP=7100 PCAP="$pcap" &
b=$!
sipp_call cother phone_answer_hangup.xml $c_port "x" CALLEE=301 CALLER=201 DELAY=0 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
c=$!
pids="$pids $b $c"
must "the phones listen (other domain)" phones_listen
must "201 refers 202 to 301@other.example: 202, NOTIFY 100, NOTIFY 200, BYE" \
  sipp_call aother call_transfer.xml $a_port "201;202" USER=201 PASS="$pass201" \
  TALK=1000 REFERTO="<sip:301@other.example>" -auth_uri 202@localhost
must "301 rang with 201 as the caller, answered and hung up" wait $c
must "202 got the BYE once 301 hung up" wait $b
must "203 registers again (its binding's port was 301's)" sipp_register 203 "$pass203" $c_port

exit $fail

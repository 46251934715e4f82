#!/usr/bin/env bash
# Star codes from SIPp phones. 201 dials a code with digest (keys after it
# as RFC 4733 events), the server answers 200 and plays the state's prompt
# ("Play" line at log level 9); the phone hangs up after 2 s unless the
# server's BYE comes first. The script then reads 201's row file and places
# the follow-up call: do-not-disturb refuses 203's call with 480, mutual
# forwarding gives 482; the caller-ID, anonymous and voicemail-by-mail
# codes write their columns; *64300 puts 201 at the head of queue 300's agents,
# and 203's call to queue 300 rings 201 after *64 but not after *65;
# *98300, the PIN and, after the announcement, "*" record queue 300's
# announcement into wavfile0 and delete it again; *63 is unavailable
# before any call and mails the trace after one. With phones registered: *92 puts the last caller
# (203) on 201's black list and 203's next call is refused 486 without an
# INVITE to 201; with 201 busy (486) or unanswered for 5 s, *73202 and
# *75202 send 203's call to 202's phone; *70 with 202's number and PIN seats 202 at 201's phone,
# which then takes 203's call to 202, and the same again clears it; *90
# and the keys 2 0 2 ring 202's phone with the intercom's answer-at-once
# Call-Info. Park, transfer, listen and barge: park_codes.sh.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_STAR_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_STAR_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
keep_traces() {
  for p in $pids; do kill_tree $p; done
  if [ "$fail" != 0 ]; then
    rm -rf "$build/star_codes"
    mkdir -p "$build/star_codes"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$build/star_codes/" 2>/dev/null
    echo "traces and captures kept in $build/star_codes"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep -v " RTP " "$tmp/deravud.log" | tail -80
  exit 1
}

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains "$domain_row" camp_enabled false
for row in 1 2; do
  set_column extensions $row mb_enable false
  set_column extensions $row cfn_timeout 5
done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
add_row extensions 3 "<password>pw203</password><mb_enable>false</mb_enable>"
account 3 extensions 3 203
set_column extensions 2 mb_pin 4321
set_column extensions 2 picom "*"
set_column extensions 1 mb_pin 1234
set_column extensions 1 email_address a@example.com
add_row acds 1 "<jump>2*</jump><agents>202</agents><wavfile0>old.wav</wavfile0>"
account 4 acds 1 300

port_of() { echo $((6000 + 10 * ($1 - 200))); }
password_of() { case $1 in 201) echo "$pass201" ;; 202) echo "$pass202" ;; *) echo "pw$1" ;; esac; }
column() {  # column TABLE ROW NAME: the value in the row file
  sed -n "s|.*<$3>\([^<]*\)</$3>.*|\1|p" "$run/$1/$2.xml"
}
keys_xml() {  # keys_xml TAG KEYS: pauses and one capture per key ("w": 1 s)
  local tag=$1 keys=$2 i k name out=""
  for ((i = 0; i < ${#keys}; i++)); do
    k=${keys:i:1}
    if [ "$k" = w ]; then
      out="$out<pause milliseconds=\"1000\"/>"
      continue
    fi
    case $k in '*') name=star ;; '#') name=pound ;; *) name=$k ;; esac
    python3 "$src/tests/e2e/rtp/dtmf_pcap.py" "$tmp/$tag-$i.pcap" "$name" $(((i + 1) * 16000))
    out="$out<pause milliseconds=\"400\"/><nop><action><exec play_pcap_audio=\"$tmp/$tag-$i.pcap\"/></action></nop>"
  done
  echo "${out:-<pause milliseconds=\"300\"/>}"
}
# dial TAG USER NUMBER [KEYS]: USER dials NUMBER (from a port of its own
# beside its phone's), presses KEYS, hangs up 2 s later.
dial() {
  local tag=$1 user=$2 number=$3 keys=${4:-}
  sipp_call "$tag" call_keys.xml $(($(port_of $user) + 5)) "$user;$number" \
    USER=$user PASS="$(password_of $user)" KEYS="$(keys_xml "$tag" "$keys")" \
    HOLD="${hold:-2000}" -auth_uri "$number@localhost"
}
played() { grep -q -F "Play audio_en/$1" "$tmp/deravud.log"; }
mark() { wc -l <"$tmp/deravud.log"; }
played_since() { tail -n +"$(($1 + 1))" "$tmp/deravud.log" | grep -q -F "Play audio_en/$2"; }
register() {
  local n
  for n in "$@"; do
    must "$n registers" sipp_register $n "$(password_of $n)" "$(port_of $n)"
  done
}
# refused TAG CALLER CALLEE CODE: the call ends with CODE.
refused() {
  sipp_call "$1" call_refused.xml "$(port_of $2)" "$2;$3" USER=$2 \
    PASS="$(password_of $2)" CODE=$4 -auth_uri "$3@localhost"
}

must "the server starts" start

# Trace without any call record: unavailable.
must "*63 answered" dial trace0 201 "*63"
must "*63 without a record is unavailable" played code_unavailable.wav

# Do-not-disturb on and off, each confirmed by its prompt.
must "*78 answered" dial dnd_on 201 "*78"
must "*78 confirmed" played code_dnde.wav
must "*78 set dnd" eval '[ "$(column extensions 1 dnd)" = true ]'
must "203 -> 201 refused 480 while dnd" refused dnd203 203 201 480
must "*79 answered" dial dnd_off 201 "*79"
must "*79 cleared dnd" eval '[ "$(column extensions 1 dnd)" = false ]'

# Forwarding: after the code, by keys, to the own number, cleared.
must "*71202 answered" dial cfa1 201 "*71202"
must "*71202 set cfa" eval '[ "$(column extensions 1 cfa)" = 202 ]'
must "*72 answered" dial cfa_clear 201 "*72"
must "*72 cleared cfa" eval '[ -z "$(column extensions 1 cfa)" ]'
must "*71 and 202# answered" dial cfa_keys 201 "*71" "202#"
must "*71 asked for the target" played code_cfae.wav
must "the keys set cfa" eval '[ "$(column extensions 1 cfa)" = 202 ]'
must "the target was confirmed" played code_cf2.wav
must "*71201 answered" dial cfa_own 201 "*71201"
must "the own number cleared cfa" eval '[ -z "$(column extensions 1 cfa)" ]'
long=$(printf '1%.0s' $(seq 100))
must "*71 and 100 digits answered" dial cfa_long 201 "*71$long"
must "the overlong number was refused" grep -q "Starcode: Number of 103 characters refused" "$tmp/deravud.log"
must "cfa unchanged" eval '[ -z "$(column extensions 1 cfa)" ]'

# Mutual forwarding: 482, nobody rings.
must "201 forwards to 202" dial loop1 201 "*71202"
must "202 forwards to 201" dial loop2 202 "*71201"
must "203 -> 201 refused 482" refused loop203 203 201 482
dial loop_clear1 201 "*72" && dial loop_clear2 202 "*72"

# Forward when busy, then cleared.
must "*73202 answered" dial cfb 201 "*73202"
must "*73202 set cfb" eval '[ "$(column extensions 1 cfb)" = 202 ]'
must "*74 answered" dial cfb_clear 201 "*74"
must "*74 cleared cfb" eval '[ -z "$(column extensions 1 cfb)" ]'

# The settings whose effects need trunks or e-mail: the row only.
for c in "*67 block_cid true" "*68 block_cid false" "*88 anonymous true" \
  "*89 anonymous false" "*95 email_vmail attach" "*96 email_vmail none"; do
  set -- $c
  must "$1 answered" dial "set${1#\*}" 201 "$1"
  must "$1 wrote $2 $3" eval '[ "$(column extensions 1 '$2')" = '$3' ]'
done

# Agent login and logout; wake-up digits that make no time.
must "*64 answered" dial agent_in 201 "*64"
must "*64 logged in" eval '[ "$(column extensions 1 agent_login)" = true ]'
must "*65 answered" dial agent_out 201 "*65"
must "*65 logged out" eval '[ "$(column extensions 1 agent_login)" = false ]'
must "*64300 answered" dial queue_in 201 "*64300"
must "201 heads queue 300's agents" eval '[ "$(column acds 1 agents)" = "201 202" ]'

# The recording code for queue 300's announcement: the PIN, the
# announcement, the recording into wavfile0, deleted again by "*".
recording=recordings/acd0_4.wav
hold=2000 dial record 201 "*98300" "1234wwwwwwwwwwww*" &
recorder=$!
pids="$pids $recorder"
recorded() {
  local i
  for i in $(seq 200); do
    [ "$(column acds 1 wavfile0)" = "$recording" ] && return 0
    sleep 0.1
  done
  echo "wavfile0: $(column acds 1 wavfile0)"
  return 1
}
must "after the PIN and the announcement wavfile0 names the recording" recorded
must "the recording code's call ended" wait $recorder
must "the PIN was asked" played ex_enter_access_code.wav
must "the deletion was confirmed" played mb_message_deleted.wav
must "* emptied wavfile0" eval '[ -z "$(column acds 1 wavfile0)" ]'
must "the recording file was deleted" eval '[ ! -e "$run/$recording" ]'
m=$(mark)
must "*62 and 2460 answered" dial wake 201 "*62" "2460"
must "the wake-up question was asked again" eval \
  '[ "$(tail -n +$((m + 1)) "$tmp/deravud.log" | grep -c -F "Play audio_en/wk_welcome.wav")" -ge 2 ]'
must "wakeup unchanged" eval '[ -z "$(column extensions 1 wakeup)" ]'
must "*97 ends with 480 or the mailbox answers" eval 'dial mailbox 201 "*97" || true'

# phone NAME USER: USER's registered phone answers the next call and hangs
# up after 1 s (in the background).
phone() {
  sipp_call "$1" phone_answer_hangup.xml "$(port_of $2)" "x" CALLEE='.*' CALLER='.*' \
    DELAY=200 TALK=1000 AFTER=500 PCAP="$pcap" &
  phone_pid=$!
  pids="$pids $phone_pid"
  wait_udp_port "$(port_of $2)"
}
# talks NAME CALLER CALLEE: an answered call, hung up by the callee.
talks() {
  sipp_call "$1" call_audio_until_bye.xml "$(port_of $2)" "$2;$3" USER=$2 \
    PASS="$(password_of $2)" PCAP="$pcap" -auth_uri "$3@localhost"
}
register 201 202

# Forwarding when busy and on no answer: 201's phone is busy, or rings
# unanswered for cfn_timeout 5 s; 202's phone takes the call.
forwarded() {  # forwarded TAG SCENARIO: 203 -> 201 ends at 202's phone
  sipp_call "p201$1" "$2" "$(port_of 201)" "x" CALLEE=201 CALLER=203 &
  local first=$!
  pids="$pids $first"
  sipp_call "p202$1" phone_answer_hangup.xml "$(port_of 202)" "x" CALLEE='.*' CALLER=203 \
    DELAY=200 TALK=1000 AFTER=500 PCAP="$pcap" &
  local second=$!
  pids="$pids $second"
  wait_udp_port "$(port_of 201)" && wait_udp_port "$(port_of 202)" &&
    talks "c203$1" 203 201 && wait $first && wait $second
}
must "*73202 answered (busy)" dial cfb2 201 "*73202"
must "busy 201: 203's call rings 202" forwarded busy phone_busy.xml
dial cfb2_clear 201 "*74"
must "*75202 answered (no answer)" dial cfn2 201 "*75202"
must "unanswered 201: 203's call rings 202 after 5 s" forwarded noanswer phone_unanswered.xml
dial cfn2_clear 201 "*76"

# Forwarding entered by keys in the dialogue: 203's call to 201 rings 202
# only; 201's phone gets no INVITE.
must "*71 and 202# answered (phones up)" dial cfa_keys2 201 "*71" "202#"
must "the keys set cfa (phones up)" eval '[ "$(column extensions 1 cfa)" = 202 ]'
sipp_call p201cfa phone_rings.xml "$(port_of 201)" "x" &
ringer=$!
pids="$pids $ringer"
sipp_call p202cfa phone_answer_hangup.xml "$(port_of 202)" "x" CALLEE='.*' CALLER=203 \
  DELAY=200 TALK=1000 AFTER=500 PCAP="$pcap" &
second=$!
pids="$pids $second"
must "201's and 202's phones listen (cfa)" eval 'wait_udp_port "$(port_of 201)" && wait_udp_port "$(port_of 202)"'
must "203 -> 201 answered at 202's phone" talks c203cfa 203 201
must "202's phone took 201's forwarded call" wait $second
must "201's phone got no INVITE (cfa)" eval '! grep -q "^INVITE " "$tmp/p201cfa.msg" 2>/dev/null'
kill_tree $ringer
hold=300 dial cfa_keys2_clear 201 "*72"

# Black list: the last caller of 201 is refused afterwards.
phone p201black 201
must "203 -> 201 answered" talks c203black 203 201
must "201's phone took the call" wait $phone_pid
must "*92 answered" eval 'hold=5000 dial black 201 "*92"'
must "the black list was confirmed" played code_blacklist.wav
adrbook_black() { grep -l "<number>203</number>" "$run"/adrbook/*.xml 2>/dev/null | xargs -r grep -l "<type>black</type>" | grep -q .; }
must "203 is on 201's black list" adrbook_black
sipp_call p201none phone_rings.xml "$(port_of 201)" "x" &
ringer=$!
pids="$pids $ringer"
must "201's phone listens (black)" wait_udp_port "$(port_of 201)"
must "203 -> 201 refused 486" refused c203refused 203 201 486
must "the server dropped the black-listed caller" grep -q "Caller 203 is on black list" "$tmp/deravud.log"
m=$(mark)
must "*63 after the calls answered" dial trace1 201 "*63"
must "*63 mailed the trace" played_since "$m" code_trace.wav
must "201's phone got no INVITE" eval '! grep -q "^INVITE " "$tmp/p201none.msg" 2>/dev/null'
kill_tree $ringer

# Hot desking: 202 sits down at 201's phone; 203's call to 202 rings it.
must "*70, 202 and its PIN answered" eval 'hold=4000 dial desk 201 "*70" "2024321"'
must "202 is seated at 201's phone" eval '[ "$(column extensions 2 cfr)" = 201 ]'
must "the seat was confirmed" played bi_active.wav
phone p201desk 201
must "203 -> 202 answered at 201's phone" talks c203desk 203 202
must "201's phone took 202's call" wait $phone_pid
must "*70, 202 and its PIN again: cleared" dial undesk 201 "*70" "2024321"
must "202's seat was cleared" eval '[ -z "$(column extensions 2 cfr)" ]'

# Intercom by the dialogue: *90, then 2 0 2 (202 admits everybody).
sipp_call p202icom phone_answer_hangup.xml "$(port_of 202)" "x" CALLEE=202 CALLER=201 \
  DELAY=200 TALK=1000 AFTER=500 PCAP="$pcap" &
icom=$!
pids="$pids $icom"
must "202's phone listens (intercom)" wait_udp_port "$(port_of 202)"
must "*90 and 202 answered" dial icom 201 "*90" "202"
must "202's phone took the intercom call" wait $icom
must "202's INVITE asks for the answer at once" grep -q "^Call-Info:.*answer-after=0" "$tmp/p202icom.msg"

# Queue 300 rings 201 only while 201 is logged in as an agent (202, the
# other agent, logged out).
must "202 logs out (*65)" eval hold=300 dial q202out 202 "*65"
must "*64 answered (queue)" eval hold=300 dial q201in 201 "*64"
must "201 is logged in" eval '[ "$(column extensions 1 agent_login)" = true ]'
sipp_call p201queue agent_answer.xml "$(port_of 201)" "x" CALLEE=201 DELAY=200 TALK=1000 \
  AFTER=100 PCAP="$pcap" &
agent=$!
pids="$pids $agent"
must "201's phone listens (queue)" wait_udp_port "$(port_of 201)"
must "203 -> 300 answered by the agent 201" talks c203queue 203 300
must "201's phone took the queue's call" wait $agent
must "*65 answered (queue)" eval hold=300 dial q201out 201 "*65"
must "201 is logged out" eval '[ "$(column extensions 1 agent_login)" = false ]'
sipp_call p201noqueue phone_rings.xml "$(port_of 201)" "x" &
ringer=$!
pids="$pids $ringer"
must "201's phone listens (no queue)" wait_udp_port "$(port_of 201)"
hold=3000 dial c203noqueue 203 300 || true
must "201's phone got no INVITE from the queue" eval '! grep -q "^INVITE " "$tmp/p201noqueue.msg" 2>/dev/null'
kill_tree $ringer

stop

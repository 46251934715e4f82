#!/usr/bin/env bash
# An agent queue (300) with the SIPp phones 201, 202 and 203 as its agents:
#  order:   five callers 1.5 s apart, policy "list", one agent per stage,
#           an announcement every 3 s after the first second: 201, 202 and
#           203 take callers 1 to 3 in that order, callers 4 and 5 hear the
#           announcement and go to 201 and 202 once they are free again
#           after their recovery; no agent gets an INVITE while it has a
#           call; each INVITE carries its caller's From; five records with
#           iu the queue, an empty cs and tu the agent;
#  wait:    every agent logged out, wait_time 3 to 209: 209 rings after
#           3 to 4 s, the record's cs is "rw";
#  key:     key5 209: the caller's RFC 4733 "5" sends it to 209, cs "user";
#  hang-up: a caller leaving while it waits gives cs "hw";
#  idle:    usage "2 1": 203, 202, 201 take the callers in that order and
#           usage ends "3 2 1";
#  logged out: 202 logged out and 203 on DND: only 201 rings; all three
#           out with flag "#l": the night destination 209 rings;
#  parallel: speed_limit "3/10": all three ring, the first to answer takes
#           the caller, the others get CANCEL completed elsewhere;
#  user timer: timeout 2 with the agents only ringing: their CANCEL, 209
#           rings, cs "rr";
#  random:  speed_limit 2: two of the three agents in the first stage, the
#           third in the next; with 201 in a call only 202 and 203 ring;
#           the caller hanging up while they ring gives cs "hr";
#  welcome: the caller enters the queue once the welcome has played;
#  black:   a caller black-listed in the domain's book gets 486 "Black
#           listed Number" and no agent rings;
#  statistics: the day's report over the records of all cases counts
#           each reason as the cases did.
# Each case is one server start with its acds row. Folder from
# scripts/first-extensions.sh plus extensions 203 to 209 and the queue;
# everything on loopback in a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
captures=/usr/share/sip-tester
if [ "${DERAVUD_ACD_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  [ -f "$captures/dtmf_2833_5.pcap" ] || { echo "no DTMF captures: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_ACD_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/acd_queue"
    mkdir -p "$build/acd_queue"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/deravud*.log \
      "$build/acd_queue/" 2>/dev/null
    echo "traces kept in $build/acd_queue"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep "ACD\|Stand-in" "$tmp/deravud.log" | tail -40
  exit 1
}

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
# Extensions 203 to 209 with known passwords (rows 3 to 9), no mailboxes.
for n in 3 4 5 6 7 8 9; do
  add_row extensions $n "<password>pw20$n</password><mb_enable>false</mb_enable>"
  account $n extensions $n 20$n
done
set_column extensions 1 mb_enable false
set_column extensions 2 mb_enable false
pass() { case $1 in 201 | 202) extension_password $1 ;; *) echo "pw$1" ;; esac; }
cp -r "$run" "$tmp/clean"

# queue ACDS_COLUMNS: a fresh folder with the queue 300 (users row 10,
# acds row 1); serve starts the server on it.
queue() {
  rm -rf "$run"
  cp -r "$tmp/clean" "$run"
  add_row acds 1 "<agents>201 202 203</agents><delay>1</delay><recover_time>1</recover_time>$1"
  account 10 acds 1 300
  : >"$tmp/deravud.log"
}
serve() { must "the server starts" start; }
finish() {
  stop
  cp "$tmp/deravud.log" "$tmp/deravud-$1.log"
  collect
}
# The queue's records of every case, gathered in $tmp/allcdr for the
# statistics at the end.
ncdr=0
collect() {
  local f
  mkdir -p "$tmp/allcdr"
  for f in $(ls "$run/cdr" 2>/dev/null | grep '\.xml$' | sort -n); do
    grep -q "<iu>10</iu>" "$run/cdr/$f" || continue
    ncdr=$((ncdr + 1))
    cp "$run/cdr/$f" "$tmp/allcdr/$ncdr.xml"
  done
}

# The port of phone N (an extension number) and its registration.
port_of() { echo $((6000 + ($1 - 200) * 10)); }
register() {
  local n
  for n in "$@"; do
    must "$n registers" sipp_register $n "$(pass $n)" "$(port_of $n)"
  done
}
# phone N SCENARIO KEY=VALUE...: phone N waits for one call in the background.
phone() {
  local n=$1 scenario=$2
  shift 2
  sipp_call "p$n" "$scenario" "$(port_of $n)" "x" "$@" CALLEE=$n &
  pids="$pids $!"
  eval "phone_$n=$!"
}
# caller N SCENARIO KEY=VALUE...: N calls the queue in the background.
caller() {
  local n=$1 scenario=$2
  shift 2
  sipp_call "c$n" "$scenario" "$(port_of $n)" "$n;300" USER=$n PASS="$(pass $n)" "$@" \
    -auth_uri 300@localhost &
  pids="$pids $!"
  eval "caller_$n=$!"
}
# The queue's records: one line "cs tu" per cdr row with iu 10, in row order.
records() {
  local f
  for f in $(ls "$run/cdr" 2>/dev/null | grep '\.xml$' | sort -n); do
    python3 - "$run/cdr/$f" <<'EOF'
import re, sys
row = open(sys.argv[1]).read()
col = lambda n: (re.search("<%s>([^<]*)</%s>" % (n, n), row) or [None, ""])[1]
if col("iu") == "10":
    print(col("cs") or "-", col("tu") or "-")
EOF
  done
}
wait_records() {  # wait_records COUNT: up to 5 s
  local i
  for i in $(seq 50); do [ "$(records | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done
  records
  return 1
}
from_user() { grep -m1 -i "^From:" "$tmp/$1.msg" | grep -o "sip:[0-9]*" | head -1; }
invites() { grep -c "^INVITE " "$tmp/$1.msg"; }
# The callers (From URI user) of the calls a phone's trace took, in order,
# joined by commas; fails when a call's INVITE came before the BYE of the
# call before it.
agent_calls() {
  python3 - "$tmp/$1.msg" <<'EOF'
import re, sys
text = open(sys.argv[1], errors="replace").read().replace("\r", "")
calls, open_call, froms = [], None, []
for block in re.split(r"\n(?=(?:UDP|TCP) message (?:received|sent))", text):
    lines = [l for l in block.split("\n")[1:] if l.strip()]
    if not lines:
        continue
    cid = next((l.split(":", 1)[1].strip() for l in lines
                if l.lower().startswith("call-id:")), "")
    if lines[0].startswith("INVITE ") and cid not in calls:
        if open_call is not None:
            print("INVITE of %s while %s was on" % (cid, open_call), file=sys.stderr)
            sys.exit(1)
        calls.append(cid)
        open_call = cid
        f = next(l for l in lines if l.lower().startswith("from:"))
        froms.append(re.search(r"sip:[0-9]*", f).group(0))
    elif lines[0].startswith("BYE ") and cid == open_call:
        open_call = None
print(",".join(froms))
EOF
}

# ---- order: five callers 1.5 s apart, one agent per stage; callers 4 and
# 5 wait, hear the announcement and are taken by the first agents free
# again after their recovery.
queue "<algorithm>list</algorithm><speed_limit>1</speed_limit><wavfile1>ann.wav</wavfile1><gap_time>3 1</gap_time>"
sox -n -r 8000 -c 1 -b 16 "$run/ann.wav" synth 0.5 sine 440 2>/dev/null
serve
register 201 202 203
for n in 201 202 203; do
  sipp_scenario p$n agent_answer.xml DELAY=300 TALK=7000 AFTER=100 \
    PCAP="$captures/g711a.pcap" CALLEE=$n
  calls=2
  [ $n = 203 ] && calls=1
  sipp_once p$n "$(port_of $n)" x 30 -mp $(($(port_of $n) + 1000)) -m $calls &
  pids="$pids $!"
  eval "phone_$n=$!"
done
sleep 0.5
for n in 204 205 206 207 208; do caller $n call_until_bye.xml; sleep 1.5; done
for n in 204 205 206 207 208; do
  must "caller $n was connected and got the server's BYE" wait $(eval echo \$caller_$n)
done
for n in 201 202 203; do must "agent $n took its calls" wait $(eval echo \$phone_$n); done
must "201 took 204 then 207, 202 took 205 then 208, 203 took 206, one at a time" \
  test "$(agent_calls p201) $(agent_calls p202) $(agent_calls p203)" = \
  "sip:204,sip:207 sip:205,sip:208 sip:206"
must "callers 4 and 5 heard the announcement" \
  test "$(grep -c 'Play ann.wav' "$tmp/deravud.log")" -ge 2
must "five records of the queue" wait_records 5
must "answered records: empty cs, tu the agents" \
  test "$(records | sort | tr '\n' ' ')" = "- 1 - 1 - 2 - 2 - 3 "
finish order

# ---- idle: never used agents first (the highest first), then the least
# recently used
queue "<algorithm>idle</algorithm><usage>2 1</usage>"
serve
register 201 202 203
for n in 201 202 203; do
  phone $n agent_answer.xml DELAY=300 TALK=4000 AFTER=100 PCAP="$captures/g711a.pcap"
done
sleep 0.3
for n in 204 205 206; do caller $n call_until_bye.xml; sleep 1.5; done
for n in 201 202 203; do must "agent $n took one call" wait $(eval echo \$phone_$n); done
for n in 204 205 206; do wait $(eval echo \$caller_$n); done
must "203 took 204, 202 took 205, 201 took 206" \
  test "$(from_user p203) $(from_user p202) $(from_user p201)" = "sip:204 sip:205 sip:206"
stop
must "usage ends with the accounts of 203, 202, 201" \
  grep -q "<usage>3 2 1</usage>" "$run/acds/1.xml"
finish idle

# ---- logged out: 202 logged out, 203 on DND: only 201 rings; with all
# three out and "#l", the night destination 209 rings at once
queue "<algorithm>list</algorithm><speed_limit>3</speed_limit>"
set_column extensions 2 agent_login false
set_column extensions 3 dnd true
serve
register 201 202 203
rm -f "$tmp"/p20[23].msg
phone 201 agent_answer.xml DELAY=300 TALK=500 AFTER=100 PCAP="$captures/g711a.pcap"
# 202 and 203 listen for 4 s only.
for n in 202 203; do
  sipp_scenario p$n phone_rings.xml
  sipp_once p$n "$(port_of $n)" x 4 &
  eval "phone_$n=$!"
done
sleep 0.3
caller 204 call_until_bye.xml
must "201 took the caller" wait $phone_201
wait $caller_204
wait $phone_202 $phone_203
must "202 and 203 were not rung" test "$(cat "$tmp"/p20[23].msg 2>/dev/null | grep -c '^INVITE ')" = 0
must "202 is not logged in" grep -q "ACD: Extension 202 is not logged in" "$tmp/deravud.log"
must "203 is on DND" grep -q "ACD: Extension 203 is on DND" "$tmp/deravud.log"
stop
set_column extensions 1 agent_login false
set_column acds 1 flag "#l"
set_column acds 1 night 209
serve
register 209
phone 209 agent_answer.xml DELAY=200 TALK=500 AFTER=100 PCAP="$captures/g711a.pcap"
sleep 0.3
caller 205 call_until_bye.xml
must "209 took the caller at night" wait $phone_209
wait $caller_205
must "the night service was used" grep -q "ACD: Night service" "$tmp/deravud.log"
finish logged_out

# ---- wait: nobody logged in, 209 takes the caller after 3 s
queue "<wait_time>3</wait_time><wait_dest>209</wait_dest>"
for n in 1 2 3; do set_column extensions $n agent_login false; done
serve
register 209
phone 209 agent_answer.xml DELAY=200 TALK=500 AFTER=100 \
  PCAP="$captures/g711a.pcap"
sleep 0.3
started=$(date +%s.%N)
caller 204 call_until_bye.xml
must "209 took the caller" wait $phone_209
ended=$(date +%s.%N)
# 3 s of waiting, 0.2 s to answer, 0.5 s of talk.
must "209 was rung after 3 s (its call over 3.7 to 5.2 s after the start)" \
  python3 -c "import sys; d=$ended-$started; print(d); sys.exit(not 3.7 <= d <= 5.2)"
must "the caller was released" wait $caller_204
must "the record says rw" wait_records 1
must "cs rw" test "$(records | head -1 | cut -d' ' -f1)" = rw
finish wait

# ---- key: "5" goes to 209; "hang-up": a waiting caller leaving
queue "<key5>209</key5>"
for n in 1 2 3; do set_column extensions $n agent_login false; done
serve
register 209
phone 209 agent_answer.xml DELAY=200 TALK=500 AFTER=100 \
  PCAP="$captures/g711a.pcap"
sleep 0.3
caller 204 call_key.xml WAIT=1000 KEYPCAP="$captures/dtmf_2833_5.pcap" HOLD=3000
must "209 took the caller after its key" wait $phone_209
wait $caller_204
must "the record says user" wait_records 1
must "cs user" test "$(records | head -1 | cut -d' ' -f1)" = user
caller 205 call_key.xml WAIT=500 KEYPCAP="$captures/dtmf_2833_star.pcap" HOLD=1000
must "the caller with * hung up itself" wait $caller_205
must "its record says hw" wait_records 2
must "cs hw" test "$(records | sed -n 2p | cut -d' ' -f1)" = hw
finish key

# ---- parallel: three agents per stage, the first answer takes the caller
queue "<algorithm>list</algorithm><speed_limit>3/10</speed_limit>"
serve
register 201 202 203
phone 201 agent_answer.xml DELAY=700 TALK=1000 AFTER=100 PCAP="$captures/g711a.pcap"
for n in 202 203; do phone $n phone_completed_elsewhere.xml CALLEE=300 CALLER=204; done
sleep 0.3
caller 204 call_until_bye.xml
must "201 took the caller" wait $phone_201
for n in 202 203; do
  must "$n rang and was cancelled as completed elsewhere" wait $(eval echo \$phone_$n)
done
wait $caller_204
finish parallel

# ---- user timer: agents only ring; after 2 s the caller goes to 209
queue "<timeout>2</timeout><redirect>209</redirect><speed_limit>3</speed_limit>"
serve
register 201 202 203 209
for n in 201 202 203; do phone $n phone_rings.xml; done
phone 209 agent_answer.xml DELAY=200 TALK=500 AFTER=100 PCAP="$captures/g711a.pcap"
sleep 0.3
caller 204 call_until_bye.xml
for n in 201 202 203; do must "agent $n rang and was cancelled" wait $(eval echo \$phone_$n); done
must "209 took the caller" wait $phone_209
wait $caller_204
must "the record says rr" wait_records 1
must "cs rr, nobody took it from the queue" test "$(records | head -1)" = "rr -"
finish user_timer

# ---- random: two free agents per stage, never one in a call; a caller
# hanging up while agents ring gives "hr" and their legs are cancelled
queue "<speed_limit>2</speed_limit>"
serve
register 201 202 203
for n in 201 202 203; do phone $n phone_rings.xml; done
sleep 0.3
caller 204 call_key.xml WAIT=500 KEYPCAP="$captures/dtmf_2833_star.pcap" HOLD=2500
must "the caller hung up while agents rang" wait $caller_204
for n in 201 202 203; do must "agent $n rang once and was cancelled" wait $(eval echo \$phone_$n); done
must "each agent rang once" test "$(invites p201)$(invites p202)$(invites p203)" = 111
must "two of three in the first stage, the third in the next" \
  grep -q "ACD: Next stage in 300 has 3 agents available, 2 selected" "$tmp/deravud.log"
must "the third in the next stage" \
  grep -q "ACD: Next stage in 300 has 1 agents available, 1 selected" "$tmp/deravud.log"
must "the record says hr" wait_records 1
must "cs hr, nobody took it" test "$(records | head -1)" = "hr -"
# 201 in a call with 209: the stages ring 202 and 203 only.
phone 201 agent_answer.xml DELAY=200 TALK=4000 AFTER=100 PCAP="$captures/g711a.pcap"
for n in 202 203; do phone $n phone_rings.xml; done
sipp_call c209 call_until_bye.xml "$(port_of 209)" "209;201" USER=209 PASS=pw209 \
  -auth_uri 201@localhost &
pids="$pids $!"
caller_209=$!
sleep 1
caller 205 call_key.xml WAIT=500 KEYPCAP="$captures/dtmf_2833_star.pcap" HOLD=1500
must "the second caller hung up while agents rang" wait $caller_205
for n in 202 203; do must "agent $n rang and was cancelled" wait $(eval echo \$phone_$n); done
must "201, in its call with 209, was not rung" wait $phone_201
must "201's only call was 209's" test "$(agent_calls p201)" = "sip:209"
must "both free agents in the first stage" \
  grep -q "ACD: Next stage in 300 has 2 agents available, 2 selected" "$tmp/deravud.log"
wait $caller_209
must "the second record says hr too" wait_records 2
must "cs hr" test "$(records | sed -n 2p)" = "hr -"
finish random

# ---- welcome: the caller enters the queue when the welcome has played
queue "<algorithm>list</algorithm><speed_limit>1</speed_limit><wavfile0>welcome.wav</wavfile0>"
sox -n -r 8000 -c 1 -b 16 "$run/welcome.wav" synth 1.5 sine 440 2>/dev/null
serve
register 201
phone 201 agent_answer.xml DELAY=200 TALK=500 AFTER=100 PCAP="$captures/g711a.pcap"
sleep 0.3
started=$(date +%s.%N)
caller 204 call_until_bye.xml
must "201 took the caller" wait $phone_201
ended=$(date +%s.%N)
wait $caller_204
must "the welcome played before the queue entry" python3 - "$tmp/deravud.log" <<'EOF'
import sys
lines = open(sys.argv[1], errors="replace").read().split("\n")
play = [i for i, l in enumerate(lines) if "Play welcome.wav" in l]
enter = [i for i, l in enumerate(lines) if "ACD: Entering queue 300" in l]
sys.exit(not (play and enter and play[0] < enter[0]))
EOF
# 1.5 s of welcome, 0.2 s to answer, 0.5 s of talk.
must "201 was rung after the welcome (its call over 2.2 s after the start)" \
  python3 -c "import sys; d=$ended-$started; print(d); sys.exit(not 2.2 <= d <= 5)"
finish welcome

# ---- black list
queue ""
add_row adrbook 1 "<domain>1</domain><number>204</number><type>black</type>"
serve
register 201
phone 201 phone_rings.xml
caller 204 call_refused.xml CODE=486
wait $caller_204
must "the black-listed caller got 486" grep -q "^SIP/2.0 486 Black listed Number" "$tmp/c204.msg"
must "no agent rang" test "$(invites p201)" = 0
finish black

# ---- statistics: the day's report of the queue over the records of every
# case equals what the cases counted
queue ""
mkdir -p "$run/cdr"
cp "$tmp"/allcdr/*.xml "$run/cdr/"
"$build/acd_stat_probe" "$run" 300 >"$tmp/stat.txt"
must "the statistics: rw 1, rr 1, hw 1, hr 2, user 1, soap 0, every record counted" \
  test "$(grep -E '^(total_calls|redirect_waiting|redirect_ringing|hangup_waiting|hangup_ringing|user_interaction|reason_soap)=' "$tmp/stat.txt" | tr '\n' ' ')" = \
  "hangup_ringing=2 hangup_waiting=1 reason_soap=0 redirect_ringing=1 redirect_waiting=1 total_calls=$ncdr user_interaction=1 "

exit $fail

#!/usr/bin/env bash
# The auto attendant's keys on the wire: 201 calls the attendant 100 and
# presses keys as RFC 4733 events (the per-digit captures of the sip-tester
# package) or as SIP INFO; SIPp phones registered as 202, 203 and 204 show
# where the call goes, and the server's "Play" lines (log level 9) show the
# prompt lists it sends. Roads:
#   2 0 4 reaches 204, which answers and is joined; 201's BYE ends both;
#   dial by name 9 3 6 7 ("Dora") plays the name prompt and rings 204;
#   key 1 as INFO takes menu key 1's route to 203;
#   an invalid key plays the not-existing list, then 2 0 4 rings 204;
#   a 5 pressed as a tone during the welcome (no telephone-event) reaches
#   call control once, and the welcome is never taken for a key;
#   the version and address codes play their lists (no route in the
#   namespace: the address is four zeros); a wrong code the not-existing
#   list, and the call goes on;
#   the restore code on the test build (serverprobe): refused for 202, which
#   is no admin; for 201 the default document is applied and no reboot is
#   requested before the restore prompt ends;
#   a plain call 201 -> 202 that nobody answers gets the callback offer
#   after 3 s: key 1 books it, key 2 goes to the mailbox (its greeting
#   plays), "*" changes nothing.
# A prompt whose file is missing ends a second after it began; the roads
# that wait for a prompt's end (the menu after an error, the operator after
# the welcome, the BYE after the restore or the booking) allow for prompts
# of a few seconds.
# A failed run keeps the SIPp traces and the server log in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
captures=/usr/share/sip-tester
probe=$build/serverprobe
if [ "${DERAVUD_ATTENDANT_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$captures/dtmf_2833_pound.pcap" ] || { echo "no DTMF captures: skipped"; exit 0; }
  [ -x "$probe" ] || { echo "no serverprobe in $build: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_ATTENDANT_INNER=1 exec timeout 170 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/attendant_menu"
    mkdir -p "$build/attendant_menu"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.xml "$tmp/deravud.log" \
      "$build/attendant_menu/" 2>/dev/null
    echo "traces kept in $build/attendant_menu"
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

p202=6220 p203=6230 p204=6240
a_port=6300

# The folder of the README's run command, then 203 and 204 ("Dora"), the
# attendant 100, 201 as an admin, a mailbox time of 3 s and the address
# code.
bash "$src/scripts/first-extensions.sh" "$run"
first_start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
pass203=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
pass204=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<password>$pass203</password>"
add_row extensions 4 "<password>$pass204</password><first_name>Dora</first_name>"
account 3 extensions 3 203
account 4 extensions 4 204
add_row attendants 1 "<name_trigger>9</name_trigger><min_digits>3</min_digits><input_1>1</input_1><code_1>203</code_1><prompt_1>sales</prompt_1><timeout>3</timeout><operator>202</operator><verify>false</verify>"
account 5 attendants 1 100
set_column extensions 1 admin true
set_column domains "$domain_row" mb_timeout 3
sed -i 's|</pbx-config>|<code_ipadr>*#4#</code_ipadr></pbx-config>|' "$run/pbx.xml"
must "the address code is in the settings" grep -q "<code_ipadr>\*#4#</code_ipadr>" "$run/pbx.xml"

register_all() {
  must "202 registers" sipp_register 202 "$pass202" $p202
  must "203 registers" sipp_register 203 "$pass203" $p203
  must "204 registers" sipp_register 204 "$pass204" $p204
}

. "$src/tests/e2e/lib/callers.sh"
# Whether the server logged a "Play" line holding the text (fixed string).
played() { grep -F "Play $1" "$tmp/deravud.log" >/dev/null || { echo "no Play line with: $1"; return 1; }; }
# The log's line count, to look only at what follows: mark_log.
mark_log() { wc -l <"$tmp/deravud.log"; }
# Play lines holding each text, in this order, after line MARK:
# played_in_order MARK TEXT...
played_in_order() {
  local mark=$1 text
  shift
  tail -n +"$((mark + 1))" "$tmp/deravud.log" | grep -F "Play " >"$tmp/played.txt"
  for text in "$@"; do
    grep -n -F -m1 "$text" "$tmp/played.txt" >"$tmp/found.txt" || { echo "no Play line with: $text"; return 1; }
    tail -n +"$(($(cut -d: -f1 "$tmp/found.txt") + 1))" "$tmp/played.txt" >"$tmp/rest.txt"
    mv "$tmp/rest.txt" "$tmp/played.txt"
  done
}
# The operator's INVITE came 3 to 5 s after the welcome ended, which the
# menu list sent then marks (the log's time has whole seconds, so the
# window is widened by one): operator_delay MARK.
operator_delay() {
  local menu rang
  menu=$(tail -n +"$(($1 + 1))" "$tmp/deravud.log" |
    grep -m1 -F "Play audio_en/aa_enter_extension_number.wav" | sed -n 's/^\[[0-9]*\] \([0-9]\{14\}\):.*/\1/p')
  rang=$(trace_time p202op "^INVITE ") || return 1
  [ -n "$menu" ] || { echo "no menu after the welcome"; return 1; }
  python3 -c "
import datetime, sys
menu = datetime.datetime.strptime('$menu', '%Y%m%d%H%M%S').timestamp()
t = $rang - menu
print(t)
sys.exit(not 2 <= t <= 6)"
}
# One line in reboot-requests.txt and the test build's log line.
reboot_requested_once() {
  [ "$(wc -l <"$run/reboot-requests.txt" 2>/dev/null)" = 1 ] &&
    grep -q "Test build: host reboot requested" "$tmp/deravud.log"
}
played_since() { tail -n +"$(($1 + 1))" "$tmp/deravud.log" | grep -F "Play $2" >/dev/null || { echo "no Play line with: $2 since line $1"; return 1; }; }

must "start with the attendant 100" start
register_all

# 2 0 4: 204 takes the call from 201 and is joined; 201's BYE ends both.
phone p204a phone_answer.xml $p204 CALLEE=204 CALLER=201 DELAY=300 PCAP="$captures/g711a.pcap"
must "201 keys 2 0 4, talks, hangs up" road keys204 201 "$pass201" 100 "$(keys_of 204)" 2500 bye
must "204 got the INVITE from 201, answered and got the server's BYE" wait $phone_pid

# Dial by name: 9 starts it, 3 6 7 is "Dora".
m=$(mark_log)
phone p204b phone_rings.xml $p204
must "201 dials 9 3 6 7 while 204 rings" road byname 201 "$pass201" 100 "$(keys_of 9367) wait:800" 300 bye
must "the name prompt was played" played_since "$m" "audio_en/aa_enter_first_name.wav"
must "204 rang, then the caller's BYE cancelled it" wait $phone_pid

# Menu key 1 as INFO: its code 203.
phone p203 phone_rings.xml $p203
must "201 sends key 1 as INFO" road info 201 "$pass201" 100 "info1 wait:800" 300 bye
must "203 rang through menu key 1" wait $phone_pid

# An invalid key, the menu again at the end of the not-existing list, then
# 2 0 4.
m=$(mark_log)
phone p204c phone_rings.xml $p204
must "201 keys 7, then 2 0 4" road invalid 201 "$pass201" 100 "7 wait:3000 $(keys_of 204) wait:800" 300 bye
must "the not-existing list, then the menu again" played_in_order "$m" \
  "audio_en/aa_not_existing.wav" "audio_en/aa_enter_extension_number.wav"
must "204 rang after the invalid key" wait $phone_pid

# No key: the operator 202 rings 3 s after the welcome has ended.
m=$(mark_log)
phone p202op phone_rings.xml $p202
must "201 calls and keys nothing" road operator 201 "$pass201" 100 "wait:9000" 300 bye
must "the welcome was played" played "audio_en/aa_welcome_auto.wav"
must "202 rang, then the caller's BYE cancelled it" wait $phone_pid
must "202 rang 3 to 5 s after the welcome ended" operator_delay "$m"

# The special codes.
m=$(mark_log)
must "201 keys the version code" road version 201 "$pass201" 100 "$(keys_of '*#5190213#') wait:7000" 300 bye
must "the spelled version, then the menu" played_in_order "$m" \
  "audio_en/bi_3.wav audio_en/bi_dot.wav audio_en/bi_5.wav audio_en/bi_dot.wav audio_en/bi_0.wav audio_en/bi_dot.wav audio_en/bi_3.wav audio_en/bi_3.wav audio_en/bi_0.wav audio_en/bi_1.wav" \
  "audio_en/aa_enter_extension_number.wav"
m=$(mark_log)
must "201 keys the address code" road address 201 "$pass201" 100 "$(keys_of '*#4#')" 300 bye
must "the address was played as four zeros" played_since "$m" \
  "audio_en/aa_your_ip_is.wav audio_en/bi_0.wav audio_en/bi_dot.wav audio_en/bi_0.wav audio_en/bi_dot.wav audio_en/bi_0.wav audio_en/bi_dot.wav audio_en/bi_0.wav"
m=$(mark_log)
must "201 keys a wrong code; the call goes on until its BYE" road wrong 201 "$pass201" 100 "$(keys_of '*#99#') wait:5000" 300 bye
must "the wrong code: the not-existing list, then the menu" played_in_order "$m" \
  "audio_en/aa_not_existing.wav" "audio_en/aa_enter_extension_number.wav"

# A key pressed as a tone inside the audio while the welcome plays (a caller
# without telephone-event): call control gets it once, and the prompt the
# port plays is never taken for a key.
/usr/bin/python3 "$src/tests/e2e/rtp/key_signals.py" inband "$tmp/key5.al" alaw 5
/usr/bin/python3 "$src/tests/e2e/rtp/payload_pcap.py" "$tmp/key5.pcap" 8 160 160 "$tmp/key5.al"
m=$(mark_log)
caller_inband=1
must "201 presses 5 as a tone during the welcome" road inband 201 "$pass201" 100 "wait:500 play:$tmp/key5.pcap wait:2500" 300 bye
caller_inband=
keys_received() { tail -n +"$(($1 + 1))" "$tmp/deravud.log" | grep -o 'Received DTMF [^ ]*' | tr '\n' ' '; }
must "call control received the key 5 once and no other" test "$(keys_received "$m")" = "Received DTMF 5 "

# The callback offer of a plain call that nobody answers in 3 s.
m=$(mark_log)
phone p202a phone_rings.xml $p202
must "201 calls 202, gets the offer after 3 s, books with key 1: the server's BYE" \
  road book 201 "$pass201" 202 "1" 0 server_bye
must "the offer, then the booking" played_in_order "$m" "audio_en/aa_no_answer.wav" "audio_en/bi_active.wav"
must "202 rang until the offer" wait $phone_pid
phone p202b phone_rings.xml $p202
m=$(mark_log)
must "the offer, key 2: the mailbox answers" road mailbox 201 "$pass201" 202 "2 wait:1000" 300 bye
must "the mailbox's greeting played" played_in_order "$m" "audio_en/mb_this_is_the_mailbox_of.wav"
must "202 rang until the offer (mailbox)" wait $phone_pid
phone p202c phone_rings.xml $p202
must "the offer, key *: nothing, the call stays until 201 hangs up" road star 201 "$pass201" 202 "star wait:1000" 300 bye
must "202 rang until the offer (star)" wait $phone_pid

# The restore code on the test build, with a default document that sets
# one marker setting.
stop
sed -i 's|</pbx-config>|<code_restore>*#7#</code_restore></pbx-config>|' "$run/pbx.xml"
cat >"$run/default.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Config><SetSetting name="code_version">*#2468#</SetSetting></Config>
EOF
start_probe() {
  "$probe" --no-daemon --dir "$run" --http-port 0 --https-port 0 \
    --default default.xml --log 9 >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060
}
must "the test build starts" start_probe
register_all
m=$(mark_log)
must "202 keys the restore code, as a wrong code" road restore202 202 "$pass202" 100 "$(keys_of '*#7#')" 300 bye
must "202 got the not-existing list" played_since "$m" "audio_en/aa_not_existing.wav"
must "202 got no restore" bash -c "! grep -q 'Restoring default configuration' '$tmp/deravud.log'"
m=$(mark_log)
must "201 keys the restore code; the server's BYE after the restore prompt" \
  road restore201 201 "$pass201" 100 "$(keys_of '*#7#')" 0 server_bye
must "the default configuration was restored" grep -q "Restoring default configuration" "$tmp/deravud.log"
must "the marker setting is in pbx.xml" grep -q "<code_version>\*#2468#</code_version>" "$run/pbx.xml"
must "the restore prompt was played" played_since "$m" "audio_moh/dingdong.wav"
must "one reboot request, logged by the test build" reboot_requested_once
must "every prompt end had a next step" bash -c "! grep 'Attendant: Illegal state' '$tmp/deravud.log'"
stop
exit $fail

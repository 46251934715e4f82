#!/usr/bin/env bash
# Voicemail on the wire: the real server on the run command's folder (the
# first extensions and the generated prompt set) with 203 added, callback
# offers off, a mailbox time of 3 s and 202's PIN 2468. Two phones of 202
# (lib/notify_phone.py) ring, never answer and answer NOTIFY; SIPp callers
# send keys as RFC 4733 events (captures in the per-digit form of SIPp's
# sample files, written here with a timestamp of their own so that a
# key can repeat) and a message as A-law RTP. Roads:
#   1. 201 calls 202: both phones ring and get CANCEL, the greeting plays
#      (what 201 hears matches its files in order, from a tshark capture),
#      201 sends five tones of a second each and hangs up: one messages
#      row, its GSM file (0600) as long as its duration and holding the
#      tones in order, vm_indicator "1/0 (0/0)", each phone's NOTIFY with
#      "Messages-Waiting: yes", the voicemail e-mail queued with the file;
#   2. "#" 1 s into the greeting: the beep alone, the message recorded from
#      there; a BYE 3 s later keeps it with a duration of 3;
#   3. 202 calls 8202, enters 2 4 6 8, hears the counts and the message,
#      (what it hears of the message matches the stored file), 9 saves it
#      ("0/1 (0/0)", NOTIFY "Messages-Waiting: no"), 1 plays
#      the saved count, # the message, 7 deletes it: row and file gone,
#      "0/0 (0/0)"; no PIN digit in the log;
#   4. three wrong PINs from 201 through "*" in the greeting: three
#      wrong-PIN prompts, then the server's BYE;
#   5. a new message; 202 copies it to 201 (same bytes, 201's phone gets
#      its NOTIFY) and moves it to 203; 202 is back to "0/0 (0/0)";
#   6. a hang-up 1 s after the beep discards the message; one during the
#      greeting leaves no row;
#   7. with mb_size 1 and one new message 201 hears "mailbox full" and the
#      server's BYE; with that message saved it is deleted to make room and
#      the greeting plays;
#   8. a message whose file is gone: within 60 s of its start the owner
#      hears its number and the choices after it; at 61 s the listing
#      removes its row with the log line.
# A failed run keeps the traces, the phones' logs and the server log in the
# build folder. Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_VOICEMAIL_INNER:-}" != 1 ]; then
  for tool in sipp python3 sox soxi espeak-ng; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_VOICEMAIL_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
# The caller SDP, in-dialog requests and key names; the callers and phones
# of this script are its own (defined below, in place of the library's).
. "$src/tests/e2e/lib/callers.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/voicemail"
    mkdir -p "$build/voicemail"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.xml "$tmp"/*.log "$tmp"/*.txt \
      "$tmp/deravud.log" "$build/voicemail/" 2>/dev/null
    cp -r "$run/messages" "$build/voicemail/" 2>/dev/null
    echo "traces kept in $build/voicemail"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep -v "^$" "$tmp/deravud.log" | grep -v " Play \| RTP " | tail -60
  exit 1
}

p201=6210 p202a=6220 p202b=6222 p203=6230
a_port=6300
key_count=0

bash "$src/scripts/first-extensions.sh" "$run"
must "the prompt set is installed" bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
first_start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
pass203=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<password>$pass203</password>"
account 3 extensions 3 203
set_column domains "$domain_row" mb_timeout 3
set_column domains "$domain_row" camp_enabled false
set_column extensions 2 mb_pin 2468
# The voicemail e-mail with the recording attached, queued in the spool.
set_column extensions 2 email_address 202@example.com
set_column extensions 2 email_vmail attach
set_column domains "$domain_row" email_from pbx@example.com
sed -i 's|</pbx-config>|<email_from>pbx@example.com</email_from></pbx-config>|' "$run/pbx.xml"

# The message: five tones of a second (500 to 1300 Hz) as A-law RTP.
for f in 500 700 900 1100 1300; do
  sox -n -r 8000 -c 1 -e a-law -t raw - synth 1 sine $f vol 0.3
done >"$tmp/tones.al"
python3 "$src/tests/e2e/rtp/payload_pcap.py" "$tmp/tones.pcap" 8 160 160 "$tmp/tones.al"

# The greeting's length in milliseconds, from the prompt files.
greeting_ms=$(python3 - "$run" <<'PY'
import subprocess, sys
run = sys.argv[1]
files = ["audio_en/mb_this_is_the_mailbox_of.wav", "audio_en/bi_2.wav",
         "audio_en/bi_0.wav", "audio_en/bi_2.wav",
         "audio_en/mb_leave_msg_after_tone.wav", "audio_moh/mb_beep.wav"]
total = sum(float(subprocess.check_output(["soxi", "-D", run + "/" + f]))
            for f in files)
print(int(total * 1000))
PY
)

invite() {  # invite CALLEE CSEQ [auth]
  cat <<EOF2
  <send retrans="500"><![CDATA[
INVITE sip:$1@localhost SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To: <sip:$1@localhost>
Call-ID: [call_id]
CSeq: $2 INVITE
Contact: <sip:[field0]@[local_ip]:[local_port]>
${3:-}
Content-Type: application/sdp
Content-Length: [len]

$(sdp)
]]></send>
EOF2
}
# Writes $tmp/NAME.xml: the caller (field 0) calls CALLEE, waits for the
# 200, then each token: a key (0-9, star, pound: an RFC 4733 event, 500 ms
# after the one before), wait:MS, or tones (the 5-s message); then BYE
# (END "bye") or the server's BYE answered (END "server_bye"):
# caller_scenario NAME CALLEE "TOKENS" END USER PASS.
caller_scenario() {
  local name=$1 callee=$2 tokens=$3 end=$4 user=$5 pass=$6 k
  {
    echo '<?xml version="1.0" encoding="ISO-8859-1"?>'
    echo '<scenario name="voicemail caller">'
    invite "$callee" 1
    cat <<EOF2
  <recv response="100" optional="true"/>
  <recv response="401" auth="true"/>
  <send><![CDATA[
ACK sip:$callee@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Content-Length: 0

]]></send>
EOF2
    invite "$callee" 2 "[authentication username=$user password=$pass]"
    cat <<'EOF2'
  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="200" rrs="true"/>
EOF2
    dialog_request ACK 2
    for k in $tokens; do
      case $k in
        wait:*) echo "  <pause milliseconds=\"${k#wait:}\"/>" ;;
        tones)
          echo "  <nop><action><exec play_pcap_audio=\"$tmp/tones.pcap\"/></action></nop>"
          echo '  <pause milliseconds="5100"/>'
          ;;
        *)
          # Each key its own capture: a key repeated from the same capture
          # would carry the same timestamp and count as one event.
          key_count=$((key_count + 1))
          python3 "$src/tests/e2e/rtp/dtmf_pcap.py" "$tmp/key$key_count.pcap" "$k" $((key_count * 16000))
          echo '  <pause milliseconds="500"/>'
          echo "  <nop><action><exec play_pcap_audio=\"$tmp/key$key_count.pcap\"/></action></nop>"
          ;;
      esac
    done
    if [ "$end" = bye ]; then
      dialog_request BYE 3
      echo '  <recv response="200"/>'
    else
      cat <<'EOF2'
  <recv request="BYE"/>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
EOF2
    fi
    echo '</scenario>'
  } >"$tmp/$name.xml"
}
# road NAME USER PASS CALLEE "TOKENS" END: one SIPp caller on its own port.
road() {
  local name=$1 user=$2 pass=$3
  a_port=$((a_port + 10))
  caller_scenario "$name" "$4" "$5" "$6" "$user" "$pass"
  sipp_once "$name" $a_port "$user;$pass" 90 -mp $((a_port + 1000)) -auth_uri "$4@localhost"
}
# A registered ringing phone: phone USER PASS PORT (its log $tmp/phoneUSER-PORT.log).
phone() {
  must "$1 registers on $3" sipp_register "$1" "$2" "$3"
  python3 "$src/tests/e2e/lib/notify_phone.py" "$3" "$tmp/phone$1-$3.log" &
  pids="$pids $!"
}
mark_log() { wc -l <"$tmp/deravud.log"; }
played_in_order() {  # played_in_order MARK TEXT...: Play lines after MARK
  local mark=$1 text
  shift
  tail -n +"$((mark + 1))" "$tmp/deravud.log" | grep -F "Play " >"$tmp/played.txt"
  for text in "$@"; do
    grep -n -F -m1 "$text" "$tmp/played.txt" >"$tmp/found.txt" || { echo "no Play line with: $text"; return 1; }
    tail -n +"$(($(cut -d: -f1 "$tmp/found.txt") + 1))" "$tmp/played.txt" >"$tmp/rest.txt"
    mv "$tmp/rest.txt" "$tmp/played.txt"
  done
}
count_since() { tail -n +"$(($1 + 1))" "$tmp/deravud.log" | grep -c -F "$2"; }
# The messages rows as "row user new type duration filename from" lines.
message_rows() {
  python3 - "$run/messages" <<'PY'
import glob, os, re, sys
for path in sorted(glob.glob(sys.argv[1] + "/*.xml")):
    text = open(path, errors="replace").read()
    def col(name):
        m = re.search("<%s>([^<]*)</%s>" % (name, name), text)
        return m.group(1) if m else "-"
    print(os.path.basename(path)[:-4], col("user"), col("new"), col("type"),
          col("duration"), col("filename"), col("from").replace(" ", "_"))
PY
}
indicator() { sed -n 's|.*<vm_indicator>\([^<]*\)</vm_indicator>.*|\1|p' "$run/extensions/$1.xml"; }
# wait_until SECONDS COMMAND...: retries the command every 0.2 s.
wait_until() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 5; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  "$@"
}
phone_got() { grep -q -F "$2" "$tmp/phone$1.log"; }
# The tones of the message in order in a recorded file: tones_in FILE.
tones_in() {
  sox "$1" -t raw -e signed -b 16 -r 8000 -c 1 "$tmp/decoded.raw" || return 1
  python3 - "$tmp/decoded.raw" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data)
freqs = [500, 700, 900, 1100, 1300]
def power(block, f):
    k = 2 * math.cos(2 * math.pi * f / 8000)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2
runs = []
for at in range(0, len(samples) - 800, 800):
    block = samples[at:at + 800]
    energy = sum(x * x for x in block)
    if energy < 800 * 300 ** 2:
        continue
    p = [power(block, f) for f in freqs]
    best = max(range(5), key=lambda i: p[i])
    if p[best] < 0.5 * energy * 800 / 2:
        continue
    if runs and runs[-1][0] == freqs[best]:
        runs[-1][1] += 1
    else:
        runs.append([freqs[best], 1])
heard = [f for f, n in runs if n >= 5]
print("tones heard (100-ms blocks):", runs)
sys.exit(heard != freqs)
PY
}

# tshark on loopback while a road runs (nothing without tshark): sets shark.
start_capture() {
  shark=""
  command -v tshark >/dev/null || return 0
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.log" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.log" 10 "Capturing on"
}
# The UDP packets of the capture as time, ports and payload in $tmp/TAG.txt.
stop_capture() {
  sleep 0.3
  kill -INT $shark
  wait $shark 2>/dev/null
  tshark -r "$tmp/$1.pcap" -Y "udp && !sip" -T fields -e frame.time_relative \
    -e udp.srcport -e udp.dstport -e udp.payload >"$tmp/$1.txt" 2>/dev/null
}

must "start" start
phone 201 "$pass201" $p201
phone 202 "$pass202" $p202a
phone 202 "$pass202" $p202b
phone 203 "$pass203" $p203

# 1. Leaving a message, with tshark on loopback (when installed) for what
# 201 hears.
m=$(mark_log)
start_capture leave
must "201 leaves a message for 202" road leave 201 "$pass201" 202 "wait:$((greeting_ms + 300)) tones" bye
if [ -n "$shark" ]; then
  stop_capture leave
  en=$run/audio_en
  # A file ends inside its last 20-ms frame, where the next file begins:
  # the leave-a-message prompt is compared without its last 30 ms (it ends
  # in silence, against which the beep's first milliseconds would count).
  leave_len=$(python3 -c "import subprocess; print(float(subprocess.check_output(['soxi', '-D', '$en/mb_leave_msg_after_tone.wav'])) - 0.03)")
  must "201 heard the greeting's files in order" python3 "$src/tests/e2e/audio/audio_match.py" \
    "$tmp/leave.txt" $((a_port + 1000)) "match:$en/mb_this_is_the_mailbox_of.wav:6" \
    "match:$en/bi_2.wav:0.5" "match:$en/bi_0.wav:0.5" "match:$en/bi_2.wav:0.5" \
    "match:$en/mb_leave_msg_after_tone.wav:0.5:$leave_len" "match:$run/audio_moh/mb_beep.wav:0.5"
fi
must "both phones of 202 rang and got CANCEL" bash -c \
  "grep -q 'REQ CANCEL' '$tmp/phone202-$p202a.log' && grep -q 'REQ CANCEL' '$tmp/phone202-$p202b.log'"
must "the greeting" played_in_order "$m" "audio_en/mb_this_is_the_mailbox_of.wav audio_en/bi_2.wav audio_en/bi_0.wav audio_en/bi_2.wav audio_en/mb_leave_msg_after_tone.wav audio_moh/mb_beep.wav"
message_rows >"$tmp/rows.txt"
cat "$tmp/rows.txt"
must "one message row for 202, new, from 201" bash -c \
  "[ \$(wc -l <'$tmp/rows.txt') = 1 ] && grep -q '^[0-9]* 2 true vmail [0-9]* recordings/msg[0-9]*.wav .*sip:201@' '$tmp/rows.txt'"
row1=$(cut -d' ' -f1 "$tmp/rows.txt")
dur1=$(cut -d' ' -f5 "$tmp/rows.txt")
file1=$run/$(cut -d' ' -f6 "$tmp/rows.txt")
must "the duration is the message's length ($dur1 s)" test "$dur1" -ge 5 -a "$dur1" -le 7
must "the file is written, owner-only" wait_until 3 test "$(stat -c %a "$file1" 2>/dev/null)" = 600
must "the file is GSM" test "$(soxi -e "$file1")" = GSM
must "the file is as long as the duration" python3 -c "
import subprocess, sys
d = float(subprocess.check_output(['soxi', '-D', '$file1']))
print('file', d, 's, duration', $dur1)
sys.exit(not abs(d - $dur1) <= 1.1)"
must "the five tones, in order" tones_in "$file1"
must "vm_indicator 1/0 (0/0)" wait_until 3 test "$(indicator 2)" = "1/0 (0/0)"
for p in $p202a $p202b; do
  must "phone $p of 202: Messages-Waiting: yes" wait_until 3 phone_got "202-$p" "Messages-Waiting: yes"
  must "phone $p of 202: Voice-Message: 1/0 (0/0)" phone_got "202-$p" "Voice-Message: 1/0 (0/0)"
done
must "the voicemail e-mail with the message is queued" wait_until 3 grep -q -l "msg$row1.wav" -r "$run/spool"

# 3. The owner listens, saves, lists the saved message and deletes it.
# What 202 hears of the message (its first 1.5 s: the key 9 cuts it)
# matches the stored file as sox decodes it.
sox "$file1" -b 16 -e signed-integer "$tmp/message1.wav"
m=$(mark_log)
start_capture owner
must "202 logs in, saves, lists and deletes" road owner 202 "$pass202" 8202 \
  "wait:1500 $(keys_of 2468) wait:6500 9 wait:2500 1 wait:1000 pound wait:2000 7 wait:2500" bye
if [ -n "$shark" ]; then
  stop_capture owner
  must "202 heard the stored message" python3 "$src/tests/e2e/audio/audio_match.py" \
    "$tmp/owner.txt" $((a_port + 1000)) "match:$run/audio_en/mb_number.wav:8" \
    "match:$run/audio_en/bi_1.wav:1" \
    "match:$tmp/message1.wav:2:1.5"
fi
must "the PIN prompt, the counts and the message" played_in_order "$m" \
  "audio_en/ex_enter_access_code.wav" \
  "audio_en/mb_you_have.wav audio_en/bi_1f.wav audio_en/mb_new.wav audio_en/mb_message.wav" \
  "Play audio_en/mb_number.wav" "Play audio_en/bi_1.wav" "Play recordings/msg$row1.wav" \
  "audio_en/mb_you_have.wav audio_en/bi_1f.wav audio_en/mb_saved.wav audio_en/mb_message.wav" \
  "audio_en/mb_message_deleted.wav"
for p in $p202a $p202b; do
  must "phone $p: 0/1 (0/0) with Messages-Waiting: no" phone_got "202-$p" "Voice-Message: 0/1 (0/0)"
  must "phone $p: Messages-Waiting: no" phone_got "202-$p" "Messages-Waiting: no"
done
must "the row is gone" bash -c "[ -z \"\$(ls '$run/messages'/*.xml 2>/dev/null)\" ]"
must "the file is gone" wait_until 3 test ! -e "$file1"
must "vm_indicator 0/0 (0/0)" test "$(indicator 2)" = "0/0 (0/0)"
must "the PIN digits are hidden in the log" bash -c \
  "tail -n +$((m + 1)) '$tmp/deravud.log' | grep -q 'Received DTMF (hidden)' && ! tail -n +$((m + 1)) '$tmp/deravud.log' | grep -q 'Received DTMF [2468]\$'"

# 4. Three wrong PINs from a caller end the call.
m=$(mark_log)
must "201 tries three wrong PINs: the server's BYE" road wrong 201 "$pass201" 202 \
  "wait:1500 star wait:1000 1 pound wait:800 1 pound wait:800 1 pound" server_bye
must "three wrong-PIN prompts" test "$(count_since "$m" "audio_en/mb_wrong_pin.wav")" = 3
must "the limit's log line" grep -q "Mailbox 202: call ended after 3 wrong PINs" "$tmp/deravud.log"

# 2. "#" 1 s into the greeting: the beep alone; a BYE 3 s later keeps it.
m=$(mark_log)
must "201 skips the greeting and talks 3 s" road skip 201 "$pass201" 202 "wait:500 pound wait:3200" bye
must "the beep alone after the key" played_in_order "$m" "Play audio_moh/mb_beep.wav"
message_rows >"$tmp/rows.txt"
cat "$tmp/rows.txt"
must "the message is kept with a duration of 3" grep -q '^[0-9]* 2 true vmail [34] ' "$tmp/rows.txt"
row2=$(cut -d' ' -f1 "$tmp/rows.txt")
file2=$run/$(cut -d' ' -f6 "$tmp/rows.txt")

# 5. Copy to 201, then move to 203.
m=$(mark_log)
must "202 copies the message to 201 and moves it to 203" road copy 202 "$pass202" 8202 \
  "wait:1500 $(keys_of 2468) wait:300 pound wait:1200 6 wait:800 2 $(keys_of 201#) wait:2500 pound wait:1500 6 wait:800 1 $(keys_of 203#) wait:3000" bye
message_rows >"$tmp/rows.txt"
cat "$tmp/rows.txt"
must "the original belongs to 203 now" grep -q "^$row2 3 true vmail " "$tmp/rows.txt"
must "201 holds a copy" grep -q "^[0-9]* 1 true vmail " "$tmp/rows.txt"
copy=$run/$(grep "^[0-9]* 1 true vmail " "$tmp/rows.txt" | cut -d' ' -f6)
must "the copy has the same bytes" cmp "$copy" "$file2"
must "201's phone got its NOTIFY" wait_until 3 phone_got "201-$p201" "Messages-Waiting: yes"
must "203's phone got its NOTIFY" wait_until 3 phone_got "203-$p203" "Messages-Waiting: yes"
must "202 is back to 0/0 (0/0)" test "$(indicator 2)" = "0/0 (0/0)"
must "copied and moved were played" played_in_order "$m" "audio_en/mb_copied.wav" "audio_en/mb_moving.wav"

# 6. Hang-ups: 1 s after the beep, and during the greeting.
before=$(message_rows | wc -l)
m=$(mark_log)
must "201 hangs up 1 s after the beep" road short 201 "$pass201" 202 "wait:$((greeting_ms + 700))" bye
must "the short message is discarded" wait_until 2 grep -q "too short, discarding it" "$tmp/deravud.log"
must "no new row" test "$(message_rows | wc -l)" = "$before"
m=$(mark_log)
must "201 hangs up during the greeting" road missed 201 "$pass201" 202 "wait:1000" bye
must "no new row (missed)" test "$(message_rows | wc -l)" = "$before"

# 7. A full mailbox: 202's mb_size 1 and 201's copy given to 202 as a new
# message (while the server is down; the phones' registrations go with
# the restart, so calls reach the mailbox at once).
stop
copy_row=$(grep "^[0-9]* 1 true vmail " "$tmp/rows.txt" | cut -d' ' -f1)
set_column extensions 2 mb_size 1
set_column messages "$copy_row" user 2
must "restart with a full mailbox" start
m=$(mark_log)
must "201 hears that the mailbox is full, then the server's BYE" road full 201 "$pass201" 202 "" server_bye
must "the full prompt" played_in_order "$m" "audio_en/mb_full.wav"
must "the message stays" test -f "$run/messages/$copy_row.xml"
# The same message saved: it makes room and the greeting plays.
stop
set_column messages "$copy_row" new false
must "restart with the message saved" start
m=$(mark_log)
must "201 calls the mailbox with a saved message" road room 201 "$pass201" 202 "wait:1500" bye
must "the saved message made room" grep -q "Deleting saved message $copy_row to make room for new one" "$tmp/deravud.log"
must "the greeting after making room" played_in_order "$m" "audio_en/mb_this_is_the_mailbox_of.wav"
must "the saved message's row is gone" test ! -f "$run/messages/$copy_row.xml"

# 8. A message whose file is gone: 203's message given back to 202 with
# its file removed. Within 60 s of its start the owner hears its number,
# then the choices after a message; 61 s after its start the listing
# removes it.
stop
set_column messages "$row2" user 2
set_column messages "$row2" start "$(date +%s).000"
rm -f "$file2"
must "restart with a message whose file is gone" start
m=$(mark_log)
must "202 logs in to the missing message" road missing 202 "$pass202" 8202 \
  "wait:1500 $(keys_of 2468) wait:7000" bye
must "its number, then the choices" played_in_order "$m" \
  "audio_en/mb_new.wav" "Play audio_en/mb_number.wav" "Play audio_en/bi_1.wav" \
  "audio_en/mb_end_of_message.wav"
stop
set_column messages "$row2" start "$(($(date +%s) - 61)).000"
must "restart with the missing file 61 s old" start
must "202 logs in once more" road missing_old 202 "$pass202" 8202 \
  "wait:1500 $(keys_of 2468) wait:1500" bye
must "the listing removed the row" grep -q "Message file recordings/msg$row2.wav was removed (age=[0-9]*)" "$tmp/deravud.log"
must "the row file is gone" test ! -f "$run/messages/$row2.xml"
must "no illegal state" bash -c "! grep -q 'Mailbox: Illegal state' '$tmp/deravud.log'"
stop
exit $fail

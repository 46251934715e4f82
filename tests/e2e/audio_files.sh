#!/usr/bin/env bash
# Prompts heard on the wire, on a working folder made as the run command
# makes it (first-extensions, then the generated prompt set copied in) with
# an attendant account 100 added. 201 calls 100 with PCMA: the RTP the
# server sends correlates with the attendant's welcome, then 2 s of near
# silence, then the first file of the attendant's menu (the end of the
# welcome list reached the attendant and the next list started). 201 calls
# 202: while 202 rings, 201 hears the ringback on the 183; 201 puts 202 on
# hold: 202 hears moh.wav fading in from silence and then at full level,
# at the point of the looped file the uptime gives; after the resume the
# music stops (202 gets nothing more: the silence of 201 is not sent). The
# same
# with the welcome file replaced by a copy cut in the middle of its data
# (the server logs it, the caller hears what the file holds) and by an
# A-law WAV (logged, not played: silence), the menu still following and the
# server answering OPTIONS afterwards. tshark captures loopback in a network
# namespace of its own; a failed run keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_AUDIO_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3 sox espeak-ng; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_AUDIO_INNER=1 exec timeout 240 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/audio_files"
    mkdir -p "$build/audio_files"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp"/*.txt \
      "$tmp/deravud.log" "$build/audio_files/" 2>/dev/null
    echo "traces and captures kept in $build/audio_files"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -40 "$tmp/deravud.log"
  exit 1
}

a_port=6210
a_media=$((a_port + 1000))
en=$run/audio_en

bash "$src/scripts/first-extensions.sh" "$run"
must "the prompt set is copied in before the first start" \
  bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
must "the folder has the English prompts, the music folder and moh.wav" \
  test -s "$en/aa_welcome_auto.wav" -a -d "$run/audio_moh" -a -s "$run/moh.wav"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
b_port=6220
b_media=$((b_port + 1000))
first_start
add_row attendants 1 ""
account 10 attendants 1 100
cp "$en/aa_welcome_auto.wav" "$tmp/welcome.wav"

start_capture() {  # start_capture TAG: tshark on lo into $tmp/TAG.pcap
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.err" 10 "Capturing on"
}

# listen TAG SECONDS: 201 calls 100 and listens for SECONDS; the packets
# the server sent go to $tmp/TAG.txt.
listen() {
  local tag=$1 ms=$(($2 * 1000))
  must "tshark captures ($tag)" start_capture $tag
  must "201 calls the attendant and listens ($tag)" \
    sipp_call "a$tag" call_listen.xml $a_port "201;100" USER=201 PASS="$pass201" \
    PCAP="$pcap" TALK=$ms -auth_uri 100@localhost
  sleep 0.3
  kill -INT $shark
  wait $shark 2>/dev/null
  tshark -r "$tmp/$tag.pcap" -Y "udp && !sip" -T fields -e frame.time_relative \
    -e udp.srcport -e udp.dstport -e udp.payload >"$tmp/$tag.txt" 2>/dev/null
}

heard() {  # heard TAG STEPS...: audio_match.py on what 201 heard
  local tag=$1
  shift
  python3 "$src/tests/e2e/audio/audio_match.py" "$tmp/$tag.txt" $a_media "$@"
}

menu=$en/aa_enter_extension_number.wav
welcome_seconds=$(soxi -D "$tmp/welcome.wav" | cut -d. -f1)
talk=$((welcome_seconds + 6))

check "the server starts on the folder" start
listen welcome $talk
check "201 hears the welcome, 2 s of silence, then the menu" \
  heard welcome "match:$tmp/welcome.wav" quiet:1.9 "match:$menu:0.4"

# 201 calls 202, which rings for 3 s and answers; 201 holds for 6 s.
must "202 registers" sipp_register 202 "$pass202" $b_port
must "tshark captures (hold)" start_capture hold
sipp_call bhold phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 \
  DELAY=3000 PCAP="$pcap" &
phone=$!
pids="$pids $phone"
must "the phone listens" wait_udp_port $b_port
must "201 calls 202, holds and resumes" \
  sipp_call ahold call_hold.xml $a_port "201;202" USER=201 PASS="$pass201" \
  HOLD=6000 -auth_uri 202@localhost
must "202 answered and got the server's BYE" wait $phone
sleep 0.3
kill -INT $shark
wait $shark 2>/dev/null
tshark -r "$tmp/hold.pcap" -Y "udp && !sip" -T fields -e frame.time_relative \
  -e udp.srcport -e udp.dstport -e udp.payload >"$tmp/hold.txt" 2>/dev/null
check "201 hears the ringback while 202 rings" \
  heard hold "match:$en/ringback.wav:1:1.9"
check "202 hears the music fade in and play on hold, then it stops" \
  python3 "$src/tests/e2e/audio/audio_match.py" "$tmp/hold.txt" $b_media \
  "music:$run/moh.wav" at_most:6.5
stop

# The welcome cut in the middle of its data: the header still claims all.
python3 - "$tmp/welcome.wav" "$en/aa_welcome_auto.wav" "$tmp/cut.wav" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
cut = 44 + (len(data) - 44) // 2 + 1
open(sys.argv[2], "wb").write(data[:cut])
open(sys.argv[3], "wb").write(data[:cut - 1])
PY
check "the server starts with the cut welcome" start
listen cut $talk
check "201 hears what the cut file holds, then the menu" \
  heard cut "match:$tmp/cut.wav" quiet:1.9 "match:$menu:0.4"
check "the cut file is logged" grep -q \
  "WAV: File audio_en/aa_welcome_auto.wav is shorter than its header says" "$tmp/deravud.log"
stop

sox -D "$tmp/welcome.wav" -e a-law "$en/aa_welcome_auto.wav"
check "the server starts with an A-law welcome" start
listen alaw 6
check "201 hears silence for the A-law file, then the menu" \
  heard alaw quiet:1.9 "match:$menu:0.6"
check "the A-law file is logged as not played" grep -q \
  "WAV: File audio_en/aa_welcome_auto.wav has format 6 (not played)" "$tmp/deravud.log"
check "the server answers OPTIONS afterwards" \
  sipp_run options options.xml 6300 "x;x"
stop
exit $fail

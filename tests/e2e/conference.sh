#!/usr/bin/env bash
# Conference rooms on the wire. SIPp callers with digest, one process per
# caller, each streaming a PCMU tone of its own frequency and typing keys
# as SIP INFO (application/dtmf-relay); tshark captures loopback and the
# server logs at level 9, so the prompt lists are read from its "Play"
# lines. Room 500 is open with the chair PIN 4711 and the participant PIN
# 123456: A (201, 500 Hz) and B (202, 800 Hz) join as participants, C
# (203, 1300 Hz) as chair; each hears the other two and not itself; after A
# hangs up C hears B only; B's "*9" ends nobody, C's ends B; D (204) types
# a wrong PIN three times and is ended. Room 510 is scheduled: E (205)
# joins with the booking's participant PIN, F (206) with its moderator PIN,
# both hear "co_record" and each other. Last, 20 callers (201 to 220) join
# room 501 (no PIN, intro "none") at once: every port gets the mix, 220
# hears both tones, 201 only the other's.
# A failed run keeps the captures, the SIPp traces and the server log in
# the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
py=/usr/bin/python3
if [ "${DERAVUD_CONF_INNER:-}" != 1 ]; then
  for tool in sipp tshark; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  $py -c "import numpy" 2>/dev/null || { echo "python3-numpy not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_CONF_INNER=1 exec timeout 540 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/conference"
    mkdir -p "$build/conference"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp"/*.xml \
      "$tmp/deravud.log" "$build/conference/" 2>/dev/null
    echo "traces and captures kept in $build/conference"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -60 "$tmp/deravud.log"
  exit 1
}

# The folder as the README's run command makes it (201, 202), then 203 to
# 220, the rooms and the booking, written while the server is down.
bash "$src/scripts/first-extensions.sh" "$run"
first_start
for n in $(seq 203 220); do
  row=$((n - 200))
  add_row extensions $row "<password>pw$n</password>"
  account $row extensions $row $n
done
add_row conferences 1 "<name>Open</name><type>open</type><pin>4711</pin><upin>123456</upin>"
add_row conferences 2 "<name>Quick</name><type>open</type><intro>none</intro>"
add_row conferences 3 "<name>Board</name><type>scheduled</type><length>6</length>"
account 21 conferences 1 500
account 22 conferences 2 501
account 23 conferences 3 510
add_row schedules 1 "<id>23</id><name>Board</name><upin>246801</upin><mpin>135791</mpin><record>true</record><moderator>1</moderator><start>1704465000</start><end>1704468600</end>"
password() {
  case $1 in 201 | 202) extension_password "$1" ;; *) echo "pw$1" ;; esac
}

tone() { $py "$src/tests/e2e/rtp/tone.py" "$tmp/$1.raw" ulaw 2 "$2" "${3:-8000}"; }
for f in 500 800 1300 700 1100; do tone "t$f" $f; done
tone silence 1000 0

# caller NAME USER ROOM TONE START PORT STEPS...: the caller's SIPp run in
# the background from START seconds after t0, SIP on PORT, media on
# PORT + 1000.
callers=""
caller() {
  local name=$1 user=$2 room=$3 tonefile=$4 at=$5 port=$6
  shift 6
  $py "$src/tests/e2e/lib/conference_uac.py" "$tmp/$name.xml" "$user" \
    "$(password "$user")" "$room" "$tmp/$tonefile.raw" "$at" "$@"
  (
    sleep "$(awk -v t0="$t0" -v at="$at" 'BEGIN { d = t0 + at - systime(); print (d > 0 ? d : 0) }')"
    sipp_once "$name" "$port" "x" 80 -mp $((port + 1000)) -auth_uri "$room@localhost"
  ) &
  callers="$callers $!"
  pids="$pids $!"
}

must "the server starts with the rooms" start
tshark -q -i lo -F pcap -w "$tmp/conference.pcap" -f udp >/dev/null 2>"$tmp/shark.err" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark.err" 10 "Capturing on"
sleep 1
t0=$(date +%s)
# Room 500 and 510, one caller after the other so that each one's prompts
# are in one stretch of the log.
caller A 201 500 t500 1 6010 at:3 keys:123456 at:27 bye
caller B 202 500 t800 8 6020 at:10 keys:123456 at:33 keys:*9 waitbye
caller C 203 500 t1300 15 6030 at:17 keys:4711 at:35 keys:*9 at:37 bye
caller E 205 510 t700 22 6040 at:24 keys:246801 at:40 bye
caller F 206 510 t1100 29 6050 at:31 keys:135791 at:40 bye
caller D 204 500 silence 36 6060 at:38 keys:999999 at:41 keys:999999 at:44 keys:999999 waitbye
# Room 501: 20 callers at once.
for n in $(seq 201 220); do
  case $n in 201) t=t500 ;; 202) t=t800 ;; *) t=silence ;; esac
  caller "R$n" $n 501 $t 47 $((6100 + 10 * (n - 201))) at:55 bye
done
for p in $callers; do wait $p; done
sleep 0.5
kill -INT $shark
wait $shark 2>/dev/null
for name in A B C D E F $(seq -f R%g 201 220); do
  check "caller $name: its scenario ran to the end" \
    grep -qE "Successful call +\| +[0-9]+ +\| +1 " "$tmp/$name.out"
done

# The prompts, in the order the callers came.
played() {
  grep -o "Play [^ ]*/\(co\|bi\)_[a-z0-9_]*\.wav" "$tmp/deravud.log" |
    sed 's|.*/||; s|\.wav$||' | tr '\n' ' '
}
# The first key stops the greeting.
expected="co_welcome_conference co_right_pin co_only_one \
co_welcome_conference co_right_pin co_there_is \
co_welcome_conference co_right_pin co_there_are bi_2 co_more_participants \
co_welcome_conference co_right_pin co_only_one co_record \
co_welcome_conference co_right_pin co_there_is co_record \
co_welcome_conference co_wrong_pin co_enter_pin co_wrong_pin co_enter_pin "
prompts_in_order() { echo "played: $(played)"; [ "$(played)" = "$expected" ]; }
check "greeting, PIN prompts, counts, the recording notice and the wrong PINs in order" prompts_in_order

# Media ports: A 7010, B 7020, C 7030, E 7040, F 7050, room 501 from 7100.
# The analysis lines are kept for the end of the output.
tones() {
  $py "$src/tests/e2e/rtp/conference_tones.py" "$tmp/conference.pcap" "$t0" "$@" >"$tmp/tones.part"
  local status=$?
  cat "$tmp/tones.part" | tee -a "$tmp/tones.txt"
  return $status
}
check "in 500 each hears the other two and not itself" tones \
  "7010:23:26:800+1300:500" "7020:23:26:500+1300:800" "7030:23:26:500+800:1300"
check "after A hangs up, C hears B and no longer A" tones "7030:28:31:800:500+1300"
check "in 510 E and F hear each other" tones "7040:36:39:1100:700" "7050:36:39:700:1100"
# B's scenario ends with the server's BYE and C's with its own: both ran
# to the end (above); the chair's code was logged once.
check "B's *9 ends nobody, C's ends B" \
  test "$(grep -c 'Conference cleared up by pressing \*9' "$tmp/deravud.log")" = 1
check "D is ended after its third wrong PIN" grep -q "Conference: Too many wrong PINs" "$tmp/deravud.log"
check "in 501 every member gets the mix, at least 140 packets in 3 s" tones \
  "7110:50:53:500::140" "7100:50:53:800:500:140" "7290:50:53:500+800::140" \
  $(for n in $(seq 203 219); do echo "$((7100 + 10 * (n - 201))):50:53:::140"; done)
echo "--- what the callers heard"
cat "$tmp/tones.txt"
exit $fail

#!/usr/bin/env bash
# Call records survive a full disk: the server's folder is a small tmpfs
# the script mounts; once it is filled, three answered calls from 201 to
# 202 leave no row file and no CSV line yet (the full disk is logged, not
# once per record); when the space is freed every record is written, each
# row file and each CSV line exactly once. SIPp plays caller and phone, in
# network and mount namespaces of their own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_FULL_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n -m true 2>/dev/null || { echo "no namespaces: skipped"; exit 0; }
  DERAVUD_FULL_INNER=1 exec timeout 150 unshare -n -m -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
mkdir -p "$run"
mount -t tmpfs -o size=2m,mode=0700 tmpfs "$run" 2>/dev/null ||
  { echo "cannot mount a tmpfs: skipped"; exit 0; }
trap 'stop_all; umount "$run" 2>/dev/null; rm -rf "$tmp"' EXIT

first_start
add_row extensions 1 "<password>secret201</password>"
add_row extensions 2 "<password>secret202</password><mb_enable>false</mb_enable>"
account 1 extensions 1 201
account 2 extensions 2 202
sed -i 's|</row>|<cdr_adr>file</cdr_adr><camp_enabled>false</camp_enabled></row>|' "$domain"
check "start with 201 and 202" start
check "202 registers" sipp_register 202 secret202 6220

cdr_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }
csv_lines() { cat "$run"/cdr/localhost/*.csv 2>/dev/null | grep -c .; }
call() {  # call N: 202's phone answers, 201 talks half a second
  sipp_call "phone$1" phone_answer.xml 6220 "x" CALLEE=202 CALLER=201 \
    DELAY=200 PCAP="$pcap" &
  local phone=$!
  wait_udp_port 6220
  sipp_call "caller$1" call_with_audio.xml 6210 "201;202" USER=201 \
    PASS=secret201 PCAP="$pcap" TALK=500 -auth_uri 202@localhost &&
    wait $phone
}

# Fill the disk: the rest of the tmpfs goes to one file.
dd if=/dev/zero of="$run/filler" bs=16k 2>/dev/null
: >"$tmp/deravud.log.mark"
before_log=$(wc -l <"$tmp/deravud.log")
for n in 1 2 3; do check "call $n on the full disk" call $n; done
sleep 1
check "no row file and no CSV line while the disk is full" \
  eval '[ "$(cdr_rows)" = 0 ] && [ "$(csv_lines)" = 0 ]'
full_lines=$(tail -n +"$before_log" "$tmp/deravud.log" | grep -c "errno=28" || true)
echo "full-disk lines while the calls were made: $full_lines"
check "the full disk is not logged per record" eval '[ "$full_lines" -le 2 ]'

rm -f "$run/filler"
written() { [ "$(cdr_rows)" = 3 ] && [ "$(csv_lines)" = 3 ]; }
wait_written() {
  for i in $(seq 50); do written && return 0; sleep 0.1; done
  echo "rows $(cdr_rows), lines $(csv_lines)"; return 1
}
check "space freed: three row files and three CSV lines" wait_written
sleep 2
check "each record written exactly once" written
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -40 "$tmp/deravud.log"
fi
exit $fail

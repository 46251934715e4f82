#!/usr/bin/env bash
# Paging. Member mode, group 400 of 202, 203 and 204: 201 is no member and
# gets 403 "Permission Denied"; 202 pages, and 203 and 204 get an INVITE
# with the built-in intercom tone (Call-Info: <sip:400@localhost>;
# answer-after=0; the SIPp phones answer only with it), 202 none; the
# caller's PCMA reaches both phones from the server's ports; 204 hanging up
# leaves 203 connected, 202's BYE ends 203's leg. Multicast, group 401 to
# 239.255.0.1:5004 with payload type 8: while 201 plays its audio to the
# group, tshark sees at least 200 PCMA packets to that address from one
# server port, carrying the caller's audio (a late packet may leave a frame
# of silence), and none later than 1 s after the caller's BYE; a group
# whose address is "nowhere" refuses with 503.
# SIPp plays the phones, all on loopback in a network namespace whose
# loopback carries multicast.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_PAGING_INNER:-}" != 1 ]; then
  for tool in sipp tshark python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PAGING_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/paging"
    mkdir -p "$build/paging"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap "$tmp/deravud.log" \
      "$build/paging/" 2>/dev/null
    echo "traces and captures kept in $build/paging"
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
for row in 1 2; do set_column extensions $row mb_enable false; done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
row=3
for n in 203 204; do
  add_row extensions $row "<password>pw$n</password><mb_enable>false</mb_enable>"
  account $row extensions $row $n
  row=$((row + 1))
done
add_row hoots 1 "<ext>202 203 204</ext><display>Page</display>"
account 5 hoots 1 400
add_row hoots 2 "<ext>239.255.0.1:5004:8</ext><perm>*</perm><mode>multicast</mode>"
account 6 hoots 2 401
add_row hoots 3 "<ext>nowhere</ext><perm>*</perm><mode>multicast</mode>"
account 7 hoots 3 402

port_of() { echo $((6000 + 10 * ($1 - 200))); }
password_of() { case $1 in 201) echo "$pass201" ;; 202) echo "$pass202" ;; *) echo "pw$1" ;; esac; }
phone() {  # phone NUMBER SCENARIO [KEY=VALUE...]: in the background
  local n=$1 scenario=$2
  shift 2
  sipp_call "p$n" "$scenario" "$(port_of $n)" "x" "$@" &
  pids="$pids $!"
  eval "phone_$n=$!"
  wait_udp_port "$(port_of $n)"
}
start_capture() {  # start_capture TAG
  tshark -q -i lo -w "$tmp/$1.pcap" -f udp >/dev/null 2>"$tmp/shark$1.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark$1.err" 10 "Capturing on"
}
stop_capture() { sleep 0.5; kill -INT $shark; wait $shark 2>/dev/null; }
caller() {  # caller NAME NUMBER TO TALK: NUMBER calls TO and plays its audio
  sipp_call "$1" call_with_audio.xml "$(port_of $2)" "$2;$3" USER=$2 \
    PASS="$(password_of $2)" PCAP="$pcap" TALK=$4 -auth_uri $3@localhost
}
refused() {  # refused NAME NUMBER TO CODE
  sipp_call "$1" call_refused.xml "$(port_of $2)" "$2;$3" USER=$2 \
    PASS="$(password_of $2)" CODE=$4 -auth_uri $3@localhost
}
# server_packets TAG PORT: "COUNT SOURCES" of the PCMA packets to the
# port (SOURCES: how many source ports sent them).
server_packets() {
  tshark -r "$tmp/$1.pcap" -d udp.port==$2,rtp -Y "udp.dstport == $2 && rtp.p_type == 8" \
    -T fields -e udp.srcport 2>/dev/null >"$tmp/src$2.txt"
  echo "$(grep -c . "$tmp/src$2.txt") $(sort -u "$tmp/src$2.txt" | grep -c .)"
}
before() { python3 -c "import sys; sys.exit(not $1 < $2)"; }

must "the server starts" start
for n in 202 203 204; do
  must "$n registers" sipp_register $n "$(password_of $n)" "$(port_of $n)"
done

# Member mode.
must "201 is no member: 403" refused r201 201 400 403
must "the refusal says Permission Denied" grep -q "^SIP/2.0 403 Permission Denied" "$tmp/r201.msg"
must "tshark captures" start_capture members
phone 203 phone_auto_answer.xml GROUP=400
phone 204 phone_auto_answer_bye.xml GROUP=400 HOLD=2500
must "202 pages 400 and talks for 6 s" caller a202 202 400 6000
must "203 answered by itself and got the server's BYE" wait $phone_203
must "204 answered by itself and hung up" wait $phone_204
stop_capture
must "202 got no INVITE of its own page" eval '! grep -q "^INVITE sip:202@" "$tmp/a202.msg"'
for n in 203 204; do
  media=$(( $(port_of $n) + 1000 ))
  must "the caller's audio reached $n from one server port" \
    eval 'read count sources <<<"$(server_packets members '$media')"; echo "$count from $sources"; [ "$count" -ge 100 ] && [ "$sources" = 1 ]'
done
bye204=$(trace_time p204 "^BYE ")
bye202=$(trace_time a202 "^BYE ")
bye203=$(trace_time p203 "^BYE ")
must "204 hung up before the caller" before "$bye204" "$bye202"
must "203 stayed until the caller's BYE" before "$bye202" "$bye203"

# Multicast.
must "tshark captures (multicast)" start_capture multicast
must "201 pages 401 and plays its audio" caller m201 201 401 5000
sleep 1.5
stop_capture
must "at least 200 PCMA packets to 239.255.0.1:5004 from one server port" \
  eval 'read count sources <<<"$(server_packets multicast 5004)"; echo "$count from $sources"; [ "$count" -ge 200 ] && [ "$sources" = 1 ]'
tshark -r "$tmp/multicast.pcap" -d udp.port==5004,rtp -d udp.port==7010,rtp \
  -Y "rtp.p_type == 8 && (ip.dst == 239.255.0.1 || udp.srcport == 7010)" \
  -T fields -e frame.time_epoch -e ip.dst -e rtp.seq -e rtp.payload >"$tmp/audio.txt" 2>/dev/null
bye=$(tshark -r "$tmp/multicast.pcap" -Y "sip.Method == BYE" -T fields -e frame.time_epoch 2>/dev/null | head -1)
must "the stream carries the caller's audio (SNR above 30 dB) and stops within 1 s of the BYE" \
  python3 - "$tmp/audio.txt" "$bye" <<'PY'
import sys, math
def alaw(a):
    a ^= 0x55
    t = (a & 0x0F) << 4
    seg = (a & 0x70) >> 4
    t = t + 8 if seg == 0 else (t + 0x108) << (seg - 1)
    return t if a & 0x80 else -t
sent, page, last = [], [], 0.0
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) < 4:
        continue
    data = [alaw(b) for b in bytes.fromhex(f[3].replace(":", ""))]
    if f[1] == "239.255.0.1":
        page += data
        last = float(f[0])
    else:
        sent += data
bye = float(sys.argv[2])
print(f"{len(sent)} samples sent, {len(page)} paged, last {last - bye:.2f} s after the BYE")
assert last - bye < 1.0, "packets after the BYE"
# The server sends 10-ms frames on its own clock: a caller's packet that
# comes late (a busy machine) leaves a frame of silence in its place and
# delays the rest by a frame; a frame may also be left out when its queue
# stays deep. So the streams are compared frame by frame, each paged frame
# against the caller's next one, a silent frame in between counted as a
# fill and a skipped frame as a drop.
F = 80
sf = [sent[i:i + F] for i in range(0, len(sent) - F + 1, F)]
pf = [page[i:i + F] for i in range(0, len(page) - F + 1, F)]
energy = lambda a: sum(x * x for x in a)
error = lambda a, b: sum((x - y) ** 2 for x, y in zip(a, b))
close = lambda k, j: j < len(sf) and error(pf[k], sf[j]) <= energy(sf[j]) / 1000 + F
def matches(o):  # paged frames equal to the caller's in the first 50 at offset o
    return sum(close(k, k + o) for k in range(max(0, -o), min(len(pf), 50)) if k + o >= 0)
offset = max(range(-50, 51), key=matches)
k, j = max(0, -offset), max(0, offset)
sig = err = 0
fills = drops = frames = 0
while k < len(pf) and j < len(sf):
    if close(k, j):
        pass
    elif max(abs(x) for x in pf[k]) <= 8:
        fills += 1
        k += 1
        continue
    elif close(k, j + 1):
        drops += 1
        j += 1
    sig += energy(sf[j])
    err += error(pf[k], sf[j])
    frames += 1
    k += 1
    j += 1
snr = 10 * math.log10((sig or 1) / (err or 1))
print(f"SNR {snr:.1f} dB over {frames} frames from offset {offset}; {fills} silent frames filled in, {drops} frames dropped")
assert frames >= 0.8 * min(len(sf), len(pf)), "too few frames compared"
assert fills + drops <= frames // 10, "the caller's audio is broken up"
assert snr > 30, "the caller's audio"
PY
cat "$tmp/out"
must "a group without an address and port: 503" refused n201 201 402 503
must "the destination was logged" grep -q "Paging: Invalid multicast destination nowhere" "$tmp/deravud.log"
stop
exit $fail

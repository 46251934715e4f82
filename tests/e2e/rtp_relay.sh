#!/usr/bin/env bash
# The media of a bridged call between two SIPp legs, checked on the wire:
# SIPp A calls "sipprobe serve --app bridge:", which places leg B to SIPp B
# and connects the two call ports; both SIPp ends send RTP (captures of the
# sip-tester package or a 1-kHz tone) and tshark records loopback. The
# relay's properties are checked from the capture by rtp/rtp_check.py:
# pass-through, a change of SSRC, transcoding, RFC 4733 events (relayed and regenerated),
# hold, symmetric RTP and the media time-out. Each scenario runs in a
# network namespace of its own; a failed one keeps its capture in the build
# folder with what the probe printed. Args: path of deravud (unused), build
# dir. Skipped without SIPp, tshark or unshare rights. RTP_ONLY picks
# scenarios, RTP_KEEP keeps each scratch folder, RTP_PROBE_LOG adds the
# probe's log to its output.
set -u
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/sipprobe
captures=/usr/share/sip-tester
command -v sipp >/dev/null || { echo "SKIP: no sipp"; exit 0; }
command -v tshark >/dev/null || { echo "SKIP: no tshark"; exit 0; }
[ -f "$captures/g711a.pcap" ] || { echo "SKIP: no sip-tester captures"; exit 0; }
all="passthrough ssrc_change transcode events events_ptime30 hold latching latching_off timeout"
if [ -z "${IN_RTP_NS:-}" ]; then
  unshare -n true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  fail=0
  for scenario in ${RTP_ONLY:-$all}; do
    IN_RTP_NS=1 timeout 90 unshare -n -- bash "$0" "$1" "$2" "$scenario" || fail=1
  done
  exit $fail
fi
scenario=$3
tmp=$(mktemp -d)
pids=()
ok=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ $ok -ne 1 ] && [ -s "$tmp/capture.pcap" ]; then
    cp "$tmp/capture.pcap" "$build/rtp_relay_$scenario.pcap"
    cp "$tmp/probe.out" "$build/rtp_relay_$scenario.probe.txt"
    echo "capture kept in $build/rtp_relay_$scenario.pcap"
  fi
  [ -n "${RTP_KEEP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT
ip link set lo up
cd "$tmp"

fail() {
  echo "FAIL $scenario: $*"
  echo "--- probe"; tail -n 40 "$tmp/probe.out"
  for side in a b; do
    echo "--- sipp $side"; tail -n 30 "$tmp/$side.err" 2>/dev/null
  done
  exit 1
}

tshark -q -i lo -F pcap -w "$tmp/capture.pcap" -f udp >/dev/null 2>"$tmp/tshark.err" &
tshark_pid=$!
pids+=($tshark_pid)
for _ in $(seq 100); do
  grep -q "Capturing on" "$tmp/tshark.err" && break
  sleep 0.1
done

# serve SETTINGS: the probe bridging to B on UDP 5060 with the RTP thread;
# SETTINGS are more elements of pbx.xml. Waits until it listens.
serve() {
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent>$1</pbx-config>
XML
  shift
  "$probe" serve --dir "$tmp/pbx" --no-ipv6 --app bridge:sip:bob@127.0.0.1:5072 ${RTP_PROBE_LOG:+--log} "$@" \
    >"$tmp/probe.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :5060")" ] && break
    sleep 0.1
  done
}
# callee SCENARIO CODECS EXTRA: SIPp B answers on 5072 in the background.
callee() {
  sipp -sf "$here/rtp/$1.xml" -i 127.0.0.1 -p 5072 -mp 6100 -m 1 -nostdin \
    -key codecs "$2" -key extra "$3" -timeout 40 -timeout_error -trace_err \
    -error_file "$tmp/b.err" >"$tmp/b.out" 2>&1 &
  callee_pid=$!
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :5072")" ] && break
    sleep 0.1
  done
}
# caller SCENARIO CODECS EXTRA [SIPp options]: SIPp A calls and runs to its
# end, then B must have ended well too.
caller() {
  local sf=$1 codecs=$2 extra=$3
  shift 3
  timeout 60 sipp -sf "$here/rtp/$sf.xml" 127.0.0.1:5060 -i 127.0.0.1 \
    -p 5061 -mp 6000 -m 1 -nostdin -key codecs "$codecs" -key extra "$extra" \
    -timeout 40 -timeout_error -trace_err -error_file "$tmp/a.err" "$@" \
    >"$tmp/a.out" 2>&1 || fail "SIPp caller failed"
  wait "$callee_pid" || fail "SIPp callee failed"
  grep -q "^app ConnectCalls " "$tmp/probe.out" || fail "the legs were not connected"
}
# check NAME [ARGS]: the capture's packets and SDP through rtp_check.py.
check() {
  sleep 0.3
  kill -INT "$tshark_pid"
  wait "$tshark_pid" 2>/dev/null
  tshark -r "$tmp/capture.pcap" -Y "udp && !sip" -T fields -e frame.time_relative \
    -e udp.srcport -e udp.dstport -e udp.payload >"$tmp/packets.txt" 2>/dev/null
  tshark -r "$tmp/capture.pcap" -Y sip -T fields -e frame.time_relative \
    -e udp.srcport -e udp.dstport -e sip.CSeq.method -e sip.Status-Code \
    -e sdp.media.port -e sip.Reason >"$tmp/sip.txt" 2>/dev/null
  local name=$1
  shift
  python3 "$here/rtp/rtp_check.py" "$name" "$tmp/packets.txt" "$tmp/sip.txt" "$@" \
    >"$tmp/check.out" 2>&1
  local status=$?
  cat "$tmp/check.out"
  [ $status -eq 0 ] || fail "the relayed media"
}

te="a=rtpmap:101 telephone-event/8000"
case $scenario in
passthrough)
  # PCMA both ways, the capture of the package played by both ends: relayed
  # unchanged apart from sequence numbers, timestamps and SSRC.
  ln -s "$captures/g711a.pcap" a.pcap
  ln -s "$captures/g711a.pcap" b.pcap
  serve ""
  callee uas_play "8 101" "$te"
  caller uac_play "8 101" "$te" -d 7500
  check passthrough
  ;;
ssrc_change)
  # A's stream changes SSRC after 0.5 s of silence: the port tunes to the
  # new one and B's stream goes on without a jump.
  python3 "$here/rtp/capture.py" a.pcap 1a2b3c4d 100 5000 &&
    python3 "$here/rtp/capture.py" a2.pcap 5e6f7a8b 40000 900000 &&
    python3 "$here/rtp/capture.py" b.pcap 01020304 7 160 100 || fail "no captures"
  serve ""
  callee uas_play "8 101" "$te"
  caller uac_play_two "8 101" "$te" -d 1500
  check ssrc_change
  ;;
transcode)
  # A sends PCMU only, B PCMA only: both directions carry the tone.
  python3 "$here/rtp/tone.py" a.raw ulaw && python3 "$here/rtp/tone.py" b.raw alaw ||
    fail "no tone files"
  serve ""
  callee uas_stream "8" "a=sendrecv"
  caller uac_stream "0" "a=sendrecv" -d 3000
  check transcode
  ;;
events | events_ptime30)
  # A sends digit 1 as RFC 4733 events. In pass-through B gets the same
  # packets on the payload type B mapped; with B at 30 ms B's port is
  # media-aware and sends events of its own. Either way the digit is
  # reported once.
  ln -s "$captures/dtmf_2833_1.pcap" a.pcap
  ln -s "$captures/g711a.pcap" b.pcap
  serve "" --dtmf
  if [ "$scenario" = events ]; then
    callee uas_play "8 96" "a=rtpmap:96 telephone-event/8000"
    caller uac_play "8 101" "$te" -d 1500
    check events_passthrough 96
  else
    callee uas_play "8 101" "$te"$'\n'"a=ptime:30"
    caller uac_play "8 101" "$te" -d 1500
    check events_regenerated 240
  fi
  [ "$(grep -c "^bus DialogDTMF .*>1<" "$tmp/probe.out")" -eq 1 ] ||
    fail "not one DialogDTMF for digit 1"
  ;;
hold)
  # A holds for 5.5 s: its port sends A only keep-alives, B still hears A;
  # after the resume A's audio comes back with the marker.
  python3 "$here/rtp/tone.py" a.raw ulaw && python3 "$here/rtp/tone.py" b.raw alaw ||
    fail "no tone files"
  serve ""
  callee uas_stream "8" "a=sendrecv"
  caller uac_hold "0" "a=sendrecv"
  check hold
  ;;
latching | latching_off)
  # B announces port 40000 but sends from its own: symmetric RTP follows
  # the source, without it the system keeps to the SDP.
  python3 "$here/rtp/tone.py" a.raw ulaw && python3 "$here/rtp/tone.py" b.raw alaw ||
    fail "no tone files"
  if [ "$scenario" = latching ]; then
    serve "<symmetrical_rtp>true</symmetrical_rtp>"
  else
    serve "<symmetrical_rtp>false</symmetrical_rtp>"
  fi
  callee uas_latch "8" "a=sendrecv"
  caller uac_stream "0" "a=sendrecv" -d 2000
  if [ "$scenario" = latching ]; then check latching follow; else check latching sdp; fi
  ;;
timeout)
  # B streams 2 s and falls silent: 10 s later (the floor of the connected
  # time-out, set to 5 here) its port ends it with the media time-out, and
  # the application hangs up A.
  python3 "$here/rtp/tone.py" a.raw ulaw && python3 "$here/rtp/tone.py" b.raw alaw 2 ||
    fail "no tone files"
  serve "<timeout_connected>5</timeout_connected>"
  callee uas_silent "8" "a=sendrecv"
  caller uac_until_bye "0" "a=sendrecv"
  check timeout 10
  grep -q "^bus DialogHangup " "$tmp/probe.out" || fail "no DialogHangup"
  ;;
esac
ok=1
echo "ok $scenario"

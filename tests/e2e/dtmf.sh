#!/usr/bin/env bash
# Digits on the wire: SIPp A calls "sipprobe serve --app bridge: --dtmf",
# which places leg B to SIPp B. Scenarios, each in a network namespace of
# its own:
#   inband_pcmu, inband_pcma  A plays the keys 1-9, 0, *, # as tones (100 ms
#                 on, 100 ms off, -10 dBFS per tone): each reaches the
#                 application once, in order, as DialogDTMF
#   events        A sends the keys as RFC 4733 events with the tones in its
#                 audio as well: each key once (no in-band detection)
#   info          A sends INFO application/dtmf-relay Signal=5: answered 200,
#                 DialogDTMF "5"
#   rfc4733_out   leg B on a trunk with the dtmf flag, B offering
#                 telephone-event: A's in-band keys, A to D among them,
#                 leave towards B as RFC 4733 events (tshark: codes, one
#                 timestamp per event, durations, end packet, the marker
#                 on each event's first packet alone); A to D are not
#                 reported to the application
#   tone_out      B without telephone-event: A's events arrive at B as tones
#                 that spandsp's receiver recognises in the capture
#   fax           spandsp's fax calling tone with fax detection on: one
#                 DialogDTMF "F" per burst
#   fax_off       the same tone with fax detection off: no DialogDTMF
#   busy          leg B on an analog trunk: B's speech and then a busy tone
#                 (-20 dBFS per tone) end leg B with Reason
#                 Preemption;cause=3;text="Busy Tone" about 6 s after the
#                 tone begins
#   busy_loud     the same at a gateway's -7 dBFS per tone, starting in the
#                 middle of the detector's 80-ms block
# Args: path of deravud (unused), build dir. Skipped without SIPp, tshark or
# unshare rights. DTMF_ONLY picks scenarios, DTMF_KEEP keeps each scratch
# folder.
set -u
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/sipprobe
reference=$build/tone_reference
signals=$here/rtp/key_signals.py
captures=/usr/share/sip-tester
keys="1234567890*#"
command -v sipp >/dev/null || { echo "SKIP: no sipp"; exit 0; }
command -v tshark >/dev/null || { echo "SKIP: no tshark"; exit 0; }
[ -f "$captures/g711a.pcap" ] || { echo "SKIP: no sip-tester captures"; exit 0; }
all="inband_pcmu inband_pcma events info rfc4733_out tone_out fax fax_off busy busy_loud"
if [ -z "${IN_DTMF_NS:-}" ]; then
  unshare -n true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  fail=0
  for scenario in ${DTMF_ONLY:-$all}; do
    IN_DTMF_NS=1 timeout 60 unshare -n -- bash "$0" "$1" "$2" "$scenario" || fail=1
  done
  exit $fail
fi
scenario=$3
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${DTMF_KEEP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"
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

# The probe bridging to B at 127.0.0.1:5072, with extra options.
serve() {
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
  (exec "$probe" serve --dir "$tmp/pbx" --no-ipv6 --app bridge:sip:bob@127.0.0.1:5072 --dtmf "$@" \
    >"$tmp/probe.out" 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :5060")" ] && break
    sleep 0.1
  done
}

capture() {
  (exec tshark -q -i lo -F pcap -w "$tmp/capture.pcap" -f udp >/dev/null 2>"$tmp/tshark.err") &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$tmp/capture.pcap" ] && break
    sleep 0.1
  done
}

# Callee B: codecs, SDP line; plays b.pcap.
callee() {
  (exec sipp -sf "$here/rtp/uas_play.xml" -i 127.0.0.1 -p 5072 -mp 6100 -m 1 -nostdin \
    -key codecs "$1" -key extra "$2" -timeout 40 -timeout_error -trace_err \
    -error_file "$tmp/b.err" >"$tmp/b.out" 2>&1) &
  callee_pid=$!
  pids+=($callee_pid)
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :5072")" ] && break
    sleep 0.1
  done
}

# Caller A: scenario file, codecs, SDP line, call length in ms.
caller() {
  timeout 45 sipp -sf "$here/rtp/$1" 127.0.0.1:5060 -i 127.0.0.1 \
    -p 5061 -mp 6000 -m 1 -nostdin -key codecs "$2" -key extra "$3" \
    -timeout 40 -timeout_error -trace_err -error_file "$tmp/a.err" -d "$4" \
    >"$tmp/a.out" 2>&1 || fail "SIPp caller failed"
  wait "$callee_pid" || fail "SIPp callee failed"
}

keys_seen() {
  sed -n 's/^bus DialogDTMF .*>\([0-9*#A-DF]\)<.*/\1/p' "$tmp/probe.out" | tr -d '\n'
}

# The capture's packets, one line each, for rtp/key_check.py.
fields() {
  sleep 0.5
  tshark -r "$tmp/capture.pcap" -d udp.port==6100,rtp -d udp.port==6000,rtp \
    -Y rtp -T fields -e frame.time_relative -e udp.srcport -e udp.dstport \
    -e rtp.p_type -e rtp.seq -e rtp.timestamp -e rtp.marker -e rtp.payload \
    >"$tmp/fields.txt" 2>/dev/null
}

te="a=rtpmap:101 telephone-event/8000"
ln -s "$captures/g711a.pcap" b.pcap
case $scenario in
inband_pcmu | inband_pcma)
  law=ulaw pt=0
  [ "$scenario" = inband_pcma ] && law=alaw pt=8
  /usr/bin/python3 "$signals" inband keys.g711 $law || fail "no key file"
  /usr/bin/python3 "$here/rtp/payload_pcap.py" a.pcap $pt 160 160 keys.g711 || fail "no capture"
  serve
  callee 8 "a=sendrecv"
  caller uac_play.xml "$pt" "a=sendrecv" 4000
  [ "$(keys_seen)" = "$keys" ] || fail "DialogDTMF keys '$(keys_seen)', wanted $keys"
  ;;
events)
  /usr/bin/python3 "$signals" events a.pcap || fail "no capture"
  serve
  callee 8 "a=sendrecv"
  caller uac_play.xml "0 101" "$te" 4000
  [ "$(keys_seen)" = "$keys" ] || fail "DialogDTMF keys '$(keys_seen)', wanted $keys"
  ;;
info)
  serve
  callee 8 "a=sendrecv"
  caller uac_info.xml 0 "a=sendrecv" 1000
  [ "$(keys_seen)" = "5" ] || fail "DialogDTMF keys '$(keys_seen)', wanted 5"
  ;;
rfc4733_out)
  /usr/bin/python3 "$signals" inband keys.g711 ulaw "${keys}ABCD" || fail "no key file"
  /usr/bin/python3 "$here/rtp/payload_pcap.py" a.pcap 0 160 160 keys.g711 || fail "no capture"
  capture
  serve --trunk out:dtmf
  callee "0 101" "$te"
  caller uac_play.xml 0 "a=sendrecv" 4000
  fields
  /usr/bin/python3 "$here/rtp/key_check.py" events "$tmp/fields.txt" 6100 "${keys}ABCD" ||
    fail "events towards B"
  [ "$(keys_seen)" = "$keys" ] || fail "DialogDTMF keys '$(keys_seen)', wanted $keys"
  ;;
tone_out)
  /usr/bin/python3 "$signals" events a.pcap silent || fail "no capture"
  capture
  serve
  callee 0 "a=sendrecv"
  caller uac_play.xml "0 101" "$te" 4000
  fields
  /usr/bin/python3 "$here/rtp/key_check.py" payload "$tmp/fields.txt" 6100 heard.ul ||
    fail "no audio towards B"
  heard=$("$reference" rx heard.ul ulaw)
  [ "$heard" = "$keys" ] || fail "B heard '$heard', wanted $keys"
  ;;
fax | fax_off)
  "$reference" cng cng.ul 7 || fail "no fax tone"
  /usr/bin/python3 "$here/rtp/payload_pcap.py" a.pcap 0 160 160 cng.ul || fail "no capture"
  want=FF
  if [ "$scenario" = fax ]; then serve --fax; else serve && want=; fi
  callee 8 "a=sendrecv"
  caller uac_play.xml 0 "a=sendrecv" 7500
  [ "$(keys_seen)" = "$want" ] || fail "DialogDTMF keys '$(keys_seen)', wanted '$want'"
  ;;
busy | busy_loud)
  level=-20 lead=0
  [ "$scenario" = busy_loud ] && level=-7 lead=320
  espeak-ng -v en-us -w speech.wav "Thank you for calling. Your call is important to us. Please hold the line." ||
    fail "no speech"
  sox speech.wav -r 8000 -c 1 -t ul speech.ul trim 0 2 || fail "no speech"
  [ -n "${DTMF_SILENT_SPEECH:-}" ] && head -c 16000 /dev/zero | tr "\\0" "\\377" >speech.ul
  /usr/bin/python3 "$signals" busy busy.ul speech.ul $level $lead || fail "no busy tone"
  rm b.pcap
  /usr/bin/python3 "$here/rtp/payload_pcap.py" b.pcap 0 160 160 busy.ul || fail "no capture"
  head -c 8000 /dev/zero | tr '\0' '\377' >a.raw
  capture
  serve --trunk line:analog
  callee 0 "a=sendrecv"
  (exec sipp -sf "$here/rtp/uac_until_bye.xml" 127.0.0.1:5060 -i 127.0.0.1 -p 5061 -mp 6000 \
    -m 1 -nostdin -key codecs 0 -key extra "a=sendrecv" -timeout 40 >"$tmp/a.out" 2>&1) &
  pids+=($!)
  wait "$callee_pid" || fail "SIPp callee got no BYE"
  sleep 0.5
  tshark -r "$tmp/capture.pcap" -Y 'sip.Method == "BYE" && udp.dstport == 5072' \
    -T fields -e frame.time_relative -e sip.Reason >"$tmp/bye.txt" 2>/dev/null
  first=$(tshark -r "$tmp/capture.pcap" -Y 'udp.srcport == 6100' -T fields \
    -e frame.time_relative 2>/dev/null | head -n 1)
  [ -n "$first" ] || fail "no audio from B in the capture"
  read -r bye reason <"$tmp/bye.txt" || fail "no BYE towards B in the capture"
  case $reason in
  *'Preemption;cause=3;text="Busy Tone"'*) ;;
  *) fail "BYE reason '$reason'" ;;
  esac
  /usr/bin/python3 -c "import sys; d = $bye - $first - 2 - $lead / 8000; print('busy tone to BYE %.2f s' % d); sys.exit(0 if 5.4 <= d <= 7.5 else 1)" ||
    fail "BYE not about 6 s after the tone began"
  ;;
*) fail "unknown scenario" ;;
esac
echo "ok $scenario"

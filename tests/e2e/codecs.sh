#!/usr/bin/env bash
# The codecs of a real call. On the folder of the README's run command,
# extension 201 offers G.722 only and plays G.722 speech (espeak-ng at
# 16 kHz, coded by ffmpeg, 20-ms packets with timestamps advancing by 160);
# 202's phone answers PCMU only and plays PCMU speech. tshark records both
# directions: at 202 the PCMU must match ffmpeg's decoding of the G.722
# turned into 8 kHz by pair means (30 dB or more: only G.711 remains) and
# its level within 0.5 dB; at 201 the server's G.722, decoded by ffmpeg,
# must keep the level of 202's PCMU within 0.5 dB and come within 1 dB of
# ffmpeg's own encoder on the same midpoint pair stream. The same checks
# run on a second call where 202 calls 201 (PCMU towards G.722). Then,
# through the probe's bridge, a G.726-32 caller (frames from ffmpeg) and a
# G.729 caller (frames from bcg729) each call a PCMA callee, whose audio is
# compared with the reference decoder's output of the same frames. Each part runs in a
# network namespace of its own; a failed run keeps its captures in the build
# folder. Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
rtp=$src/tests/e2e/rtp
if [ "${DERAVUD_CODECS_INNER:-}" = "" ]; then
  for tool in sipp tshark python3 ffmpeg espeak-ng sox; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  python3 -c 'import ctypes; ctypes.CDLL("libbcg729.so.0")' 2>/dev/null ||
    { echo "libbcg729 not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  status=0
  # Four parts of at most 140 s each stay inside ctest's 600 s; a loaded
  # machine took up to two minutes for one part, its stop included.
  for part in g722_pcmu pcmu_g722 g726 g729; do
    rc=0
    DERAVUD_CODECS_INNER=$part timeout 140 unshare -n -- bash "$0" "$1" "$2" || rc=$?
    [ $rc = 0 ] || { echo "codecs $part: exit status $rc"; status=1; }
  done
  exit $status
fi
part=$DERAVUD_CODECS_INNER
ip link set lo up
tmp=$(mktemp -d)
server_log_level=5
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/codecs_$part"
    mkdir -p "$build/codecs_$part"
    cp "$tmp"/*.msg "$tmp"/*.err "$tmp"/*.pcap "$tmp"/*.txt "$tmp/deravud.log" \
      "$build/codecs_$part/" 2>/dev/null
    echo "traces and captures kept in $build/codecs_$part"
  fi
  rm -rf "$tmp"
}
trap keep EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  [ -f "$tmp/deravud.log" ] && { echo "--- deravud log"; tail -40 "$tmp/deravud.log"; }
  exit 1
}

# speech RATE FILE TEXT: espeak-ng's en-us voice at RATE Hz, 16-bit raw.
speech() {
  espeak-ng -v en-us -w "$tmp/speech.wav" "$3" &&
    sox -D "$tmp/speech.wav" -r "$1" -c 1 -b 16 -e signed-integer -t raw "$2"
}
# encode FORMAT RATE IN OUT [ffmpeg options]: raw samples through ffmpeg.
encode() {
  local fmt=$1 rate=$2 in=$3 out=$4
  shift 4
  ffmpeg -v error -f s16le -ar "$rate" -ac 1 -i "$in" "$@" -f "$fmt" -y "$out"
}
start_capture() {
  tshark -q -i lo -w "$tmp/capture.pcap" -f udp >/dev/null 2>"$tmp/shark.err" &
  shark=$!
  pids="$pids $shark"
  wait_for_text "$tmp/shark.err" 10 "Capturing on"
}
stop_capture() {
  sleep 0.5
  kill -INT $shark
  wait $shark 2>/dev/null
  tshark -r "$tmp/capture.pcap" -Y "udp && !sip" -T fields -e udp.srcport \
    -e udp.dstport -e udp.payload >"$tmp/packets.txt" 2>/dev/null
}

a_text="Welcome to the voice mail system. Please enter your mailbox number, \
followed by the pound key. You have three new messages."
b_text="The person you are calling is not available. Please leave a message \
after the tone. To record a greeting, press two. Goodbye."

case $part in
g722_pcmu | pcmu_g722)
  # 201 is the G.722 phone (g), 202 the PCMU phone (u); in g722_pcmu 201
  # calls, in pcmu_g722 202 does.
  g_port=6310 u_port=6320
  g_media=$((g_port + 1000)) u_media=$((u_port + 1000))
  must "speech for 201 at 16 kHz" speech 16000 "$tmp/g16.raw" "$a_text"
  must "speech for 202 at 8 kHz" speech 8000 "$tmp/u8.raw" "$b_text"
  must "ffmpeg codes 201's speech as G.722" encode g722 16000 "$tmp/g16.raw" "$tmp/g.g722" -c:a g722
  must "ffmpeg codes 202's speech as PCMU" encode mulaw 8000 "$tmp/u8.raw" "$tmp/u.ulaw" -c:a pcm_mulaw
  must "201's capture: G.722, 160 octets and 160 timestamp units a packet" \
    python3 "$rtp/payload_pcap.py" "$tmp/g.pcap" 9 160 160 "$tmp/g.g722"
  must "202's capture: PCMU" python3 "$rtp/payload_pcap.py" "$tmp/u.pcap" 0 160 160 "$tmp/u.ulaw"
  bash "$src/scripts/first-extensions.sh" "$run" >/dev/null
  g=(201 "$(extension_password 201)" $g_port 9 "a=rtpmap:9 G722/8000" "$tmp/g.pcap")
  u=(202 "$(extension_password 202)" $u_port 0 "a=rtpmap:0 PCMU/8000" "$tmp/u.pcap")
  if [ "$part" = g722_pcmu ]; then
    caller=("${g[@]}") callee=("${u[@]}")
  else
    caller=("${u[@]}") callee=("${g[@]}")
  fi
  first_start
  set_column extensions 2 mb_enable false
  set_column extensions 1 mb_enable false
  must "the server starts" start
  must "${callee[0]} registers: 401, 200" sipp_register "${callee[0]}" "${callee[1]}" "${callee[2]}"
  must "tshark captures" start_capture
  sipp_call b codec_phone.xml "${callee[2]}" "x" CALLEE="${callee[0]}" CALLER="${caller[0]}" \
    DELAY=300 PT="${callee[3]}" RTPMAP="${callee[4]}" PCAP="${callee[5]}" &
  b=$!
  pids="$pids $b"
  must "the phone listens" wait_udp_port "${callee[2]}"
  must "${caller[0]} calls offering ${caller[4]#*:} only: 401, 183, 200, BYE answered" \
    sipp_call a codec_call.xml "${caller[2]}" "${caller[0]};${callee[0]}" USER="${caller[0]}" \
    PASS="${caller[1]}" PT="${caller[3]}" RTPMAP="${caller[4]}" PCAP="${caller[5]}" TALK=7000 \
    -auth_uri "${callee[0]}@localhost"
  must "${callee[0]}'s phone answered ${callee[4]#*:} only, played and got the BYE" wait $b
  must "${callee[0]} was offered G.722 and, after it, G.729" \
    grep -qE "RTP/AVP ([0-9]+ )*9( [0-9]+)* 18( |$)" "$tmp/b.msg"
  stop_capture
  python3 "$rtp/codec_check.py" g722_pcmu "$tmp/packets.txt" $g_media $u_media \
    "$tmp/g.g722" "$tmp/u.ulaw" | tee "$tmp/figures.txt"
  must "the audio both ways" test "${PIPESTATUS[0]}" = 0
  ;;
g726 | g729)
  # The probe bridges caller A (5061, media 6000) to callee B (5072, media
  # 6100) and transcodes; B answers PCMA only.
  must "speech at 8 kHz" speech 8000 "$tmp/a8.raw" "$a_text"
  must "speech for the callee" speech 8000 "$tmp/b8.raw" "$b_text"
  must "the callee's capture: PCMA" encode alaw 8000 "$tmp/b8.raw" "$tmp/b.alaw" -c:a pcm_alaw
  python3 "$rtp/payload_pcap.py" "$tmp/b.pcap" 8 160 160 "$tmp/b.alaw"
  if [ "$part" = g726 ]; then
    pt=2 map="a=rtpmap:2 G726-32/8000" octets=80
    must "ffmpeg codes the caller's speech as G.726-32, low nibble first" \
      encode g726le 8000 "$tmp/a8.raw" "$tmp/a.codec" -c:a g726le -b:a 32k
    ffmpeg -v error -f g726le -code_size 4 -ar 8000 -i "$tmp/a.codec" -f s16le \
      -ar 8000 -ac 1 -y "$tmp/reference.raw"
    name="G.726-32 caller to the PCMA callee, against ffmpeg's decoding"
  else
    pt=18 map="a=rtpmap:18 G729/8000" octets=20
    must "bcg729 codes the caller's speech as G.729" \
      python3 "$rtp/bcg729.py" encode "$tmp/a8.raw" "$tmp/a.codec"
    python3 "$rtp/bcg729.py" decode "$tmp/a.codec" "$tmp/reference.raw"
    name="G.729 caller (bcg729's frames) to the PCMA callee, against bcg729's decoding"
  fi
  must "the caller's capture" python3 "$rtp/payload_pcap.py" "$tmp/a.pcap" $pt $octets 160 "$tmp/a.codec"
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
  must "tshark captures" start_capture
  (cd "$tmp" && exec "$build/sipprobe" serve --dir "$tmp/pbx" --no-ipv6 \
    --app bridge:sip:bob@127.0.0.1:5072 >"$tmp/probe.txt" 2>&1) &
  pids="$pids $!"
  must "the probe listens" wait_udp_port 5060
  (cd "$tmp" && exec sipp -sf "$rtp/uas_play.xml" -i 127.0.0.1 -p 5072 -mp 6100 -m 1 \
    -nostdin -key codecs 8 -key extra "a=rtpmap:8 PCMA/8000" -timeout 40 \
    -timeout_error -trace_err -error_file "$tmp/b.err" >"$tmp/b.out" 2>&1) &
  b=$!
  pids="$pids $b"
  must "the callee listens" wait_udp_port 5072
  must "the caller offering $map only calls, plays and hangs up" \
    bash -c "cd '$tmp' && timeout 60 sipp -sf '$rtp/uac_play.xml' 127.0.0.1:5060 \
      -i 127.0.0.1 -p 5061 -mp 6000 -m 1 -nostdin -key codecs $pt -key extra '$map' \
      -d 7000 -timeout 40 -timeout_error -trace_err -error_file '$tmp/a.err' >'$tmp/a.out' 2>&1"
  must "the callee ended well" wait $b
  stop_capture
  python3 "$rtp/codec_check.py" pcma "$tmp/packets.txt" 6100 8 \
    "$tmp/reference.raw" "$name" 20 | tee "$tmp/figures.txt"
  must "the callee's audio" test "${PIPESTATUS[0]}" = 0
  ;;
esac
echo "codecs $part: all checks passed"

#!/usr/bin/env bash
# Builds the libFuzzer targets of the core's readers of outside input (STUN
# messages, DNS answers, SNTP requests, SIP framing on TCP, bus messages,
# the digest headers, a call port's SDP offer and answer, RTP and RTCP, the
# DTMF and tone detectors on received audio, the
# trunks' REGISTER responses, STUN answers and SetupTrunk contents, the
# transcoders' codecs, the SRTP receive check, the PUBLISH state and the
# handlers of the in-dialog request and presence messages of both halves,
# the conference mixer)
# with
# clang under AddressSanitizer and UBSan, the readers' sources instrumented
# and the rest of the tree taken from the build's libraries, and runs each
# from its seed corpus tests/fuzz/corpus/<name>/ with a fixed seed and run
# count (repeatable), in parallel, each within its share of the fuzz budget
# (lib/fuzz_budget.sh). A crash, a failed property or an input
# that takes more than 2 seconds fails; the inputs that once failed are in
# the corpus and are read first. Skipped when clang is missing.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz targets skipped"
  exit 0
fi
if ! ls "$build"/libfoundation.a >/dev/null 2>&1; then
  echo "no libraries in $build: build first"
  exit 1
fi
. "$src/tests/e2e/lib/fuzz_budget.sh"
out=$build/core_fuzz
mkdir -p "$out/obj"
jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
instrumented=(media/audio/wav_format media/audio/wav_reader  # WAV files
              media/audio/dtmf_detector media/audio/tone_detector
              media/audio/goertzel media/audio/tone_generator
              transport/stun_message transport/dns_message transport/sip_stream
              process/sntp bus/message_reader registrar/digest sip/digest_client
              sip/sdp media/callport/sdp_offer media/rtp/rtp_receive
              media/codecs/transcoder media/codecs/g726 media/codecs/g722
              media/codecs/g729/basic_ops media/codecs/g729/correlations
              media/codecs/g729/decoder media/codecs/g729/encoder
              media/codecs/g729/filters media/codecs/g729/fixed_codebook
              media/codecs/g729/gains media/codecs/g729/lpc
              media/codecs/g729/lsp media/codecs/g729/lsp_quant
              media/codecs/g729/packing media/codecs/g729/pitch
              media/codecs/g729/post_filter media/codecs/g729/state
              media/codecs/g729/tables
              media/codecs/srtp media/codecs/aes_cm media/codecs/aes
              registrar/publish registrar/request_handlers bus/in_dialog_builders
              callcontrol/presence_messages webadmin/sip_messages
              registrar/trunk_cycle registrar/trunk_stun registrar/trunk_handlers
              media/rtp/confmix media/rtp/confmix_member)
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="-std=c++20 -O1 -g -fsized-deallocation -I$src/src $san"
newest_header=$(find "$src/src" -name '*.h' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2)
objs=()
pids=()
for rel in "${instrumented[@]}"; do
  f=$src/src/$rel.cpp
  o=$out/obj/$(echo "$rel" | tr / _).o
  objs+=("$o")
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ] || [ "$newest_header" -nt "$o" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -c "$f" -o "$o" 2>"$o.log" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || { cat "$out"/obj/*.log; exit 1; }; done
rest=(-Wl,--start-group "$build"/lib*.a -Wl,--end-group)

# Target, corpus, run count, longest input.
targets=(
  "wav_fuzz wav 5000 4096"
  "stun_fuzz stun 200000 1024"
  "dns_fuzz dns 200000 1500"
  "sntp_fuzz sntp 100000 128"
  "sip_stream_fuzz sip_stream 50000 4096"
  "bus_fuzz bus 100000 2048"
  "digest_fuzz digest 100000 1024"
  "media_fuzz media 8000 2048"
  "tone_fuzz tone 3000 8192"
  "codec_fuzz codec 20000 4096"
  "srtp_fuzz srtp 50000 2048"
  "publish_fuzz publish 30000 2048"
  "bus_requests_fuzz bus_requests 50000 2048"
  "trunk_answer_fuzz trunk_answer 50000 2048"
  "mixer_fuzz mixer 20000 2048"
)
pids=()
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  clang++ $flags -fsanitize=fuzzer "$src/tests/fuzz/$name.cpp" "${objs[@]}" "${rest[@]}" \
    -lpthread -lgsm -o "$out/$name" 2>"$out/$name.link.log" &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    read -r name _ <<<"${targets[$i]}"
    cat "$out/$name.link.log"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

seconds=$(fuzz_target_seconds ${#targets[@]} "$jobs")
run_one() {
  local name=$1 corpus=$2 runs=$3 len=$4 run=$out/run_$1
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts"
  cp "$src/tests/fuzz/corpus/$corpus"/* "$run/corpus/" 2>/dev/null
  if (cd "$run" && "$out/$name" -seed=1 -runs="${CORE_FUZZ_RUNS:-$runs}" -max_len="$len" \
      -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -artifact_prefix="$run/artifacts/" \
      corpus >"$run.log" 2>&1); then
    echo "$name: $(grep -E '^Done|#[0-9]+.*DONE' "$run.log" | tail -1)"
  else
    echo "$name FAILED:"
    tail -40 "$run.log"
    ls "$run/artifacts"
    return 1
  fi
}
pids=()
for t in "${targets[@]}"; do
  run_one $t &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status

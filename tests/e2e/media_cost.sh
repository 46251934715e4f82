#!/usr/bin/env bash
# Instruction counts of media hot paths, measured with callgrind (repeatable
# on one machine and build type): each fails above 120 % of its recorded
# baseline in tests/fixtures/media/. Skipped without valgrind or in a
# sanitizer build. Args: path of deravud (unused), build dir.
set -u
build=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/mediaprobe
if ! command -v valgrind >/dev/null; then
  echo "valgrind not installed: cost check skipped"
  exit 0
fi
if nm "$probe" 2>/dev/null | grep -q -E '__asan_init|__tsan_init'; then
  echo "sanitizer build: cost check skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
# name, probe command, rounds, loop function
check() {
  local name=$1 command=$2 rounds=$3 loop=$4
  valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=$loop" \
    --callgrind-out-file="$tmp/$name.out" "$probe" "$command" "$rounds" \
    >"$tmp/$name.txt" 2>"$tmp/$name.err"
  local count baseline
  count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/$name.err")
  baseline=$(cat "$src/tests/fixtures/media/${name}_cost_baseline.txt")
  if [ -z "$count" ] || [ "$count" -eq 0 ]; then
    cat "$tmp/$name.err"
    status=1
    return
  fi
  echo "$name instructions: $count (baseline $baseline)"
  if [ $((count * 100)) -gt $((baseline * 120)) ]; then
    echo "FAIL: $name above 120 % of the baseline"
    status=1
  fi
}
check transcode transcode 200 media_probe_transcode_loop
check sdp sdp 200 media_probe_sdp_loop
check invite invite 200 media_probe_invite_loop
check relay relay 2000 media_probe_relay_loop
check relay_aware relay_aware 2000 media_probe_relay_loop
check relay_keyed relay_keyed 2000 media_probe_relay_loop
# The conference mixer's 20-ms runs of a 10-member room.
check mix mix 500 'confmix::next_sample*'
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets of the SIP parsers and the SIP receive path with
# clang (the SIP and transport sources instrumented, the libraries below them
# taken from the build) and runs each for a fixed number of runs from the test
# fixtures, one after another, within the fuzz budget (lib/fuzz_budget.sh).
# Skipped when clang is missing.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz targets skipped"
  exit 0
fi
. "$src/tests/e2e/lib/fuzz_budget.sh"
seconds=$(fuzz_target_seconds 3 1)
out=$build/fuzz
mkdir -p "$out"
# The libraries that sip and transport use (the rest of the core with them), from
# the build, the higher first; linked as one group, as the core's libraries
# call each other.
core=""
for lib in registrar media media_codecs bus config tls foundation; do
  if [ ! -f "$build/lib$lib.a" ]; then
    echo "no $build/lib$lib.a: build first"
    exit 1
  fi
  core="$core $build/lib$lib.a"
done
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="-std=c++20 -O1 -g -I$src/src $san"
# The SIP and transport sources, instrumented once for every target (rebuilt
# when newer), several at a time.
mkdir -p "$out/obj"
sip_objs=""
jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
pids=()
for f in "$src"/src/sip/*.cpp "$src"/src/transport/*.cpp; do
  dir=$(basename "$(dirname "$f")")
  o=$out/obj/$dir-$(basename "$f" .cpp).o
  if [ ! -f "$o" ] || [ -n "$(find "$src/src/sip" "$src/src/transport" -newer "$o" -name '*.h' -print -quit)" ] || [ "$f" -nt "$o" ]; then
    clang++ $flags -fsanitize=fuzzer-no-link -c "$f" -o "$o" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || exit 1
      pids=("${pids[@]:1}")
    fi
  fi
  sip_objs="$sip_objs $o"
done
for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
status=0
for target in sip_fuzz sdp_fuzz receive_fuzz; do
  bin=$out/$target
  if ! clang++ $flags -fsanitize=fuzzer "$src/tests/fuzz/$target.cpp" $sip_objs -Wl,--start-group $core -Wl,--end-group -lpthread -lgsm -o "$bin" \
      2>"$out/$target.log"; then
    cat "$out/$target.log"
    exit 1
  fi
  corpus=$(mktemp -d)
  if [ $target = sdp_fuzz ]; then
    cp "$src"/tests/fixtures/sdp/*.sdp "$src"/tests/fuzz/corpus/sdp/* "$corpus"/
  else
    cp "$src"/tests/fixtures/rfc4475/*.sip "$src"/tests/fixtures/sip/*.sip "$src"/tests/fuzz/corpus/sip/* "$corpus"/
  fi
  # A fixed seed and run count make the run repeatable: the suite passes or
  # fails the same way on every run of one build (the time cap only ends a
  # slow run early, inside the same sequence).
  runs=20000
  [ $target = sdp_fuzz ] && runs=80000
  (cd "$out" && "$bin" -seed=1 -runs="${SIP_FUZZ_RUNS:-$runs}" -max_total_time="$seconds" -timeout=5 \
    -rss_limit_mb=2048 -max_len=4096 "$corpus" \
    >"$out/$target.run.log" 2>&1)
  rc=$?
  rm -rf "$corpus"
  if [ $rc -ne 0 ]; then
    tail -40 "$out/$target.run.log"
    status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "$out/$target.run.log" | tail -1
  fi
done
exit $status

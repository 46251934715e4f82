#!/usr/bin/env bash
# Builds the libFuzzer target of the SNMP agent's BER decoding and answers
# with clang under AddressSanitizer and UBSan (the agent's source
# instrumented, the rest of the tree taken from the build's libraries) and
# runs it from the seed corpus tests/fuzz/corpus/snmp/ with a fixed seed and
# run count (repeatable), within the fuzz budget (lib/fuzz_budget.sh). A
# crash, a failed property or an input that takes more than 2 seconds fails. Skipped when clang is missing.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz target skipped"
  exit 0
fi
if ! ls "$build"/libprocess.a >/dev/null 2>&1; then
  echo "no libraries in $build: build first"
  exit 1
fi
. "$src/tests/e2e/lib/fuzz_budget.sh"
out=$build/snmp_fuzz
mkdir -p "$out"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
flags="-std=c++20 -O1 -g -fsized-deallocation -I$src/src $san"
obj=$out/snmp.o
# The agent's member of libprocess.a is never taken: this object defines it.
clang++ $flags -fsanitize=fuzzer-no-link -c "$src/src/process/snmp.cpp" -o "$obj" || exit 1
clang++ $flags -fsanitize=fuzzer "$src/tests/fuzz/snmp_fuzz.cpp" "$obj" \
  -Wl,--start-group "$build"/lib*.a -Wl,--end-group -lpthread -lgsm \
  -o "$out/snmp_fuzz" 2>"$out/link.log" || { cat "$out/link.log"; exit 1; }
run=$out/run
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp "$src"/tests/fuzz/corpus/snmp/* "$run/corpus/"
if (cd "$run" && "$out/snmp_fuzz" -seed=1 -runs="${SNMP_FUZZ_RUNS:-300000}" -max_len=512 \
    -max_total_time="$(fuzz_target_seconds 1 1)" -timeout=2 -rss_limit_mb=2048 -artifact_prefix="$run/artifacts/" \
    corpus >"$run.log" 2>&1); then
  echo "snmp_fuzz: $(grep -E '^Done|#[0-9]+.*DONE' "$run.log" | tail -1)"
else
  echo "snmp_fuzz FAILED:"
  tail -40 "$run.log"
  ls "$run/artifacts"
  exit 1
fi

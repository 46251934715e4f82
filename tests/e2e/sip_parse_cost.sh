#!/usr/bin/env bash
# Instruction count of 200 parses and serializations of a 1.2 kB INVITE,
# measured with callgrind (repeatable on one machine and build type). Fails
# above 120 % of the recorded baseline; skipped without valgrind or in a
# sanitizer build. Args: path of deravud (unused), build dir.
set -u
build=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/sipprobe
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
valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=*sip_probe_loop*" \
  --callgrind-out-file="$tmp/cg.out" "$probe" loop 200 "$src/tests/fixtures/sip/invite_1k.sip" \
  >"$tmp/out.txt" 2>"$tmp/err.txt"
count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/err.txt")
baseline=$(cat "$src/tests/fixtures/sip/parse_cost_baseline.txt")
if [ -z "$count" ] || [ "$count" -eq 0 ]; then
  cat "$tmp/err.txt"
  exit 1
fi
echo "instructions: $count (baseline $baseline)"
if [ $((count * 100)) -gt $((baseline * 120)) ]; then
  echo "FAIL: more than 120 % of the baseline"
  exit 1
fi
exit 0

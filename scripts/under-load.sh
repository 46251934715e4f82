#!/usr/bin/env bash
# Runs the end-to-end scripts while every core is kept busy, and reports
# the scripts that fail and those that take more than twice their quiet
# time. Not part of CI: it is slow and loads the machine on purpose.
#
# Quiet times: ctest's record of earlier runs in this build folder
# (Testing/Temporary/CTestCostData.txt, the average time of each test's
# passing runs), or, with --quiet-first, a quiet run of the same scripts
# just before. A script without a quiet time is only checked for failure.
# The load: stress-ng --cpu N (N = the number of cores) when installed,
# else N busy shell loops; it ends with the script.
# Args: [--quiet-first] [build dir] [ctest -R regex, default ^e2e_].
# Exit status 1 when a script failed or took more than twice its time.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quiet_first=0
if [ "${1:-}" = --quiet-first ]; then
  quiet_first=1
  shift
fi
build=$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)
regex=${2:-^e2e_}
jobs=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
out=$build/under-load
mkdir -p "$out"

run_suite() {  # run_suite LOG: the scripts, with ctest's per-test times
  ctest --test-dir "$build" -R "$regex" -j "$jobs" --timeout 600 \
    --output-on-failure >"$1" 2>&1
}

if [ $quiet_first = 1 ]; then
  echo "quiet run"
  start=$(date +%s)
  run_suite "$out/quiet.log"
  echo "quiet run: $(($(date +%s) - start)) s"
fi
# Test name -> quiet seconds, from the quiet log or ctest's cost data.
quiet_times() {
  if [ $quiet_first = 1 ]; then
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ +Passed +([0-9.]+) sec$/\1 \2/p' \
      "$out/quiet.log"
  elif [ -f "$build/Testing/Temporary/CTestCostData.txt" ]; then
    awk 'NF == 3 && $2 > 0 { print $1, $3 }' "$build/Testing/Temporary/CTestCostData.txt"
  fi
}
quiet_times >"$out/quiet_times.txt"

load_pids=()
stop_load() {
  [ ${#load_pids[@]} -gt 0 ] && kill "${load_pids[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap stop_load EXIT
cores=$(nproc)
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$cores" --quiet >/dev/null 2>&1 &
  load_pids+=($!)
else
  for _ in $(seq "$cores"); do
    (while :; do :; done) &
    load_pids+=($!)
  done
fi
echo "loaded run: $cores cores kept busy"
start=$(date +%s)
run_suite "$out/loaded.log"
echo "loaded run: $(($(date +%s) - start)) s"
stop_load
load_pids=()

/usr/bin/python3 - "$out/quiet_times.txt" "$out/loaded.log" <<'PY'
import re, sys
quiet = {}
for line in open(sys.argv[1]):
    name, seconds = line.split()
    quiet[name] = float(seconds)
bad = 0
pattern = re.compile(r"Test +#\d+: (\S+) \.+\**\s*(\S.*?)\s+([0-9.]+) sec$")
for line in open(sys.argv[2]):
    m = pattern.search(line.strip())
    if not m:
        continue
    name, result, seconds = m.group(1), m.group(2), float(m.group(3))
    if result != "Passed":
        print("FAILED  %s (%s, %.1f s)" % (name, result, seconds))
        bad = 1
    elif name in quiet and seconds > 2 * quiet[name]:
        print("SLOW    %s: %.1f s, quiet %.1f s" % (name, seconds, quiet[name]))
        bad = 1
    else:
        print("ok      %s: %.1f s%s" % (name, seconds,
              ", quiet %.1f s" % quiet[name] if name in quiet else ""))
sys.exit(bad)
PY

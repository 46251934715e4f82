#!/usr/bin/env bash
# The refusal road of the real server at rising rates: SIPp as an unknown
# caller, each call's INVITE answered 100 and then challenged with 401 (an unknown
# caller gets the same challenge as a known one), no media; in a network namespace
# of its own. Prints, per rate, the calls made and failed, the
# retransmissions and the median and 99th percentile of INVITE to 401.
# Args: path of deravud, seconds per rate (default 20), rates (default
# "100 200 400 800").
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
scen=$src/tests/e2e/sipp
seconds=${2:-20}
rates=${3:-100 200 400 800}
if [ -z "${IN_RATE_NS:-}" ]; then
  IN_RATE_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
ulimit -n "$(ulimit -Hn)" 2>/dev/null
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
first_start >/dev/null
start || { echo "the server did not start"; exit 1; }
for rate in $rates; do
  calls=$((rate * seconds))
  rm -f "$tmp"/*_rtt.csv
  ( cd "$tmp" && timeout $((seconds + 60)) sipp -sf "$src/bench/refused_uac.xml" 127.0.0.1:5060 \
    -i 127.0.0.1 -p 5061 -mp 7061 -r "$rate" -m "$calls" -nostdin \
    -timeout $((seconds + 40)) -trace_stat -stf "rate_$rate.csv" -trace_rtt -rtt_freq 1 \
    -fd 1000 >/dev/null 2>&1 )
  last=$(tail -n 1 "$tmp/rate_$rate.csv")
  header=$(head -n 1 "$tmp/rate_$rate.csv")
  col() { echo "$header" | tr ';' '\n' | grep -nF -x -- "$1" | cut -d: -f1; }
  val() { echo "$last" | cut -d';' -f"$(col "$1")"; }
  rtt=$(cat "$tmp"/*_rtt.csv 2>/dev/null | awk -F';' 'NR>1 && $2+0>0 {print $2}' | sort -n)
  n=$(echo "$rtt" | grep -c . || true)
  p50=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.5+0.5){print; exit}')
  p99=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.99+0.5){print; exit}')
  echo "rate $rate/s: calls $(val TotalCallCreated) ok $(val 'SuccessfulCall(C)') failed $(val 'FailedCall(C)')" \
    "retransmissions $(val 'Retransmissions(C)') invite_to_401_ms p50 ${p50:-?} p99 ${p99:-?}"
  sleep 2
done
stop

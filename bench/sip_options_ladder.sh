#!/usr/bin/env bash
# OPTIONS load ladder against the SIP transport: "sipprobe serve" in a network
# namespace of its own and SIPp sending OPTIONS at rising rates, each rate for
# a fixed time. For each rate it prints the calls made, the failed calls, the
# retransmissions and the 50th and 99th percentile response times (SIPp
# measures them in whole milliseconds); a rate is clean when no call failed
# and nothing was retransmitted.
#
#   bash bench/sip_options_ladder.sh BUILD_DIR [TRANSPORT] [SECONDS] [RATES...]
#
# TRANSPORT is a SIPp transport mode: u1 (UDP, default), t1 (one TCP
# connection) or tn (one TCP connection per call). SECONDS per rate defaults
# to 30; the rates default to 500 1000 2000 5000 10000 15000 20000.
# Example: bash bench/sip_options_ladder.sh build u1 30
# A benchmark, not a test: run it by hand on an otherwise quiet machine.
set -u
build=$(cd "$1" && pwd)
transport=${2:-u1}
seconds=${3:-30}
shift $(($# < 3 ? $# : 3))
rates=${*:-500 1000 2000 5000 10000 15000 20000}
src=$(cd "$(dirname "$0")/.." && pwd)
if [ "${SIP_LADDER_INNER:-}" != 1 ]; then
  SIP_LADDER_INNER=1 exec unshare -n -- bash "$0" "$build" "$transport" "$seconds" $rates
fi
ip link set lo up
tmp=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
cat >"$tmp/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_tls_port>0</ip_sip_tls_port><sip_rate>100000</sip_rate><tcpcon_sip>100000</tcpcon_sip></pbx-config>
XML
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
"$build/sipprobe" serve --dir "$tmp" --no-ipv6 >"$tmp/server.log" 2>&1 &
server=$!
python3 "$src/tests/e2e/sip_peer.py" wait-udp 127.0.0.1 5060 || exit 1
printf "%-8s %8s %7s %8s %8s %8s\n" rate calls failed retrans p50_ms p99_ms
for rate in $rates; do
  run=$tmp/run-$rate
  mkdir -p "$run"
  (cd "$run" && sipp -sf "$src/bench/sipp_options.xml" -t "$transport" \
    -r "$rate" -m $((rate * seconds)) -l $((rate * 4)) -max_socket 15000 \
    -timeout $((seconds + 40)) -timer_resol 1 -nostdin -trace_stat -fd 1 -trace_rtt -rtt_freq 200 \
    127.0.0.1:5060 </dev/null >/dev/null 2>&1)
  python3 - "$run" "$rate" <<'PY'
import csv, glob, sys
run, rate = sys.argv[1], sys.argv[2]
stat = [f for f in glob.glob(run + "/*.csv") if not f.endswith("_rtt.csv")]
rows = list(csv.reader(open(stat[0]), delimiter=";")) if stat else []
head, last = (rows[0], rows[-1]) if len(rows) > 1 else ([], [])
def col(name):
    return int(last[head.index(name)]) if name in head else -1
times = []
for f in glob.glob(run + "/*_rtt.csv"):
    for r in list(csv.reader(open(f), delimiter=";"))[1:]:
        try:
            times.append(float(r[1]))
        except (IndexError, ValueError):
            pass
times.sort()
def pct(p):
    return times[min(len(times) - 1, int(len(times) * p))] if times else -1
print(f"{rate:<8} {col('SuccessfulCall(C)'):>8} {col('FailedCall(C)'):>7} "
      f"{col('Retransmissions(C)'):>8} {pct(0.5):>8.3f} {pct(0.99):>8.3f}")
PY
done

#!/usr/bin/env bash
# Core call rate: SIPp UAC -> "sipprobe serve --app bridge:..." -> SIPp UAS,
# calls of 1 s at rising rates, in a network namespace of its own. Prints,
# per rate, the calls made and failed, the retransmissions and the INVITE to
# 200 response times seen by the UAC. Args: build dir, seconds per rate
# (default 30), rates (default "25 50 100 200").
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
seconds=${2:-30}
rates=${3:-25 50 100 200}
if [ -z "${IN_RATE_NS:-}" ]; then
  IN_RATE_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null
mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent><max_udp_invite>10000</max_udp_invite><performance_limit>0</performance_limit></pbx-config>
XML
"$build/sipprobe" serve --dir "$tmp/pbx" --no-ipv6 --app "bridge:sip:bob@127.0.0.1:5072" >"$tmp/probe.out" 2>&1 &
sipp -sn uas -i 127.0.0.1 -p 5072 -nostdin -bg >/dev/null 2>&1
sleep 1
for rate in $rates; do
  calls=$((rate * seconds))
  ( cd "$tmp" && timeout $((seconds + 40)) sipp -sf "$here/sipleg_call_uac.xml" 127.0.0.1:5060 -i 127.0.0.1 -p 5061 \
    -r "$rate" -d 1000 -m "$calls" -nostdin -timeout $((seconds + 30)) \
    -trace_stat -stf "rate_$rate.csv" -trace_rtt -rtt_freq 1 \
    -fd 1000 -trace_err -error_file "$tmp/err_$rate.log" >/dev/null 2>&1 )
  last=$(tail -n 1 "$tmp/rate_$rate.csv")
  header=$(head -n 1 "$tmp/rate_$rate.csv")
  col() { echo "$header" | tr ';' '\n' | grep -nF -x -- "$1" | cut -d: -f1; }
  val() { echo "$last" | cut -d';' -f"$(col "$1")"; }
  rtt=$(cat "$tmp"/*rtt.csv 2>/dev/null | awk -F';' 'NR>1 && $2+0>0 {print $2}' | sort -n)
  n=$(echo "$rtt" | grep -c . || true)
  p99=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.99+0.5){print; exit}')
  made=$(val TotalCallCreated); good=$(val 'SuccessfulCall(C)')
  bad=$(val 'FailedCall(C)'); again=$(val 'Retransmissions(C)')
  echo "rate $rate/s: calls $made ok $good failed $bad retransmissions $again rtt_p99_ms ${p99:-?}"
  rm -f "$tmp"/*rtt.csv
  sleep 3
done
echo "bus lines per call: $(grep -c '^bus ' "$tmp/probe.out")"

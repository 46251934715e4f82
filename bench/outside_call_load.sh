#!/usr/bin/env bash
# Load of the outside road "extension 201 dials 95551234" beside the
# extension road "201 calls 202", on one server in one run: a dial plan
# whose entry "9*" sends the number over a trunk whose outbound proxy is a
# SIPp gateway on 127.0.0.3:5063 (180, 200 at once, the BYE answered;
# loops); 202 registered from a SIPp phone that answers at once (loops);
# 201's SIPp calls with digest at rising rates, each call held 1 s, first
# to the outside number, then to 202. Prints per road and rate the calls
# made, succeeded and failed, the retransmissions, the p50 and p99 time
# from the answered INVITE to its 200 and the records written. In a
# network namespace of its own.
# Args: path of deravud, seconds per rate (default 20), rates (default
# "10 25 50 100 200"), roads (default "outside extension").
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${2:-20}
rates=${3:-10 25 50 100 200}
roads=${4:-outside extension}
if [ -z "${IN_OUTSIDE_NS:-}" ]; then
  IN_OUTSIDE_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
scen=$src/tests/e2e/sipp
server_log_level=1
. "$src/tests/e2e/lib/pbx.sh"
trap 'kill $(jobs -p) 2>/dev/null; stop; wait 2>/dev/null; rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

first_start
set_column domains "$domain_row" country_code 1
set_column domains "$domain_row" area_code 212
set_column domains "$domain_row" camp_enabled false
set_column domains "$domain_row" cdr_adr file
set_column domains "$domain_row" default_dialplan 1
add_row extensions 1 "<password>secret201</password>"
account 1 extensions 1 201
add_row extensions 2 "<password>secret202</password><mb_enable>false</mb_enable>"
account 2 extensions 2 202
add_row trunks 1 "<name>B</name><domain>$domain_row</domain><outbound_proxy>127.0.0.3:5063</outbound_proxy><reg_registrar>sip.b.example</reg_registrar><glob>plus</glob><failover>never</failover>"
add_row dial_plan 1 "<name>office</name><domain>$domain_row</domain>"
add_row dial_plan_entry 1 "<id>1</id><preference>10</preference><trunk>1</trunk><pattern>9*</pattern><replacement></replacement>"
check "start" start
check "202 registers from 6220" sipp_register 202 secret202 6220
[ "$fail" = 0 ] || exit 1
sed -e "s|@USER@|201|g" -e "s|@PASS@|secret201|g" "$here/extension_call_uac.xml" >"$tmp/uac.xml"
(cd "$tmp" && exec sipp -sf "$here/extension_call_uas.xml" -i 127.0.0.3 -p 5063 -mi 127.0.0.3 -mp 7220 \
  -nostdin -trace_err -error_file gateway.err >/dev/null 2>&1) &
(cd "$tmp" && exec sipp -sf "$here/extension_call_uas.xml" -i 127.0.0.1 -p 6220 -mp 7230 \
  -nostdin -trace_err -error_file phone.err >/dev/null 2>&1) &
check "the gateway listens" wait_udp_port 5063
check "202's phone listens" wait_udp_port 6220
records() { cat "$run"/cdr/localhost/*.csv 2>/dev/null | grep -c .; }
# load ROAD CALLEE RATE: one step of the load, its line printed.
load() {
  local road=$1 callee=$2 rate=$3 calls before last header rtt n p50 p99
  calls=$((rate * seconds))
  before=$(records)
  printf 'SEQUENTIAL\n201;%s\n' "$callee" >"$tmp/uac.csv"
  (cd "$tmp" && timeout $((seconds + 60)) sipp -sf uac.xml -inf uac.csv 127.0.0.1:5060 \
    -i 127.0.0.1 -p 6210 -mp 7210 -r "$rate" -d 1000 -m "$calls" -nostdin \
    -auth_uri "$callee@localhost" -timeout $((seconds + 50)) -trace_stat \
    -stf "${road}_$rate.csv" -trace_rtt -rtt_freq 1 -trace_err \
    -error_file "err_${road}_$rate.log" >/dev/null 2>&1)
  sleep 2
  last=$(tail -n 1 "$tmp/${road}_$rate.csv")
  header=$(head -n 1 "$tmp/${road}_$rate.csv")
  col() { echo "$header" | tr ';' '\n' | grep -nF -x -- "$1" | cut -d: -f1; }
  val() { echo "$last" | cut -d';' -f"$(col "$1")"; }
  rtt=$(cat "$tmp"/*rtt.csv 2>/dev/null | awk -F';' 'NR>1 && $2+0>0 {print $2}' | sort -n)
  n=$(echo "$rtt" | grep -c . || true)
  p50=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.50+0.5){print; exit}')
  p99=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.99+0.5){print; exit}')
  echo "$road rate $rate/s: calls $(val TotalCallCreated) ok $(val 'SuccessfulCall(C)')" \
    "failed $(val 'FailedCall(C)') retransmissions $(val 'Retransmissions(C)')" \
    "invite_to_200_ms p50 ${p50:-?} p99 ${p99:-?} records $(($(records) - before))"
  rm -f "$tmp"/*rtt.csv
  sleep 3
}
for rate in $rates; do
  for road in $roads; do
    case $road in
      outside) load outside 95551234 "$rate" ;;
      extension) load extension 202 "$rate" ;;
    esac
  done
done

#!/usr/bin/env bash
# Load of the road "extension 201 calls extension 202": the real server on
# a folder made by scripts/first-extensions.sh (202 without mailbox, no
# callback offer, records to the CSV file), 202 registered from two SIPp
# phones that loop (the first answers at once, the other is cancelled as
# completed elsewhere), 201's SIPp calls with digest at rising rates, each
# call held 1 s. Prints per rate the calls made, succeeded and failed, the
# retransmissions, the p50 and p99 time from the answered INVITE to its 200,
# and the records written. In a network namespace of its own.
# Args: path of deravud, seconds per rate (default 20), rates (default
# "10 25 50 100 200"), phones of 202 (2, or 1 to show the share of the
# core's pause after each StartDialog).
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
seconds=${2:-20}
rates=${3:-10 25 50 100 200}
phones=${4:-2}
if [ -z "${IN_ROAD_NS:-}" ]; then
  IN_ROAD_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
scen=$src/tests/e2e/sipp
server_log_level=1
. "$src/tests/e2e/lib/pbx.sh"
trap 'kill $(jobs -p) 2>/dev/null; stop; wait 2>/dev/null; rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
set_column domains 1 cdr_adr file
set_column extensions 2 mb_enable false
check "start" start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
ports="6220 6230"
[ "$phones" = 1 ] && ports=6220
for port in $ports; do
  check "202 registers from $port" sipp_register 202 "$pass202" $port
done
[ "$fail" = 0 ] || exit 1
sed -e "s|@CALLEE@|202|g" -e "s|@CALLER@|201|g" \
  "$scen/phone_completed_elsewhere.xml" >"$tmp/uas_cancel.xml"
sed -e "s|@USER@|201|g" -e "s|@PASS@|$pass201|g" "$here/extension_call_uac.xml" >"$tmp/uac.xml"
(cd "$tmp" && exec sipp -sf "$here/extension_call_uas.xml" -i 127.0.0.1 -p 6220 -mp 7220 \
  -nostdin -trace_err -error_file uas_answer.err >/dev/null 2>&1) &
if [ "$phones" != 1 ]; then
  (cd "$tmp" && exec sipp -sf uas_cancel.xml -i 127.0.0.1 -p 6230 -mp 7230 -nostdin \
    -trace_err -error_file uas_cancel.err >/dev/null 2>&1) &
fi
phones_listen() { wait_udp_port 6220 && { [ "$phones" = 1 ] || wait_udp_port 6230; }; }
check "the phones listen" phones_listen
printf 'SEQUENTIAL\n201;202\n' >"$tmp/uac.csv"
records() { cat "$run"/cdr/localhost/*.csv 2>/dev/null | grep -c .; }
for rate in $rates; do
  calls=$((rate * seconds))
  before=$(records)
  (cd "$tmp" && timeout $((seconds + 60)) sipp -sf uac.xml -inf uac.csv 127.0.0.1:5060 \
    -i 127.0.0.1 -p 6210 -mp 7210 -r "$rate" -d 1000 -m "$calls" -nostdin \
    -auth_uri 202@localhost -timeout $((seconds + 50)) -trace_stat -stf "rate_$rate.csv" \
    -trace_rtt -rtt_freq 1 -trace_err -error_file "err_$rate.log" >/dev/null 2>&1)
  sleep 2
  last=$(tail -n 1 "$tmp/rate_$rate.csv")
  header=$(head -n 1 "$tmp/rate_$rate.csv")
  col() { echo "$header" | tr ';' '\n' | grep -nF -x -- "$1" | cut -d: -f1; }
  val() { echo "$last" | cut -d';' -f"$(col "$1")"; }
  rtt=$(cat "$tmp"/*rtt.csv 2>/dev/null | awk -F';' 'NR>1 && $2+0>0 {print $2}' | sort -n)
  n=$(echo "$rtt" | grep -c . || true)
  p50=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.50+0.5){print; exit}')
  p99=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.99+0.5){print; exit}')
  echo "rate $rate/s: calls $(val TotalCallCreated) ok $(val 'SuccessfulCall(C)')" \
    "failed $(val 'FailedCall(C)') retransmissions $(val 'Retransmissions(C)')" \
    "invite_to_200_ms p50 ${p50:-?} p99 ${p99:-?} records $(($(records) - before))"
  rm -f "$tmp"/*rtt.csv
  sleep 3
done

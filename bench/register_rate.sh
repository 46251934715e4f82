#!/usr/bin/env bash
# Rate of new registrations with digest (REGISTER, 401, REGISTER with
# credentials, 200) on one UDP port against regprobe (the core registrar,
# the bus and the application registrar in one process), at rising rates,
# in a network namespace of its own. Every registration is a new account's
# first, so each 200 is a new binding and a new registrations row. The
# load comes from register_load.py (several processes; SIPp cannot take a
# different user name per call into its digest answer). Prints one line
# per rate: made, ok, failed, retransmissions, achieved rate, p50 and p99.
# Args: build dir, seconds per rate (default 10), rates (default
# "500 1000 2000 5000"). PERF=FILE records the probe with perf meanwhile;
# LOAD_PROCS sets the load processes (default 4). REFRESH=same or changed
# makes every account refresh once after its rate's registrations, at the
# same rate: unchanged (answered by the core) or with a new User-Agent
# (decided by the application); REFRESH_RATE sets their rate.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
seconds=${2:-10}
rates=${3:-500 1000 2000 5000}
if [ -z "${IN_REG_RATE_NS:-}" ]; then
  IN_REG_RATE_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
accounts=0
for rate in $rates; do accounts=$((accounts + rate * seconds)); done
mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
"$build/regprobe" --dir "$tmp/pbx" --extensions "100000:$accounts:secret" \
  --no-status >"$tmp/probe.out" 2>&1 &
probe=$!
for i in $(seq 1200); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done
if [ -n "${PERF:-}" ]; then
  perf record -F 499 --call-graph ${PERF_GRAPH:-fp} -o "$PERF" -p "$probe" >/dev/null 2>&1 &
fi
first=100000
for rate in $rates; do
  count=$((rate * seconds))
  python3 "$here/register_load.py" 127.0.0.1 5060 "$first" "$count" secret \
    "$rate" "${LOAD_PROCS:-4}" ${REFRESH:+"${REFRESH_RATE:-$rate}" "$REFRESH"}
  first=$((first + count))
  sleep 2
done
if [ -n "${PERF:-}" ]; then
  kill -INT $(jobs -p) 2>/dev/null
  sleep 3
fi

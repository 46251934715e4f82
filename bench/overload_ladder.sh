#!/usr/bin/env bash
# Overload of three roads at twice their clean rates, each in a network
# namespace of its own: the refusal road of the real server (an unknown
# caller's INVITE refused
# with 404 or challenged with 401), new registrations with digest against
# regprobe, and OPTIONS against "sipprobe serve". Each road gets its load
# from overload_load.py for a bounded time; a probe then measures how long
# after the flood stops a request is answered within 100 ms again. Prints
# one table: road, clean rate, offered rate, goodput (final refusals, 200s
# or 200s per second) and its share of the clean rate, answers by code, recovery.
#
#   bash bench/overload_ladder.sh BUILD_DIR [SECONDS] [REFUSALS REGISTERS OPTIONS]
#
# SECONDS per road defaults to 30; the clean rates default to 1200, 4000
# and 10000 per second. FACTOR (default 2) sets the overload factor and
# ROADS (default "refusal register options") the roads run.
# A benchmark, not a test: run it by hand on an otherwise quiet machine.
set -u
build=$(cd "$1" && pwd)
seconds=${2:-30}
clean_refusal=${3:-1200}
clean_register=${4:-4000}
clean_options=${5:-10000}
factor=${FACTOR:-2}
roads=${ROADS:-refusal register options}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)

# One road in a namespace of its own: ROAD CLEAN; prints its table row.
if [ -n "${OVERLOAD_ROAD:-}" ]; then
  road=$OVERLOAD_ROAD
  clean=$3
  ip link set lo up
  ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
  tmp=$(mktemp -d)
  rate=$((clean * factor))
  procs=$(((rate + 1999) / 2000))
  [ "$road" = register ] && procs=$(((rate + 999) / 1000))
  [ "$procs" -gt 8 ] && procs=8
  extra=()
  case $road in
  refusal)
    deravud=$build/deravud
    server_log_level=2
    . "$src/tests/e2e/lib/pbx.sh"
    first_start >/dev/null
    start || { echo "the server did not start"; exit 1; }
    ;;
  register)
    trap 'kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
    accounts=$((rate * seconds + 2000))
    cat >"$tmp/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
    "$build/regprobe" --dir "$tmp" --extensions "100000:$accounts:secret" \
      --no-status >"$tmp/probe.out" 2>&1 &
    server=$!
    extra=(100000 secret)
    ;;
  options)
    trap 'kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
    cat >"$tmp/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_tls_port>0</ip_sip_tls_port><sip_rate>100000</sip_rate><tcpcon_sip>100000</tcpcon_sip></pbx-config>
XML
    "$build/sipprobe" serve --dir "$tmp" --no-ipv6 >"$tmp/server.log" 2>&1 &
    server=$!
    ;;
  esac
  for i in $(seq 1200); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done
  ss -H -uln | grep -q ":5060 " || { echo "$road: the server did not listen"; exit 1; }
  sleep 1
  line=$(timeout $((seconds + 120)) python3 "$here/overload_load.py" "$road" \
    127.0.0.1 5060 "$rate" "$seconds" "$procs" "${extra[@]}")
  read -r offered good codes recovery <<<"$line"
  share=$(awk -v g="${good:-0}" -v c="$clean" 'BEGIN { printf "%.0f%%", 100 * g / c }')
  printf "%-9s %7s %8s %8s %6s %9s  %s\n" "$road" "$clean" "${offered:-?}" \
    "${good:-?}" "$share" "${recovery:-?}" "${codes:-?}"
  [ "$road" = refusal ] && stop
  exit 0
fi

printf "%-9s %7s %8s %8s %6s %9s  %s\n" road clean offered goodput share recover_s \
  "answers by code"
for road in $roads; do
  eval "clean=\$clean_$road"
  OVERLOAD_ROAD=$road timeout $((seconds + 240)) unshare -n -- \
    bash "$0" "$build" "$seconds" "$clean"
  sleep 2
done

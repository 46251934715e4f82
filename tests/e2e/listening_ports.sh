#!/usr/bin/env bash
# The listening ports of the main loop: the web ports of the command line and
# the SNMP and TFTP ports of the settings listen on both address families; a
# busy port ends the start with exit code 1 and a line naming it, unless
# --no-check-ports; affinity_mask binds the threads.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
holder=
trap 'stop_server; [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$dir"' EXIT

listening() {  # listening tcp|udp PORT ADDRESS
  local flag=-lnt
  [ "$1" = udp ] && flag=-lnu
  ss -H "$flag" "sport = :$2" | awk '{print $4}' | grep -qx -- "$3:$2"
}

w=$dir/ports
mkdir "$w"
printf '<pbx-config><ip_snmp_port>16161</ip_snmp_port><ip_tftp_port>16969</ip_tftp_port><affinity_mask>1</affinity_mask></pbx-config>' >"$w/pbx.xml"
start_server "$w" --http-port 18080 --https-port 18443
for _ in $(seq 1200); do listening udp 16969 '\[::\]' && break; sleep 0.05; done
for p in 18080 18443; do
  listening tcp $p 0.0.0.0 || fail "tcp $p on IPv4: $(ss -lnt)"
  listening tcp $p '\[::\]' || fail "tcp $p on IPv6: $(ss -lnt)"
done
for p in 16161 16969; do
  listening udp $p 0.0.0.0 || fail "udp $p on IPv4: $(ss -lnu)"
  listening udp $p '\[::\]' || fail "udp $p on IPv6: $(ss -lnu)"
done
# The default web ports are not open when the command line names others.
listening tcp 80 0.0.0.0 && fail "port 80 open"
mask=$(taskset -p "$server_pid" | awk '{print $NF}')
[ "$mask" = 1 ] || fail "affinity mask $mask"
# The threads are bound too, not only the main thread.
for task in /proc/"$server_pid"/task/*; do
  [ "$(taskset -p "${task##*/}" | awk '{print $NF}')" = 1 ] || fail "thread ${task##*/} not bound"
done
stop_server

# A busy HTTP port: exit code 1 and a line naming the port.
python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 18090)); s.listen(1); time.sleep(60)' &
holder=$!
for _ in $(seq 1200); do listening tcp 18090 0.0.0.0 && break; sleep 0.05; done
w=$dir/busy
mkdir "$w"
set +e
timeout 10 "$deravud" --no-daemon --dir "$w" --http-port 18090 --https-port 0 >/dev/null 2>"$w/stderr.txt"
rc=$?
set -e
[ "$rc" = 1 ] || fail "busy port exit code $rc"
grep -q 'Cannot open the HTTP port 18090' "$w/stderr.txt" || fail "no line naming the port: $(cat "$w/stderr.txt")"
# The same with --no-check-ports keeps running (and still serves IPv6).
start_server "$w" --http-port 18090 --https-port 0 --no-check-ports
sleep 0.5
alive "$server_pid" || fail "ended despite --no-check-ports"
listening tcp 18090 '\[::\]' || fail "IPv6 web port missing"
stop_server
echo "listening_ports: 1 passed, 0 failed"

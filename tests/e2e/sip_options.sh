#!/usr/bin/env bash
# The server answers SIP OPTIONS over UDP and TCP on its default port (SIPp
# as the client), and with --ipv6 false opens no IPv6 SIP socket.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
scenario=$(cd "$(dirname "$0")/../fixtures/sipp" && pwd)/options.xml
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

w=$dir/sip
mkdir "$w"
start_server "$w"
for transport in u1 t1; do
  (cd "$dir" && timeout 20 sipp 127.0.0.1:5060 -sf "$scenario" -t "$transport" \
    -m 5 -r 10 -timeout 10 -timeout_error -nostdin >/dev/null 2>"$dir/sipp-$transport.txt") \
    || fail "SIPp over $transport: $(tail -5 "$dir/sipp-$transport.txt")"
done
ss -H -lnu 'sport = :5060' | grep -q '\[::\]' || fail "no IPv6 SIP UDP socket"
stop_server

start_server "$w" --ipv6 false
ss -H -lnu 'sport = :5060' | grep -q '0.0.0.0' || fail "no IPv4 SIP UDP socket"
ss -H -lnut 'sport = :5060' | grep -q '\[' && fail "IPv6 SIP socket with --ipv6 false"
stop_server

# A busy SIP UDP port ends the start with exit code 1 and a line naming it.
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 5060))
open(sys.argv[1], "w").close()
time.sleep(30)' "$dir/holder-ready" &
holder=$!
# Wait until the holder has the port (a loaded machine can take seconds).
for _ in $(seq 100); do
  [ -e "$dir/holder-ready" ] && break
  sleep 0.1
done
[ -e "$dir/holder-ready" ] || fail "port holder did not bind"
set +e
timeout 10 "$deravud" --no-daemon --dir "$w" >/dev/null 2>"$w/busy.txt"
rc=$?
set -e
[ "$rc" = 1 ] || fail "busy SIP port exit code $rc"
grep -q 'Cannot open the SIP UDP port 5060' "$w/busy.txt" || fail "no line naming the port: $(cat "$w/busy.txt")"
start_server "$w" --no-check-ports
alive "$server_pid" || fail "ended despite --no-check-ports"
stop_server
kill "$holder"
echo "sip_options: 1 passed, 0 failed"

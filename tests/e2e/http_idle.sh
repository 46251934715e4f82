#!/usr/bin/env bash
# HTTP connection threads: a client that sends nothing is closed after 30 s
# of silence; one that closes at once is noticed.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

w=$dir/idle
mkdir "$w"
start_server "$w" --http-port 18080 --https-port 0 --log 9
elapsed=$(timeout 40 python3 -c '
import socket, time
s = socket.create_connection(("127.0.0.1", 18080))
start = time.monotonic()
s.settimeout(35)
data = s.recv(100)
print("%.2f %d" % (time.monotonic() - start, len(data)))')
read -r seconds bytes <<<"$elapsed"
[ "$bytes" = 0 ] || fail "received $bytes bytes"
python3 -c "import sys; sys.exit(0 if 29.0 <= $seconds <= 31.0 else 1)" \
  || fail "closed after $seconds s"
python3 -c '
import socket
socket.create_connection(("127.0.0.1", 18080)).close()'
wait_for_text "$w/stderr.txt" 5 'Remote site closed the connection' \
  || fail "no line for the closed connection"
alive "$server_pid" || fail "server ended"
echo "http_idle: 1 passed, 0 failed"

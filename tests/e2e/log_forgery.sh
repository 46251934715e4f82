#!/usr/bin/env bash
# Text from the network cannot forge or flood the log: a datagram that
# carries a line like the server's own ("[0] ... Starting up version
# 9.9.9") is dropped and logged escaped on one line, never as a line that
# starts like a log entry; 400 datagrams of 65 KB from one source add a
# bounded number of short lines, and another source is still logged.
# Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

w=$dir/run
mkdir "$w"
# The drop lines are category 1 (on by default), level 5.
start_server "$w" --http-port 0 --https-port 0 --log 9
grep -q "Starting up version" "$w/stderr.txt" || fail "no start line"

python3 - <<'PY'
import socket, time
def sender(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 0))
    return s
s = sender("127.0.0.1")
stamp = time.strftime("%Y%m%d%H%M%S")
forged = (b"garbage\r\n[0] " + stamp.encode() + b": Starting up version 9.9.9\r\n"
          b"\x1b[2J\xff\r\n")
s.sendto(forged, ("127.0.0.1", 5060))
big = b"x" * 65000
for i in range(400):
    s.sendto(b"%d\r\n" % i + big, ("127.0.0.1", 5060))
    if i % 50 == 0:
        time.sleep(0.01)
other = sender("127.0.0.2")
other.sendto(b"another\r\nsource", ("127.0.0.1", 5060))
time.sleep(1)
PY
log=$w/stderr.txt
grep -q "Dropping unreadable SIP message from 127.0.0.2" "$log" || fail "the other source was not logged: $(tail -5 "$log")"
grep -qF 'garbage\r\n[0] ' "$log" || fail "the forged datagram is not on the log escaped"
if grep -a "Starting up version 9.9.9" "$log" | grep -q "^\["; then
  fail "a forged line starts like an entry: $(grep -a -n 'version 9.9.9' "$log")"
fi
grep -qa $'\x1b' "$log" && fail "a raw escape byte reached the log"
lines=$(grep -c "^\[.*Dropping .* from 127.0.0.1:" "$log" || true)
[ "$lines" -le 11 ] || fail "$lines drop lines from one source"
size=$(stat -c %s "$log")
[ "$size" -lt 100000 ] || fail "the log grew to $size bytes"
echo "ok   forged line escaped, $lines drop lines from the flooding source, log $size bytes"

#!/usr/bin/env bash
# HTTP connection deadlines: a client that sends nothing is closed 5 s after
# the accept; one that sent a request and then stays silent is closed after
# 30 s; a head trickled a byte at a time gets 408 5 s after its first byte
# while another client is served; one that closes at once is noticed.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
# Servers started here must not keep descriptors of the caller (a lock).
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

w=$dir/idle
mkdir -p "$w/html/sub"
echo ok >"$w/html/sub/a.txt"
start_server "$w" --http-port 18080 --https-port 0 --log 9
out=$(timeout 60 python3 - <<'PY'
import socket, threading, time
def silent():
    s = socket.create_connection(("127.0.0.1", 18080))
    start = time.monotonic()
    s.settimeout(35)
    data = s.recv(100)
    return "%.2f %d" % (time.monotonic() - start, len(data))
def after_request():
    s = socket.create_connection(("127.0.0.1", 18080))
    s.sendall(b"GET /sub/a.txt HTTP/1.1\r\n\r\n")
    s.settimeout(40)
    got = b""
    while b"ok\n" not in got:
        got += s.recv(1000)
    start = time.monotonic()
    data = s.recv(100)
    return "%.2f %d" % (time.monotonic() - start, len(data))
def slowloris():
    s = socket.create_connection(("127.0.0.1", 18080))
    start = time.monotonic()
    s.settimeout(1)
    got = b""
    for c in b"GET /sub/a.txt HTTP/1.1\r\nX: aaaaaaaa":
        try:
            s.send(bytes([c]))
        except OSError:
            break
        try:
            chunk = s.recv(1000)
            if not chunk:
                break
            got += chunk
        except socket.timeout:
            pass
        if time.monotonic() - start > 15:
            break
    return "%.2f %s" % (time.monotonic() - start, got.split(b"\r\n")[0].decode() or "-")
results = {}
def run(name, f):
    results[name] = f()
threads = [threading.Thread(target=run, args=(n, f)) for n, f in
           (("silent", silent), ("after", after_request), ("slow", slowloris))]
for t in threads:
    t.start()
time.sleep(2)
# Another client is served while the slow one trickles.
c = socket.create_connection(("127.0.0.1", 18080))
c.sendall(b"GET /sub/a.txt HTTP/1.0\r\n\r\n")
c.settimeout(5)
print("other", c.recv(100).split(b"\r\n")[0].decode())
for t in threads:
    t.join()
for n in ("silent", "after", "slow"):
    print(n, results[n])
PY
)
echo "$out"
check() {  # check NAME LOW HIGH EXTRA
  local line
  line=$(grep "^$1 " <<<"$out") || fail "no result for $1"
  read -r _ seconds extra <<<"$line"
  python3 -c "import sys; sys.exit(0 if $2 <= $seconds <= $3 else 1)" \
    || fail "$1 closed after $seconds s"
  [ "$extra" = "$4" ] || fail "$1: $extra"
}
grep -q "^other HTTP/1.0 200 Ok" <<<"$out" || fail "the other client was not served"
check silent 4.5 6.5 0
check after 29.0 31.5 0
check slow 4.5 6.5 "HTTP/1.1 408 Request Timeout"
python3 -c '
import socket
socket.create_connection(("127.0.0.1", 18080)).close()'
wait_for_text "$w/stderr.txt" 5 'Remote site closed the connection' \
  || fail "no line for the closed connection"
alive "$server_pid" || fail "server ended"
echo "http_idle: 4 passed, 0 failed"

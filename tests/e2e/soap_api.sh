#!/usr/bin/env bash
# The SOAP API against the running server: the Python client's case table
# (envelopes, configuration access, refused declarations and nesting), the
# trust of the connection's own address (127.0.0.2, ::1 and forwarding
# headers are not SOAP), and the size limits of the web server (an announced
# 100 MB body gets 413 before it is read, a chunked one 501).
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

w=$dir/soap
mkdir -p "$w"
start_server "$w" --http-port 18080 --https-port 0 --log 9
port=18080
url=http://127.0.0.1:$port/
body='<Envelope><Body><DBIndex><Table>hoots</Table></DBIndex></Body></Envelope>'

python3 "$(dirname "$0")/soap_cases.py" $port || fail "case table"

# Not the trusted address: page handling, the untrusted line.
out=$(curl -s --interface 127.0.0.2 -H 'Content-Type: text/xml' \
  --data-binary "$body" "$url" || true)
case $out in *DBIndexResponse*) fail "127.0.0.2 served as SOAP" ;; esac
grep -q "SOAP: Request from untrusted IP address" "$w/stderr.txt" \
  || fail "no untrusted line"
grep -q "X-Forwarded-For" "$w/stderr.txt" || fail "header not named"
if curl -s -g -o /dev/null "http://[::1]:$port/" 2>/dev/null; then
  out=$(curl -s -g -H 'Content-Type: text/xml' --data-binary "$body" \
    "http://[::1]:$port/" || true)
  case $out in *DBIndexResponse*) fail "::1 served as SOAP" ;; esac
fi

# An announced 100 MB body: 413 at once, memory unchanged.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status"; }
before=$(rss)
code=$(head -c 100M /dev/zero | curl -s -o /dev/null -w '%{http_code}' \
  -H 'Content-Type: text/xml' --data-binary @- "$url" || true)
[ "$code" = 413 ] || fail "100 MB announced: $code"
code=$(head -c 100M /dev/zero | curl -s -o /dev/null -w '%{http_code}' \
  -H 'Content-Type: text/xml' -H 'Transfer-Encoding: chunked' \
  --data-binary @- "$url" || true)
[ "$code" = 501 ] || fail "100 MB chunked: $code"
after=$(rss)
[ $((after - before)) -lt 20000 ] || fail "memory grew from $before to $after kB"
alive "$server_pid" || fail "server gone"
echo "PASS soap_api"

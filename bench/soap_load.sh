#!/usr/bin/env bash
# SOAP requests per second from a Python client with 4 keep-alive
# connections (bench/soap_load.py), beside the same client fetching static
# files of 256 and 512 bytes from the same server (with a session): DBGet of one column, DBSearch over 10,000
# users rows with one condition, CreateExtension + DeleteExtension pairs.
# The server runs in a network namespace of its own with a scratch folder;
# three runs. Usage: bench/soap_load.sh build/deravud [SECONDS]
set -euo pipefail
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DERAVUD_NETNS:-}" ]; then
  exec unshare -n -- env DERAVUD_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
dir=$(mktemp -d)
src=$(cd "$here/.." && pwd)
bash "$src/scripts/first-extensions.sh" "$dir" >/dev/null
sed -i "s|</pbx-config>|<http_rate>0</http_rate></pbx-config>|" "$dir/pbx.xml"
mkdir -p "$dir/html"
head -c 256 /dev/zero | tr '\0' a >"$dir/html/s256.css"
head -c 512 /dev/zero | tr '\0' a >"$dir/html/s512.css"
"$deravud" --no-daemon --dir "$dir" --http-port 18085 --https-port 0 --log 1 \
  2>"$dir/stderr.txt" >/dev/null &
pbx=$!
trap 'kill -TERM $pbx 2>/dev/null; wait $pbx 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 600); do curl -s -o /dev/null http://127.0.0.1:18085/ && break; sleep 0.1; done
# The administrator's session for the static files.
pw=$(awk '$1 == "admin" { print $2 }' "$dir/extensions.txt")
jar=$dir/jar
curl -s -c "$jar" -b "$jar" -o /dev/null http://127.0.0.1:18085/
curl -s -c "$jar" -b "$jar" -o /dev/null \
  --data "login_account=admin&login_password=$pw&login_type=auto&login=1" \
  http://127.0.0.1:18085/login.htm
cookie=$(awk '$6 == "session" { print $7 }' "$jar")
[ -n "$cookie" ] || { echo "no session"; exit 1; }
# 10,000 users rows, param1 "load0" to "load9", in envelopes of 1,000 DBSet.
python3 - <<'PY'
import http.client
conn = http.client.HTTPConnection("127.0.0.1", 18085, timeout=120)
for block in range(10):
    body = "".join("<DBSet><Table>users</Table><Column><Name>param1</Name><Value>load%d"
                   "</Value></Column></DBSet>" % (n % 10) for n in range(1000))
    conn.request("POST", "/", body="<Envelope><Body>%s</Body></Envelope>" % body,
                 headers={"Content-Type": "text/xml"})
    r = conn.getresponse()
    r.read()
    assert r.status == 200, r.status
PY
for run in 1 2 3; do
  echo "--- run $run"
  python3 "$here/soap_load.py" 18085 "$cookie" "$seconds" 4
done

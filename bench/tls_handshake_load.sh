#!/usr/bin/env bash
# TLS handshakes per second against the server on 5061 from N parallel
# clients (the tlsprobe tool: the system's own client session), and against
# gnutls-serv with the same key and suite, in one run, with their ratio;
# then the round trip of an OPTIONS over TLS against TCP (sipsak, repeated).
# In a network namespace of its own.
# Args: build dir, handshakes (default 2000), parallel clients (default 8),
# OPTIONS repetitions (default 200).
set -u
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
count=${2:-2000}
parallel=${3:-8}
repeat=${4:-200}
if [ -z "${IN_TLS_LOAD_NS:-}" ]; then
  IN_TLS_LOAD_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/tls.sh"
deravud=$build/deravud
run=$tmp/run
bash "$src/scripts/first-extensions.sh" "$run"
put_server_pem "$run"
# Many handshakes from one address: the accept pace and the slots raised.
cat >"$run/pbx.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<pbx-config><sip_rate>100000</sip_rate><tcpcon_sip>100000</tcpcon_sip></pbx-config>
XML
start_server "$run" --log 5 --http-port 0 --https-port 0
mkdir -p "$tmp/certs"
sed -n '/BEGIN CERTIFICATE/,/END CERTIFICATE/p' "$run/server.pem" >"$tmp/certs/pbx.cer"
sed -n '/BEGIN CERTIFICATE/,/END CERTIFICATE/p' "$run/server.pem" >"$tmp/c.pem"
sed -n '/BEGIN RSA/,/END RSA/p' "$run/server.pem" >"$tmp/k.pem"
ours=$("$build/tlsprobe" --roots "$tmp/certs" --handshakes "$count" --parallel "$parallel" 127.0.0.1 5061)
echo "deravud 5061:  $ours"
gnutls-serv --echo -a -p 7061 --x509certfile "$tmp/c.pem" --x509keyfile "$tmp/k.pem" \
  --priority "$tls_3des" >/dev/null 2>&1 &
sleep 1
theirs=$("$build/tlsprobe" --roots "$tmp/certs" --handshakes "$count" --parallel "$parallel" 127.0.0.1 7061)
echo "gnutls-serv:   $theirs"
python3 - "$ours" "$theirs" <<'PY'
import sys
rate = lambda s: float(s.split()[5])
print("ratio deravud/gnutls-serv: %.2f" % (rate(sys.argv[1]) / rate(sys.argv[2])))
PY
tls_default_priority "$tls_3des"
for transport in tcp tls; do
  port=5060
  [ $transport = tls ] && port=5061
  start=$(date +%s.%N)
  for ((i = 0; i < repeat; i++)); do
    sipsak -E $transport --tls-ignore-cert-failure -s sip:201@127.0.0.1:$port >/dev/null 2>&1
  done
  end=$(date +%s.%N)
  python3 -c "print('OPTIONS over $transport (sipsak, new connection each): %.2f ms' % (($end - $start) * 1000 / $repeat))"
done
stop_server

#!/usr/bin/env bash
# The SIP UDP port of sipprobe serve answers a real SIP client: SIPp sends
# 20 OPTIONS and expects 200 for each. Runs in a network namespace of its own.
set -euo pipefail
build=$2
probe=$build/sipprobe
if [ "$(id -u)" != 0 ]; then echo "SKIP: needs root for a network namespace"; exit 0; fi
command -v sipp >/dev/null || { echo "SKIP: sipp missing"; exit 0; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/options.xml" <<'XML'
<?xml version="1.0" encoding="ISO-8859-1"?>
<scenario name="options">
  <send retrans="500"><![CDATA[
OPTIONS sip:[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch];rport
Max-Forwards: 70
From: <sip:probe@[local_ip]>;tag=[call_number]
To: <sip:[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 OPTIONS
Content-Length: 0

]]></send>
  <recv response="200"/>
</scenario>
XML
mkdir "$dir/run"
printf '<?xml version="1.0"?>\r\n<pbx-config><ip_sip_udp_port>5090</ip_sip_udp_port></pbx-config>' >"$dir/run/pbx.xml"
timeout 60 unshare -n -m -- bash -c '
set -euo pipefail
ip link set lo up
fail() { echo "FAIL: $*"; cat "'"$dir"'/serve.log" >&2 || true; exit 1; }
"'"$probe"'" serve --dir "'"$dir"'/run" --seconds 30 >"'"$dir"'/serve.out" 2>"'"$dir"'/serve.log" &
for i in $(seq 600); do ss -H -uln | grep -q ":5090 " && break; sleep 0.1; done
ss -H -uln | grep -q "0.0.0.0:5090 " || fail "no UDP port 5090"
cd "'"$dir"'"
timeout 20 sipp -sf options.xml -t u1 -m 20 -r 50 -i 127.0.0.1 -p 6090 127.0.0.1:5090 \
  -nostdin -trace_err -timeout 15s >sipp.out 2>&1 || fail "sipp over UDP: $(tail -5 sipp.out)"
kill %1 || true
'
echo "ok"

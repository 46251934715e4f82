#!/usr/bin/env bash
# End-to-end checks of the SIP receive path, dispatch and SIP over TCP:
# "sipprobe serve" in a network namespace of its own, SIPp and python peers.
# Skipped without SIPp, without unshare rights or when the probe cannot serve.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/sipprobe
scen=$src/tests/e2e/sipp
if [ "${SIP_TRANSPORT_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  "$probe" 2>&1 | grep -q serve || { echo "sipprobe cannot serve: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  SIP_TRANSPORT_INNER=1 exec timeout 240 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    tail -20 "$tmp/out"
    fail=1
  fi
}

# serve NAME PORT SIP_RATE: a server on UDP and TCP PORT (no TLS, no IPv6).
serve() {
  mkdir -p "$tmp/$1"
  cat >"$tmp/$1/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>$2</ip_sip_udp_port><ip_sip_tcp_port>$2</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><sip_rate>$3</sip_rate></pbx-config>
XML
  "$probe" serve --dir "$tmp/$1" --no-ipv6 >"$tmp/$1.log" 2>&1 &
  pids="$pids $!"
  python3 "$src/tests/e2e/sip_peer.py" wait-udp 127.0.0.1 "$2"
}

serve fast 5060 1000 || { echo "FAIL server did not answer"; exit 1; }
run_sipp() {  # run_sipp TRANSPORT CALLS
  sipp -sf "$scen/options.xml" -t "$1" -m "$2" -r 200 -l 100 -max_socket 200 \
    -timeout 30 -timeout_error -nostdin -trace_err -error_file "$tmp/sipp_err.log" \
    127.0.0.1:5060 </dev/null
}
check "SIPp 100 OPTIONS over UDP, each 200 with a To tag and the Via echoed" run_sipp u1 100
check "Via with another host gets received and rport" \
  python3 "$src/tests/e2e/sip_peer.py" rport 127.0.0.1 5060
check "the same OPTIONS twice is answered twice with the same response" \
  python3 "$src/tests/e2e/sip_peer.py" repeat 127.0.0.1 5060
check "SIPp 100 OPTIONS on one TCP connection" run_sipp t1 100
check "SIPp 100 OPTIONS on 100 TCP connections" run_sipp tn 100
check "the connections leave once SIPp closes them" \
  python3 "$src/tests/e2e/sip_peer.py" no-connections 5060
check "stream framing: two in one write, one in three parts, CR LF first" \
  python3 "$src/tests/e2e/sip_peer.py" framing 127.0.0.1 5060

serve paced 5070 2 || { echo "FAIL paced server did not answer"; exit 1; }
check "sip_rate 2: ten clients answered about two a second, the last after 4 s" \
  python3 "$src/tests/e2e/sip_peer.py" paced 127.0.0.1 5070
exit $fail

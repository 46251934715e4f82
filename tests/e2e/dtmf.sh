#!/usr/bin/env bash
# Keys pressed as tones, checked on the wire: SIPp A calls "sipprobe serve
# --app bridge: --dtmf", which places leg B to SIPp B; A plays a capture of
# the keys 0-9, * and # as tones (100 ms on, 100 ms off, -10 dBFS per tone)
# in PCMU or PCMA without telephone-event. The application must see each
# key once, in order, as DialogDTMF. Each scenario runs in a network
# namespace of its own. Args: path of deravud (unused), build dir. Skipped
# without SIPp or unshare rights. DTMF_ONLY picks scenarios.
set -u
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/sipprobe
captures=/usr/share/sip-tester
command -v sipp >/dev/null || { echo "SKIP: no sipp"; exit 0; }
[ -f "$captures/g711a.pcap" ] || { echo "SKIP: no sip-tester captures"; exit 0; }
all="inband_pcmu inband_pcma"
if [ -z "${IN_DTMF_NS:-}" ]; then
  unshare -n true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  fail=0
  for scenario in ${DTMF_ONLY:-$all}; do
    IN_DTMF_NS=1 timeout 60 unshare -n -- bash "$0" "$1" "$2" "$scenario" || fail=1
  done
  exit $fail
fi
scenario=$3
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
ip link set lo up
cd "$tmp"

fail() {
  echo "FAIL $scenario: $*"
  echo "--- probe"; tail -n 40 "$tmp/probe.out"
  for side in a b; do
    echo "--- sipp $side"; tail -n 30 "$tmp/$side.err" 2>/dev/null
  done
  exit 1
}

# The keys as G.711 octets: law is ulaw or alaw.
make_keys() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import math, sys
out, law = sys.argv[1], sys.argv[2]
keys = "1234567890*#"
rows = {"1": 697, "2": 697, "3": 697, "4": 770, "5": 770, "6": 770,
        "7": 852, "8": 852, "9": 852, "*": 941, "0": 941, "#": 941}
cols = {"1": 1209, "4": 1209, "7": 1209, "*": 1209, "2": 1336, "5": 1336,
        "8": 1336, "0": 1336, "3": 1477, "6": 1477, "9": 1477, "#": 1477}
amp = 32767 * 10 ** (-10 / 20)
def ulaw(s):
    sign = 0x80 if s < 0 else 0
    s = min(abs(s), 32635) + 0x84
    exp = max(0, s.bit_length() - 8)
    return ~(sign | (exp << 4) | ((s >> (exp + 3)) & 0x0F)) & 0xFF
def alaw(s):
    sign = 0x80 if s >= 0 else 0
    s = min(abs(s), 32767) >> 3
    if s < 32:
        v = s >> 1
    else:
        exp = s.bit_length() - 5
        v = (exp << 4) | ((s >> exp) & 0x0F)
    return (v | sign) ^ 0x55
code = ulaw if law == "ulaw" else alaw
samples = [0] * 1600
n = 0
for k in keys:
    for i in range(800):
        t = (n + i) / 8000
        samples.append(int(amp * (math.sin(2 * math.pi * rows[k] * t) +
                                  math.sin(2 * math.pi * cols[k] * t))))
    n += 800
    samples += [0] * 800
samples += [0] * 1600
open(out, "wb").write(bytes(code(s) for s in samples))
PY
}

serve() {
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
  (exec "$probe" serve --dir "$tmp/pbx" --no-ipv6 --app bridge:sip:bob@127.0.0.1:5072 --dtmf \
    >"$tmp/probe.out" 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :5060")" ] && break
    sleep 0.1
  done
}

case $scenario in
inband_pcmu) law=ulaw pt=0 ;;
inband_pcma) law=alaw pt=8 ;;
*) fail "unknown scenario" ;;
esac
make_keys keys.g711 $law || fail "no key file"
/usr/bin/python3 "$here/rtp/payload_pcap.py" a.pcap $pt 160 160 keys.g711 || fail "no capture"
ln -s "$captures/g711a.pcap" b.pcap
serve
(exec sipp -sf "$here/rtp/uas_play.xml" -i 127.0.0.1 -p 5072 -mp 6100 -m 1 -nostdin \
  -key codecs "8" -key extra "a=sendrecv" -timeout 30 -timeout_error -trace_err \
  -error_file "$tmp/b.err" >"$tmp/b.out" 2>&1) &
callee_pid=$!
pids+=($callee_pid)
for _ in $(seq 100); do
  [ -n "$(ss -H -lnu "sport = :5072")" ] && break
  sleep 0.1
done
timeout 40 sipp -sf "$here/rtp/uac_play.xml" 127.0.0.1:5060 -i 127.0.0.1 \
  -p 5061 -mp 6000 -m 1 -nostdin -key codecs "$pt" -key extra "a=sendrecv" \
  -timeout 30 -timeout_error -trace_err -error_file "$tmp/a.err" -d 4000 \
  >"$tmp/a.out" 2>&1 || fail "SIPp caller failed"
wait "$callee_pid" || fail "SIPp callee failed"
got=$(sed -n 's/^bus DialogDTMF .*>\([0-9*#]\)<.*/\1/p' "$tmp/probe.out" | tr -d '\n')
[ "$got" = "1234567890*#" ] || fail "DialogDTMF keys '$got', wanted 1234567890*#"
echo "ok $scenario"

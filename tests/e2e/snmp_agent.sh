#!/usr/bin/env bash
# The SNMP agent against the real snmpget, snmpgetnext and snmpset: the
# sixteen INTEGER scalars, the SIP counters against what SIPp sends, the
# community and trusted-address checks,
# noSuchName with its index, other versions and malformed datagrams
# unanswered, the agent alive after them.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

arc=1.3.6.1.4.1.32473.1
oids=()
for n in $(seq 16); do oids+=("$arc.$n.0"); done
target=127.0.0.1:16161
q=(-On -t 1 -r 0)

run() {  # run TRUSTED_IP
  w=$dir/run$1
  mkdir -p "$w"
  printf '<pbx-config><ip_snmp_port>16161</ip_snmp_port><snmp_trusted_ip>%s</snmp_trusted_ip><log_level>9</log_level></pbx-config>' "$2" >"$w/pbx.xml"
  start_server "$w" --http-port 0 --https-port 0 --log 9
  for _ in $(seq 1200); do ss -Hlnu "sport = :16161" | grep -q . && break; sleep 0.05; done
}

# Empty trusted list: any source, the community still applies.
run 1 ""
out=$(snmpget -v1 -c vortal "${q[@]}" "$target" "${oids[@]}")
[ "$(grep -c 'INTEGER: ' <<<"$out")" = 16 ] || fail "not 16 INTEGER lines: $out"
for n in $(seq 16); do
  grep -q "^\.$arc\.$n\.0 = INTEGER: [0-9]\+$" <<<"$out" || fail "scalar $n: $out"
done
# Uptime (16) counts seconds from the start.
up1=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.16.0")
sleep 1.2
up2=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.16.0")
[ "$up2" -gt "$up1" ] || fail "uptime $up1 then $up2"

# The SIP receive counter (8) grows by exactly the messages SIPp sends.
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
rx1=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.8.0")
tx1=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.7.0")
(cd "$dir" && timeout 20 sipp -sf options.xml -t u1 -m 25 -r 50 -i 127.0.0.1 -p 6090 \
  127.0.0.1:5060 -nostdin -timeout 15s >sipp.out 2>&1) || fail "sipp: $(tail -5 "$dir/sipp.out")"
rx2=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.8.0")
tx2=$(snmpget -v1 -c vortal -Oqv "${q[@]}" "$target" "$arc.7.0")
[ $((rx2 - rx1)) = 25 ] || fail "sip_receive grew from $rx1 to $rx2"
[ $((tx2 - tx1)) = 25 ] || fail "sip_transmit grew from $tx1 to $tx2"

set +e
out=$(snmpget -v1 -c wrong "${q[@]}" "$target" "$arc.1.0" 2>&1)
grep -q "Timeout: No Response from $target" <<<"$out" || fail "wrong community answered: $out"
out=$(snmpget -v1 -c vortalx "${q[@]}" "$target" "$arc.1.0" 2>&1)
grep -q "Timeout" <<<"$out" || fail "longer community answered: $out"
out=$(snmpget -v1 -c vorta "${q[@]}" "$target" "$arc.1.0" 2>&1)
grep -q "Timeout" <<<"$out" || fail "shorter community answered: $out"
out=$(snmpget -v2c -c vortal "${q[@]}" "$target" "$arc.1.0" 2>&1)
grep -q "Timeout" <<<"$out" || fail "v2c answered: $out"

# Unknown OIDs: noSuchName with the index of the first unknown variable.
for case in "$arc.17.0 2" "$arc.1.1 2" "$arc.0.0 2" "1.3.6.1.2.1.1.1.0 2" "$arc.1 2"; do
  set -- $case
  out=$(snmpget -v1 -c vortal "${q[@]}" "$target" "$arc.3.0" "$1" "$arc.4.0" 2>&1)
  grep -q "(noSuchName)" <<<"$out" || fail "$1: no noSuchName: $out"
  grep -q "Failed object: \.$(sed 's/\./\\./g' <<<"$1")\$" <<<"$out" || fail "$1: wrong index: $out"
done
out=$(snmpgetnext -v1 -c vortal "${q[@]}" "$target" "$arc.1.0" 2>&1)
grep -q "(noSuchName)" <<<"$out" || fail "getnext: $out"
out=$(snmpset -v1 -c vortal "${q[@]}" "$target" "$arc.1.0" i 5 2>&1)
grep -q "(noSuchName)" <<<"$out" || fail "set: $out"
set -e

# Malformed and random datagrams: no answer, the agent still serves.
python3 - <<'PY' || fail "a malformed datagram was answered"
import os, random, socket
def tlv(tag, body):
    n = len(body)
    if n < 128: return bytes([tag, n]) + body
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(b)]) + b + body
oid = bytes([0x06, 0x0b, 0x2b, 6, 1, 4, 1, 0x81, 0xfd, 0x59, 1, 1, 0])
vb = tlv(0x30, tlv(0x30, oid + b"\x05\x00"))
pdu = tlv(0xa0, b"\x02\x01\x07\x02\x01\x00\x02\x01\x00" + vb)
good = tlv(0x30, b"\x02\x01\x00" + tlv(0x04, b"vortal") + pdu)
cases = [b"", b"\x30", b"\x30\x00", b"\x30\x80" + good[2:], b"\x30\x84\xff\xff\xff\xff",
         b"\x30\x85\x00\x00\x00\x00\x10" + good[2:], good + b"\x00", good[:-1],
         good[:10], bytes([0x3f, 0x1f]) + good[2:],
         tlv(0x30, b"\x02\x05\x00\x00\x00\x00\x00" + tlv(0x04, b"vortal") + pdu),
         tlv(0x30, b"\x02\x01\x00" + tlv(0x04, b"vortal") + pdu[:-2] + b"\x05"),
         tlv(0x30, b"\x02\x01\x00" + tlv(0x04, b"vortal") + tlv(0xa2, pdu[2:])),
         tlv(0x30, b"\x02\x01\x00" + tlv(0x04, b"vortal") + tlv(0xa0, pdu[2:] + b"\x00\x00")),
         tlv(0x30, b"\x02\x01\x00" + tlv(0x04, b"vortal") +
             tlv(0xa0, b"\x02\x01\x07\x02\x01\x00\x02\x01\x00" +
                 tlv(0x30, tlv(0x30, b"\x06\x01\x81\x05\x00"))))]
rnd = random.Random(17)
for _ in range(300):
    b = bytearray(good)
    for _ in range(rnd.randint(1, 4)):
        b[rnd.randrange(len(b))] = rnd.randrange(256)
    cases.append(bytes(b))
cases += [os.urandom(rnd.randint(1, 200)) for _ in range(200)]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.3)
for c in cases[:15]:
    s.sendto(c, ("127.0.0.1", 16161))
    try:
        s.recv(65535)
        raise SystemExit("answered: %r" % c)
    except socket.timeout:
        pass
s.setblocking(False)
for c in cases[15:]:
    s.sendto(c, ("127.0.0.1", 16161))
# A mutation may still be a valid request (answered with its own id); the
# control request, id 7, gets its answer.
s.settimeout(2)
s.sendto(good, ("127.0.0.1", 16161))
while True:
    r = s.recv(65535)
    i = r.find(b"vortal\xa2")
    if i > 0 and r[i + 8:i + 11] == b"\x02\x01\x07": break
PY
snmpget -v1 -c vortal "${q[@]}" "$target" "$arc.9.0" | grep -q "INTEGER: 0" || fail "agent gone after the fuzz"
alive "$server_pid" || fail "server ended"
stop_server

# A trusted list without loopback silences it; "localhost" admits it.
run 2 "10.0.0.0/8"
set +e
out=$(snmpget -v1 -c vortal "${q[@]}" "$target" "$arc.1.0" 2>&1)
set -e
grep -q "Timeout" <<<"$out" || fail "untrusted source answered: $out"
stop_server
run 3 "10.0.0.0/8 localhost"
snmpget -v1 -c vortal "${q[@]}" "$target" "$arc.1.0" | grep -q "INTEGER:" || fail "localhost not admitted"
stop_server
echo "snmp_agent: 1 passed, 0 failed"

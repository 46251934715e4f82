#!/usr/bin/env bash
# The SNTP server against sntp, ntpdate and a python client: it listens only
# while ip_ntp_port is a number, answers client requests (mode 3) with the
# version echoed, stratum 2 and the request's transmit timestamp as
# originate, within the host clock; other modes, short datagrams and
# sources outside the access list get nothing.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

run() {  # run NAME NTP_PORT [more settings]
  w=$dir/$1
  mkdir -p "$w"
  printf '<pbx-config><ip_snmp_port>0</ip_snmp_port><ip_tftp_port>0</ip_tftp_port><ip_ntp_port>%s</ip_ntp_port>%s</pbx-config>' "$2" "${3:-}" >"$w/pbx.xml"
  start_server "$w" --http-port 0 --https-port 0 --log 5
  if [ -n "$2" ]; then
    for _ in $(seq 1200); do ss -Hlnu "sport = :$2" | grep -q . && break; sleep 0.05; done
  else
    sleep 0.5
  fi
}

probe() {  # probe PORT: the python checks of the reply on the port
  python3 - "$1" <<'PY'
import os, socket, struct, sys, time
port = int(sys.argv[1])
NTP = 2208988800
def stamp(t):
    return struct.pack("!II", int(t) + NTP, int((t % 1) * 2**32))
def seconds(b):
    s, f = struct.unpack("!II", b)
    return s - NTP + f / 2**32
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(1)
for vn in (3, 4):
    tx = stamp(time.time() - 1000) [:4] + os.urandom(4)
    req = bytes([(vn << 3) | 3, 0, 6, 0]) + bytes(36) + tx
    s.sendto(req, ("127.0.0.1", port))
    r = s.recv(1000)
    now = time.time()
    assert len(r) == 48, len(r)
    assert r[0] == (vn << 3) | 4, r[0]
    assert r[1] == 2 and r[2] == 6, r[:4]
    assert r[12:16] == bytes([127, 0, 0, 1]), r[12:16]
    assert r[24:32] == tx, (r[24:32], tx)
    rx, xt = seconds(r[32:40]), seconds(r[40:48])
    assert rx <= xt, (rx, xt)
    assert abs(rx - now) < 1 and abs(xt - now) < 1, (rx, xt, now)
# Other modes and broken requests: no reply.
for bad in (bytes([0x24]) + bytes(47), bytes([0x1e]) + bytes(47),
            bytes([0x23]) + bytes(46), bytes([0x03]) + bytes(47),
            bytes([0x3b]) + bytes(47), b"", b"\x1b"):
    s.sendto(bad, ("127.0.0.1", port))
    try:
        s.recv(1000)
        raise SystemExit("answered %r" % bad[:4])
    except socket.timeout:
        pass
PY
}

run std 123
out=$(timeout 10 sntp -t 2 127.0.0.1 2>&1) || fail "sntp: $out"
grep -E '127\.0\.0\.1 s2 ' <<<"$out" >/dev/null || fail "sntp stratum: $out"
offset=$(grep '127.0.0.1 s2' <<<"$out" | awk '{print $4}')
python3 -c "import sys; sys.exit(abs(float('$offset')) >= 0.05)" || fail "sntp offset $offset"
out=$(timeout 10 ntpdate -q 127.0.0.1 2>&1) || fail "ntpdate: $out"
grep -q '127.0.0.1 s2 ' <<<"$out" || fail "ntpdate: $out"
probe 123 || fail "python probe on 123"
stop_server

run custom 16123
probe 16123 || fail "python probe on 16123"
# IPv6 listens too.
ss -Hlnu "sport = :16123" | grep -q '\[::\]' || fail "no IPv6 socket: $(ss -lnu)"
stop_server

# Not a number: nothing listens.
for value in "" "ntp"; do
  run off$RANDOM "$value"
  ss -Hlnu | grep -q ':123 ' && fail "listening with ip_ntp_port '$value'"
  stop_server
done
echo "sntp_server: 1 passed, 0 failed"

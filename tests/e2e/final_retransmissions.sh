#!/usr/bin/env bash
# An error final to an INVITE over UDP is sent again until its ACK: an
# INVITE never ACKed sees its 401 at least three times within 4 s, spaced
# as timer G doubles (0.5, 1, 2 s); once ACKed the 401 stops; over TCP the
# 401 comes once. In a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start

finals() {
  /usr/bin/python3 - "$src/tests/e2e/lib" <<'PY'
import socket, sys, time
sys.path.insert(0, sys.argv[1])
import sipclient

def collect(c, call_id, seconds):
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        a = c.receive(timeout=end - time.monotonic(), call_id=call_id)
        if a is not None:
            got.append(a)
    return got

# Never ACKed.
c = sipclient.client()
sent = c.request("INVITE", "sip:202@localhost", "201", to_user="202")
begin = time.monotonic()
got = [a for a in collect(c, sent["call_id"], 4.0) if a.code == 401]
times = [round(a.arrival - begin, 2) for a in got]
assert len(got) >= 3, times
gaps = [b - a for a, b in zip(times, times[1:])]
# Timer G doubles; a loaded machine may run a re-send late.
assert 0.3 <= gaps[0] <= 1.0 and 0.7 <= gaps[1] <= 1.8 and gaps[1] > gaps[0], times
assert len({a.header("WWW-Authenticate") for a in got}) == 1, "one nonce"
print("unacknowledged 401 at", times)

# ACKed after the second one: nothing more.
c = sipclient.client()
sent = c.request("INVITE", "sip:202@localhost", "201", to_user="202")
first = c.receive(call_id=sent["call_id"])
second = c.receive(call_id=sent["call_id"])
assert first and second and first.code == second.code == 401
c.ack(sent, second)
late = collect(c, sent["call_id"], 3.0)
assert not late, [a.code for a in late]

# Over TCP once.
s = socket.create_connection(("127.0.0.1", 5060), timeout=5)
port = s.getsockname()[1]
invite = ("INVITE sip:202@localhost SIP/2.0\r\n"
          f"Via: SIP/2.0/TCP 127.0.0.1:{port};branch=z9hG4bKtcp1\r\n"
          "Max-Forwards: 70\r\nFrom: <sip:201@localhost>;tag=tc\r\n"
          "To: <sip:202@localhost>\r\nCall-ID: tcp-final@test\r\n"
          "CSeq: 1 INVITE\r\nContact: <sip:201@127.0.0.1>\r\n"
          "Content-Length: 0\r\n\r\n")
s.sendall(invite.encode())
data = b""
end = time.monotonic() + 4
while time.monotonic() < end:
    s.settimeout(max(0.05, end - time.monotonic()))
    try:
        chunk = s.recv(65536)
    except socket.timeout:
        break
    if not chunk:
        break
    data += chunk
count = data.count(b"SIP/2.0 401 ")
assert count == 1, data.decode(errors="replace")
print("over TCP once")
PY
}
check "error finals re-sent over UDP until the ACK, once over TCP" finals
cat "$tmp/out"
stop
exit $fail

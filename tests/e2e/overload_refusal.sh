#!/usr/bin/env bash
# Overload: with an application half that takes 3 ms per REGISTER policy
# (regprobe --policy-delay) and serves nothing while a hold file exists
# (--policy-hold), a burst of REGISTERs under new Call-IDs fills the
# application's queue past its limit; new REGISTERs are then answered at
# once with 503 and a Retry-After, a retransmission of a REGISTER already
# taken is absorbed (its only answer stays the 401), and once the hold ends
# and the queue drains new REGISTERs are taken and challenged again (the
# times this takes are printed). The hold keeps the queue over its limit
# while the new REGISTERs arrive: a queue that drains one message at a time
# frees a place at once. In a network namespace of its own.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/regprobe
if [ "${OVERLOAD_NS_INNER:-}" != 1 ]; then
  [ -x "$probe" ] || { echo "regprobe not built: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  OVERLOAD_NS_INNER=1 exec timeout 170 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT

mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>Deravud</app_user_agent></pbx-config>
XML
: >"$tmp/hold"
"$probe" --dir "$tmp/pbx" --extension 101:secret --policy-delay 3 \
  --policy-hold "$tmp/hold" --no-status --seconds 160 \
  >"$tmp/probe.out" 2>"$tmp/probe.log" &
pid=$!
for i in $(seq 600); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done
ss -H -uln | grep -q ":5060 " || { echo "FAIL: regprobe listens"; exit 1; }

python3 - "$tmp/hold" <<'PY'
import collections, os, select, socket, sys, time

server = ("127.0.0.1", 5060)
burst_count = 5000
socks = []
for port in range(5071, 5075):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    s.bind(("127.0.2.1", port))
    s.setblocking(False)
    socks.append(s)
answers = collections.defaultdict(list)  # Call-ID -> [(code, retry_after)]
first_answer = {}


def register(s, call_id, n):
    host, port = s.getsockname()
    user = 3000 + n % 5000
    return (f"REGISTER sip:localhost SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {host}:{port};branch=z9hG4bK{call_id}\r\n"
            "Max-Forwards: 70\r\n"
            f"From: <sip:{user}@localhost>;tag=t{n}\r\n"
            f"To: <sip:{user}@localhost>\r\n"
            f"Call-ID: {call_id}\r\nCSeq: 1 REGISTER\r\n"
            f"Contact: <sip:{user}@{host}:{port}>\r\n"
            "Expires: 3600\r\nContent-Length: 0\r\n\r\n").encode()


def serve(wait):
    r, _, _ = select.select(socks, [], [], wait)
    for s in r:
        while True:
            try:
                data = s.recv(65536)
            except BlockingIOError:
                break
            if not data.startswith(b"SIP/2.0 "):
                continue
            code = data.split(b" ", 2)[1].decode()
            call_id, retry = None, None
            for line in data.split(b"\r\n"):
                name, _, value = line.partition(b":")
                if name.strip().lower() in (b"call-id", b"i"):
                    call_id = value.strip().decode()
                elif name.strip().lower() == b"retry-after":
                    retry = value.strip().decode()
            answers[call_id].append((code, retry))
            first_answer.setdefault(call_id, time.monotonic())


sent = {}
begin = time.monotonic()
for n in range(burst_count):
    s = socks[n % len(socks)]
    sent[f"burst-{n}"] = (s, register(s, f"burst-{n}", n))
    s.sendto(sent[f"burst-{n}"][1], server)
    if n % 100 == 99:
        serve(0.002)
burst_end = time.monotonic()
# Retransmissions of early REGISTERs, taken before the queue was full.
taken = ["burst-0", "burst-300"]
for again in range(3):
    for call_id in taken:
        s, text = sent[call_id]
        s.sendto(text, server)
    serve(0.05)

# New REGISTERs every 0.2 s: three while the application is held, then,
# the hold ended, until one is challenged again (bounded).
probes = []
served_at = None
deadline = time.monotonic() + 90
k = 0
while time.monotonic() < deadline and served_at is None:
    if k == 3:
        os.remove(sys.argv[1])
    call_id = f"new-{k}"
    s = socks[k % len(socks)]
    probes.append((call_id, time.monotonic()))
    s.sendto(register(s, call_id, 9000 + k), server)
    k += 1
    until = time.monotonic() + 0.2
    while time.monotonic() < until:
        serve(max(0, until - time.monotonic()))
    for call_id, when in probes:
        if any(code == "401" for code, _ in answers.get(call_id, [])):
            served_at = first_answer[call_id]
            break
# Answers to the taken REGISTERs and the last probes.
end = time.monotonic() + 1
while time.monotonic() < end:
    serve(0.1)

by_code = collections.Counter(code for call_id in answers
                              for code, _ in answers[call_id])
print("answers by code:", dict(sorted(by_code.items())))
print("burst of %d sent in %.2f s" % (burst_count, burst_end - begin))
fail = 0


def check(ok, what):
    global fail
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        fail = 1


refused = [(c, r) for a in answers.values() for c, r in a if c == "503"]
check(refused, "the burst passed the limit: some REGISTERs refused with 503")
check(all(r and r.isdigit() for c, r in refused),
      "every 503 carries a Retry-After")
probe_codes = [[c for c, _ in answers.get(call_id, [])] for call_id, _ in probes]
check(probe_codes and probe_codes[0] == ["503"],
      "a new REGISTER during the overload is refused with 503: %s" % probe_codes[:1])
# At once: within 1 s, or on a slowed machine (the server still reading
# the burst) within a quarter of the time until the queue had drained; a
# refusal that waited behind the queue comes only once it drains.
for call_id, when in probes:
    if answers.get(call_id) and answers[call_id][0][0] == "503":
        took = first_answer[call_id] - when
        bound = 1.0
        if served_at is not None:
            bound = max(bound, (served_at - when) / 4)
        check(took < bound, "the refusal of %s came at once (%.3f s, bound %.2f s)"
              % (call_id, took, bound))
        break
for call_id in taken:
    codes = [c for c, _ in answers.get(call_id, [])]
    check(codes and set(codes) == {"401"},
          "retransmissions of taken %s absorbed: answers %s" % (call_id, codes))
check(served_at is not None, "new REGISTERs are challenged again once the queue drains")
if served_at is not None:
    # A probe taken waits behind the queue, so its 401 comes later than
    # the end of the refusals.
    taken_probe = next((when for call_id, when in probes
                        if answers.get(call_id)
                        and answers[call_id][0][0] == "401"), None)
    print("recovery: refusals ended %.2f s after the burst; the first new "
          "REGISTER taken was challenged %.2f s after the burst"
          % (taken_probe - burst_end, served_at - burst_end))
sys.exit(fail)
PY
rc=$?
if [ $rc != 0 ]; then echo "--- probe log"; tail -40 "$tmp/probe.log"; fi
exit $rc

#!/usr/bin/env bash
# How fast a password falls to guessers on many addresses (not in CI): in a
# network namespace of its own, ADDRESSES guessers (IPv4 127.1.x.y and IPv6
# fd00::N on lo, half each) guess extension 202's password, which is the
# 190th of their list, for SECONDS; each guess is re-sent until the server
# has tested it (a refusal with "Password does not match") or accepted it;
# an answer to an earlier send still counts when it comes.
# 202's phone, registered from 127.0.0.30 before, registers again every
# 60 s. Prints the guesses tested, whether the password was found and the
# phone's registration times.
# Args: path of deravud, [ADDRESSES (200)], [SECONDS (600)].
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
addresses=${2:-200}
seconds=${3:-600}
src=$(cd "$(dirname "$0")/.." && pwd)
scen=$src/tests/e2e/sipp
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start
for n in $(seq 1 $((addresses / 2))); do ip -6 addr add "fd00::$n/128" dev lo nodad; done
ulimit -n 16384
/usr/bin/python3 - "$src/tests/e2e/lib" "$(extension_password 202)" "$addresses" "$seconds" <<'PY'
import random, selectors, socket, sys, time
sys.path.insert(0, sys.argv[1])
import sipclient as sc
password, count, seconds = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
words = ["guess%04d" % i for i in range(1, 10000)]
words[189] = password  # the 190th

class peer:
    def __init__(self, address, family):
        self.s = socket.socket(family, socket.SOCK_DGRAM)
        self.s.bind((address, 0))
        self.s.setblocking(False)
        self.server = ("::1" if family == socket.AF_INET6 else "127.0.0.1", 5060)
        self.address, self.port = self.s.getsockname()[:2]
        self.guess = None
        self.sent_at = 0
    def send(self, cseq, auth=None):
        host = "[%s]" % self.address if ":" in self.address else self.address
        lines = ["REGISTER sip:localhost SIP/2.0",
                 "Via: SIP/2.0/UDP %s:%d;branch=z9hG4bK%x;rport"
                 % (host, self.port, random.getrandbits(48)),
                 "Max-Forwards: 70", "From: <sip:202@localhost>;tag=%s" % self.tag,
                 "To: <sip:202@localhost>", "Call-ID: %s" % self.call_id,
                 "CSeq: %d REGISTER" % cseq,
                 "Contact: <sip:202@%s:%d>" % (host, self.port), "Expires: 60"]
        if auth:
            lines.append("Authorization: " + auth)
        lines.append("Content-Length: 0")
        self.s.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), self.server)
        self.sent_at = time.monotonic()
    def challenge(self):
        self.call_id = "%x@%s" % (random.getrandbits(48), self.address)
        self.tag = "%x" % random.getrandbits(32)
        self.state = "challenge"
        self.send(1)

phone = sc.client("127.0.0.30")
def phone_register():
    sent, ch = phone.challenged("REGISTER", "sip:localhost", "202")
    begin = time.monotonic()
    sent, final = phone.answer_challenge(sent, ch, password)
    while final is None and time.monotonic() - begin < 90:
        final = phone.receive(timeout=5, call_id=sent["call_id"])
    return final and final.code, time.monotonic() - begin
print("phone first registration:", phone_register(), flush=True)

sel = selectors.DefaultSelector()
peers = []
for n in range(count):
    if n % 2:
        p = peer("fd00::%d" % (n // 2 + 1), socket.AF_INET6)
    else:
        p = peer("127.1.%d.%d" % (n // 2 // 250, n // 2 % 250 + 1), socket.AF_INET)
    peers.append(p)
    sel.register(p.s, selectors.EVENT_READ, p)
pending = list(range(len(words)))  # guesses not tested yet, in order
tested = 0
found = None
answered = {}  # Call-ID of each answer sent -> its guess
begin = time.monotonic()
next_phone = begin + 60
phone_times = []
for p in peers:
    p.challenge()
while time.monotonic() - begin < seconds and found is None:
    for key, _ in sel.select(timeout=0.2):
        p = key.data
        try:
            a = sc.answer(p.s.recv(65536))
        except OSError:
            continue
        if a.code < 200:
            continue
        call_id = a.header("Call-ID")
        if call_id in answered:  # an answer parked before its re-send
            guess = answered.pop(call_id)
            if a.code == 200:
                found = (guess + 1, time.monotonic() - begin)
            elif "does not match" in (a.header("Warning") or ""):
                tested += 1
            if call_id != p.call_id:
                continue
            p.challenge()
            continue
        if call_id != p.call_id:
            continue
        if p.state == "challenge" and a.code == 401 and a.header("WWW-Authenticate"):
            p.guess = pending.pop(0) if pending else None
            if p.guess is None:
                continue
            nonce = a.param("WWW-Authenticate", "nonce")
            p.state = "answer"
            answered[p.call_id] = p.guess
            p.send(2, sc.authorization("202", "localhost", words[p.guess],
                                       "REGISTER", "sip:localhost", nonce))
        elif p.state == "answer":  # answered, but not as a test
            answered.pop(call_id, None)
            pending.insert(0, p.guess)
            p.challenge()
    now = time.monotonic()
    for p in peers:  # no answer within 10 s: the guess goes back, retried
        if now - p.sent_at > 10:
            if p.state == "answer" and p.guess is not None:
                pending.insert(0, p.guess)
            p.challenge()
    if now >= next_phone:
        phone_times.append(round(phone_register()[1], 1))
        next_phone = time.monotonic() + 60
print("%d addresses, %.0f s: %d guesses tested, password (190th) %s; "
      "phone registrations took %s s" % (
          count, time.monotonic() - begin, tested,
          "found as guess %d after %.0f s" % found if found else "not found",
          phone_times))
PY
stop

#!/usr/bin/env python3
"""button_phones.py PASS201 PASS203 PORT201 PORT203 LOG: phones 201 and 203
register with "Supported: buttons", receive the button MESSAGEs of the
server (answered 200) and press button codes (MESSAGEs of the type
"application/x-buttons" to the code): seize L1 (*50L1) from 201, from 203,
release it (*51L1) from 201, seize it again and wait for the seizure to
expire, then do-not-disturb (*76) from 201. Every step waits for the texts
it expects on both phones (bounded); the first that does not come fails.
Writes each received body to LOG."""
import selectors
import sys
import time

sys.path.insert(0, __import__("os").path.dirname(__file__))
import sipclient  # noqa: E402

pass201, pass203, port201, port203, log_path = sys.argv[1:6]
log = open(log_path, "a", buffering=1)
sel = selectors.DefaultSelector()
phones = {}
texts = {"201": [], "203": []}


def reply_ok(phone, text):
    lines = ["SIP/2.0 200 OK"]
    for line in text.split("\r\n")[1:]:
        if not line:
            break
        name = line.split(":", 1)[0].strip().lower()
        if name in ("via", "from", "to", "call-id", "cseq"):
            lines.append(line)
    lines.append("Content-Length: 0")
    phone.sock.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), phone.server)


def pump(seconds):
    """Reads requests for up to seconds; responses go to the caller's list."""
    got = []
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return got
        for key, _ in sel.select(left):
            user = key.data
            data, _ = phones[user].sock.recvfrom(65536)
            text = data.decode(errors="replace")
            if text.startswith("SIP/2.0"):
                got.append(sipclient.answer(data))
                continue
            reply_ok(phones[user], text)
            if text.startswith("MESSAGE "):
                body = text.split("\r\n\r\n", 1)[1]
                texts[user].append(body)
                log.write("%s %r\n" % (user, body))


def wait_for(what, *wanted):
    """Waits up to 30 s until each (user, part) pair shows in a text that
    arrived since the step began."""
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if all(any(p in t for t in texts[u][marks[u]:]) for u, p in wanted):
            for u in texts:
                marks[u] = len(texts[u])
            return
        pump(0.2)
    print("missing: %s (%r)" % (what, wanted))
    print("got: %r" % {u: texts[u][marks[u]:] for u in texts})
    sys.exit(1)


def send(user, number):
    p = phones[user]
    extra = "Content-Type: application/x-buttons"
    p.request("MESSAGE", f"sip:{number}@localhost", user, to_user=number,
              extra=extra)


def register(user, password, port):
    p = sipclient.client(port=int(port))
    phones[user] = p
    sel.register(p.sock, selectors.EVENT_READ, user)
    extra = "Supported: buttons"
    sent = p.request("REGISTER", "sip:localhost", user, extra=extra)
    for _ in range(50):
        got = [a for a in pump(0.2) if a.header("Call-ID") == sent["call_id"]]
        if got and got[-1].code == 401:
            nonce = got[-1].param("WWW-Authenticate", "nonce")
            realm = got[-1].param("WWW-Authenticate", "realm")
            auth = sipclient.authorization(user, realm, password, "REGISTER",
                                           "sip:localhost", nonce)
            sent = p.request("REGISTER", "sip:localhost", user,
                             call_id=sent["call_id"], cseq=2, auth=auth,
                             extra=extra, from_tag=sent["from_tag"])
        elif got and got[-1].code == 200:
            return
    print("%s did not register" % user)
    sys.exit(1)


marks = {"201": 0, "203": 0}
free = "k=1\r\nn=*50L1\r\na=seize\r\n"
taken = "k=1\r\nc=on\r\nn=*51L1\r\na=release\r\n"
register("201", pass201, port201)
wait_for("201's profile", ("201", free))
register("203", pass203, port203)
wait_for("203's profile", ("203", free))
send("201", "*50L1")
wait_for("L1 taken by 201", ("201", taken), ("203", taken))
send("203", "*50L1")
wait_for("L1 moved to 203", ("201", taken), ("203", taken))
send("201", "*51L1")
wait_for("L1 released", ("201", free), ("203", free))
send("201", "*50L1")
wait_for("L1 taken again", ("201", taken), ("203", taken))
wait_for("the seizure expired", ("201", free), ("203", free))
send("201", "*76")
wait_for("dnd on for 201", ("201", "k=2\r\nc=on\r\nn=*77\r\na=message"),
         ("203", "k=2\r\nn=*76\r\na=message"))
print("ok")

#!/usr/bin/env python3
"""Open-loop overload of one road over UDP, with a recovery probe.

python3 overload_load.py ROAD HOST PORT RATE SECONDS PROCS [FIRST PASSWORD]
  ROAD is "refusal" (an unknown caller's INVITE, answered 404 or
  challenged 401, ACKed),
  "register" (a new account's REGISTER, 401, REGISTER with credentials,
  200; accounts FIRST.. with PASSWORD) or "options" (OPTIONS, 200).
  Requests start at RATE per second in total for SECONDS, spread over PROCS
  processes, never sent again; an answer not back 5 s after the flood ends
  counts as "none". Meanwhile a probe waits for the flood to end, then
  sends one request of the road every 100 ms (at most 60 s) until one is
  answered within 100 ms. Prints one line: road, offered/s, goodput/s,
  answers by code, recovery seconds (-1: not recovered).
"""
import collections
import hashlib
import multiprocessing
import re
import select
import socket
import sys
import time

DRAIN = 5.0
PROBE_LIMIT = 60.0
PROBE_DEADLINE = 0.1
# An unauthenticated caller's INVITE may be challenged before it is refused.
GOOD = {"refusal": ("404", "401"), "register": ("200",), "options": ("200",)}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def open_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.setblocking(False)
    return s, s.getsockname()[1]


def build(road, host, port, local, call_id, user, cseq=1, authorization=""):
    via = f"Via: SIP/2.0/UDP 127.0.0.1:{local};branch=z9hG4bK{call_id}.{cseq}\r\n"
    if road == "options":
        uri = f"sip:{host}:{port}"
        return (f"OPTIONS {uri} SIP/2.0\r\n{via}Max-Forwards: 70\r\n"
                f"From: <sip:probe@127.0.0.1>;tag=t{call_id}\r\nTo: <{uri}>\r\n"
                f"Call-ID: {call_id}\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n")
    if road == "refusal":
        sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
               "t=0 0\r\nm=audio 7000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
        return (f"INVITE sip:102@localhost SIP/2.0\r\n{via}Max-Forwards: 70\r\n"
                f"From: <sip:999@outside.example>;tag=t{call_id}\r\nTo: <sip:102@localhost>\r\n"
                f"Call-ID: {call_id}\r\nCSeq: 1 INVITE\r\n"
                f"Contact: <sip:999@127.0.0.1:{local}>\r\n"
                f"Content-Type: application/sdp\r\nContent-Length: {len(sdp)}\r\n\r\n{sdp}")
    uri = f"sip:{host}:{port}"
    return (f"REGISTER {uri} SIP/2.0\r\n{via}Max-Forwards: 70\r\n"
            f"From: <sip:{user}@localhost>;tag=t{call_id}\r\nTo: <sip:{user}@localhost>\r\n"
            f"Call-ID: {call_id}\r\nCSeq: {cseq} REGISTER\r\n"
            f"Contact: <sip:{user}@127.0.0.1:{local}>\r\nExpires: 3600\r\n"
            f"{authorization}Content-Length: 0\r\n\r\n")


def ack(head, local, call_id):
    to = re.search(r"\r\n(To:[^\r]*)", head)
    return (f"ACK sip:102@localhost SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP 127.0.0.1:{local};branch=z9hG4bK{call_id}.1\r\n"
            f"Max-Forwards: 70\r\nFrom: <sip:999@outside.example>;tag=t{call_id}\r\n"
            f"{to.group(1) if to else 'To: <sip:102@localhost>'}\r\n"
            f"Call-ID: {call_id}\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n").encode()


def answer(road, host, port, s, local, head, call_id, pending, password):
    """Handles one response; returns its final code or None."""
    code = head[8:11]
    if code.startswith("1"):
        return None
    if road == "refusal" and code >= "300":
        s.sendto(ack(head, local, call_id), (host, port))
    if road == "register" and code == "401" and pending[call_id][1] == 1:
        user = pending[call_id][0]
        nonce = re.search(r'nonce="([^"]+)"', head)
        realm = re.search(r'realm="([^"]+)"', head)
        if nonce and realm:
            uri = f"sip:{host}:{port}"
            response = md5(f"{md5(f'{user}:{realm.group(1)}:{password}')}:"
                           f"{nonce.group(1)}:{md5(f'REGISTER:{uri}')}")
            auth = (f'Authorization: Digest username="{user}",realm="{realm.group(1)}",'
                    f'nonce="{nonce.group(1)}",uri="{uri}",response="{response}",'
                    f'algorithm=MD5\r\n')
            pending[call_id][1] = 2
            s.sendto(build(road, host, port, local, call_id, user, 2, auth).encode(),
                     (host, port))
            return None
    return code


def receive(s, road, host, port, local, pending, codes, password):
    while True:
        try:
            data = s.recv(65536)
        except BlockingIOError:
            return
        head = data.decode(errors="replace")
        m = re.search(r"\r\nCall-I[Dd]: *([^\r]+)", head)
        if not m or m.group(1) not in pending:
            continue
        call_id = m.group(1)
        cseq = re.search(r"\r\nCSeq: *(\d+)", head)
        if not cseq or int(cseq.group(1)) != pending[call_id][1]:
            continue
        code = answer(road, host, port, s, local, head, call_id, pending, password)
        if code:
            codes[code] += 1
            del pending[call_id]


def worker(road, host, port, rate, seconds, index, users, password, start, out):
    s, local = open_socket()
    pending = {}  # call_id -> [user, cseq]
    codes = collections.Counter()
    sent = 0
    total = int(rate * seconds)
    while time.monotonic() < start:
        time.sleep(0.001)
    while sent < total and time.monotonic() < start + seconds + 1:
        due = min(total, int((time.monotonic() - start) * rate) + 1)
        while sent < due:
            call_id = f"ov{index}x{sent}x{local}"
            user = users[sent] if users else 0
            pending[call_id] = [user, 1]
            s.sendto(build(road, host, port, local, call_id, user).encode(), (host, port))
            sent += 1
        receive(s, road, host, port, local, pending, codes, password)
        select.select([s], [], [], 0.0005)
    stop = start + seconds + DRAIN
    while pending and time.monotonic() < stop:
        select.select([s], [], [], 0.01)
        receive(s, road, host, port, local, pending, codes, password)
    codes["none"] += len(pending)
    out.put((sent, codes))


def probe(road, host, port, flood_end, first_user, password, out):
    s, local = open_socket()
    while time.monotonic() < flood_end:
        time.sleep(0.001)
    n = 0
    while time.monotonic() < flood_end + PROBE_LIMIT:
        n += 1
        call_id = f"pr{n}x{local}"
        pending = {call_id: [first_user + n, 1]}
        codes = collections.Counter()
        sent_at = time.monotonic()
        s.sendto(build(road, host, port, local, call_id, first_user + n).encode(),
                 (host, port))
        while pending and time.monotonic() < sent_at + PROBE_DEADLINE:
            select.select([s], [], [], 0.005)
            # A challenge answers the probe of the registration road.
            if road == "register":
                receive(s, "options", host, port, local, pending, codes, password)
            else:
                receive(s, road, host, port, local, pending, codes, password)
        wanted = ("401",) if road == "register" else GOOD[road]
        if not pending and any(codes[c] for c in wanted):
            out.put(sent_at - flood_end)
            return
        time.sleep(max(0.0, sent_at + 0.1 - time.monotonic()))
    out.put(-1.0)


def main():
    road, host, port, rate, seconds, procs = sys.argv[1:7]
    first = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    password = sys.argv[8] if len(sys.argv) > 8 else ""
    port, rate, seconds, procs = int(port), float(rate), float(seconds), int(procs)
    count = int(rate * seconds)
    users = list(range(first, first + count)) if road == "register" else []
    start = time.monotonic() + 1.0
    out, probe_out = multiprocessing.Queue(), multiprocessing.Queue()
    workers = [multiprocessing.Process(
        target=worker, args=(road, host, port, rate / procs, seconds, i,
                             users[i::procs], password, start, out))
        for i in range(procs)]
    prober = multiprocessing.Process(
        target=probe, args=(road, host, port, start + seconds, first + count,
                            password, probe_out))
    for w in workers + [prober]:
        w.start()
    results = [out.get() for _ in workers]
    recovery = probe_out.get()
    for w in workers + [prober]:
        w.join()
    sent = sum(r[0] for r in results)
    codes = collections.Counter()
    for r in results:
        codes.update(r[1])
    good = sum(codes[c] for c in GOOD[road]) / seconds
    by_code = ",".join(f"{c}:{codes[c]}" for c in sorted(codes) if codes[c])
    print(f"{sent / seconds:.0f} {good:.0f} {by_code} {recovery:.2f}")


if __name__ == "__main__":
    main()

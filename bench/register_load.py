#!/usr/bin/env python3
"""Load of registrations with digest over UDP, from several processes.

python3 register_load.py HOST PORT FIRST COUNT PASSWORD RATE [PROCS
                         [REFRESH-RATE [same|changed]]]
  registers the accounts FIRST .. FIRST+COUNT-1 (all with PASSWORD) as new
  bindings (REGISTER, 401, REGISTER with credentials, 200) at RATE per
  second in total, spread over PROCS processes (default 4), each with its
  own socket. With REFRESH-RATE, every registered account then refreshes
  once at that rate with the To tag of its 200: "same" repeats its request
  (the core answers alone), "changed" adds a User-Agent (the application
  decides). A request unanswered after 500 ms is sent again (doubling, at
  most 4 s apart); one without its 200 10 s after it began fails; a
  challenge is answered with credentials. Prints one line per phase: made,
  ok, failed, retransmissions, the achieved rate of 200s and the p50 and
  p99 of the first request to 200 time in ms.
"""
import hashlib
import multiprocessing
import re
import select
import socket
import sys
import time

T1 = 0.5
GIVE_UP = 10.0


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class device:
    def __init__(self, user, local):
        self.user = user
        self.call_id = f"ld{user}x{local}"
        self.cseq = 0
        self.to_tag = ""
        self.agent = ""


def worker(host, port, users, password, rate, refresh_rate, mode, out):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    s.setblocking(False)
    local = s.getsockname()[1]
    target = (host, port)
    uri = f"sip:{host}:{port}"
    ha2 = md5(f"REGISTER:{uri}")

    def request(d, authorization=""):
        d.cseq += 1
        tag = f";tag={d.to_tag}" if d.to_tag else ""
        agent = f"User-Agent: {d.agent}\r\n" if d.agent else ""
        return (f"REGISTER {uri} SIP/2.0\r\n"
                f"Via: SIP/2.0/UDP 127.0.0.1:{local};branch=z9hG4bK{d.call_id}.{d.cseq}\r\n"
                "Max-Forwards: 70\r\n"
                f"From: <sip:{d.user}@localhost>;tag=t{d.call_id}\r\n"
                f"To: <sip:{d.user}@localhost>{tag}\r\n"
                f"Call-ID: {d.call_id}\r\n"
                f"CSeq: {d.cseq} REGISTER\r\n"
                f"Contact: <sip:{d.user}@127.0.0.1:{local}>\r\n"
                "Expires: 3600\r\n"
                f"{agent}{authorization}"
                "Content-Length: 0\r\n\r\n").encode()

    def phase(devices, per_second):
        pending = {}  # call_id -> [device, started, text, sent_at, interval]
        latencies = []
        retransmissions = failed = 0
        start = time.monotonic()
        next_index = 0
        next_scan = start
        while next_index < len(devices) or pending:
            now = time.monotonic()
            due = min(len(devices), int((now - start) * per_second) + 1)
            while next_index < due:
                d = devices[next_index]
                text = request(d)
                s.sendto(text, target)
                pending[d.call_id] = [d, now, text, now, T1]
                next_index += 1
            while True:
                try:
                    data = s.recv(65536)
                except BlockingIOError:
                    break
                head = data.decode(errors="replace")
                m = re.search(r"\r\nCall-I[Dd]: *([^\r]+)", head)
                if not m or m.group(1) not in pending:
                    continue
                call = pending[m.group(1)]
                d = call[0]
                code = head[8:11]
                cseq = re.search(r"\r\nCSeq: *(\d+)", head)
                if not cseq or int(cseq.group(1)) != d.cseq:
                    continue  # the answer to a request already answered
                if code == "401" and "Authorization" not in call[2].decode():
                    nonce = re.search(r'nonce="([^"]+)"', head).group(1)
                    realm = re.search(r'realm="([^"]+)"', head).group(1)
                    response = md5(
                        f"{md5(f'{d.user}:{realm}:{password}')}:{nonce}:{ha2}")
                    call[2] = request(
                        d, f'Authorization: Digest username="{d.user}",'
                           f'realm="{realm}",nonce="{nonce}",uri="{uri}",'
                           f'response="{response}",algorithm=MD5\r\n')
                    call[3] = time.monotonic()
                    call[4] = T1
                    s.sendto(call[2], target)
                elif code == "200":
                    tag = re.search(r"\r\nTo:[^\r]*;tag=([^;\r]+)", head)
                    if tag:
                        d.to_tag = tag.group(1)
                    latencies.append(time.monotonic() - call[1])
                    del pending[m.group(1)]
                else:
                    failed += 1
                    del pending[m.group(1)]
            now = time.monotonic()
            # Retransmissions and give-ups, looked for every 20 ms.
            if now < next_scan:
                select.select([s], [], [], 0.001)
                continue
            next_scan = now + 0.02
            for call_id in list(pending):
                call = pending[call_id]
                if now - call[1] > GIVE_UP:
                    failed += 1
                    del pending[call_id]
                elif now - call[3] >= call[4]:
                    s.sendto(call[2], target)
                    retransmissions += 1
                    call[3] = now
                    call[4] = min(call[4] * 2, 4.0)
        return (len(devices), latencies, failed, retransmissions,
                time.monotonic() - start)

    devices = [device(u, local) for u in users]
    results = [phase(devices, rate)]
    if refresh_rate > 0:
        registered = [d for d in devices if d.to_tag]
        if mode == "changed":
            for d in registered:
                d.agent = f"load-{d.user}"
        results.append(phase(registered, refresh_rate))
    out.put(results)


def report(name, rate, results):
    made = sum(r[0] for r in results)
    latencies = sorted(x for r in results for x in r[1])
    failed = sum(r[2] for r in results)
    again = sum(r[3] for r in results)
    elapsed = max(r[4] for r in results)

    def pct(p):
        if not latencies:
            return float("nan")
        return latencies[min(len(latencies) - 1, int(len(latencies) * p))] * 1000

    print(f"{name} at {rate:.0f}/s: made {made} ok {len(latencies)} "
          f"failed {failed} retransmissions {again} "
          f"achieved {len(latencies) / elapsed:.0f}/s "
          f"p50_ms {pct(0.5):.1f} p99_ms {pct(0.99):.1f}")


def main():
    host, port, first, count, password, rate = sys.argv[1:7]
    procs = int(sys.argv[7]) if len(sys.argv) > 7 else 4
    refresh_rate = float(sys.argv[8]) if len(sys.argv) > 8 else 0
    mode = sys.argv[9] if len(sys.argv) > 9 else "same"
    port, first, count, rate = int(port), int(first), int(count), float(rate)
    users = list(range(first, first + count))
    out = multiprocessing.Queue()
    workers = [multiprocessing.Process(
        target=worker, args=(host, port, users[i::procs], password,
                             rate / procs, refresh_rate / procs, mode, out))
        for i in range(procs)]
    for w in workers:
        w.start()
    results = [out.get() for _ in workers]
    for w in workers:
        w.join()
    report("new registrations", rate, [r[0] for r in results])
    if refresh_rate > 0:
        report(f"{mode} refreshes", refresh_rate, [r[1] for r in results])


if __name__ == "__main__":
    main()

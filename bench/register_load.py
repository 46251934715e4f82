#!/usr/bin/env python3
"""Load of new registrations with digest over UDP: REGISTER, 401, REGISTER
with credentials, 200, one account each, from several processes.

python3 register_load.py HOST PORT FIRST COUNT PASSWORD RATE [PROCS]
  registers the accounts FIRST .. FIRST+COUNT-1 (all with PASSWORD) at RATE
  new registrations per second in total, spread over PROCS processes
  (default 4), each with its own socket. A request unanswered after 500 ms
  is sent again (doubling, at most 4 s apart); a registration without its
  200 10 s after it began fails. Prints one line: made, ok, failed,
  retransmissions, the achieved rate of 200s and the p50 and p99 of the
  first REGISTER to 200 time in ms.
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


def worker(host, port, users, password, rate, out):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    s.setblocking(False)
    local = s.getsockname()[1]
    target = (host, port)
    uri = f"sip:{host}:{port}"
    ha2 = md5(f"REGISTER:{uri}")
    pending = {}  # call_id -> [user, started, cseq, text, sent_at, interval]
    latencies = []
    retransmissions = failed = 0
    start = time.monotonic()
    next_index = 0
    next_scan = start

    def request(user, call_id, cseq, authorization=""):
        return (f"REGISTER {uri} SIP/2.0\r\n"
                f"Via: SIP/2.0/UDP 127.0.0.1:{local};branch=z9hG4bK{call_id}.{cseq}\r\n"
                "Max-Forwards: 70\r\n"
                f"From: <sip:{user}@localhost>;tag=t{call_id}\r\n"
                f"To: <sip:{user}@localhost>\r\n"
                f"Call-ID: {call_id}\r\n"
                f"CSeq: {cseq} REGISTER\r\n"
                f"Contact: <sip:{user}@127.0.0.1:{local}>\r\n"
                "Expires: 3600\r\n"
                f"{authorization}"
                "Content-Length: 0\r\n\r\n").encode()

    while next_index < len(users) or pending:
        now = time.monotonic()
        # New registrations due by now.
        due = min(len(users), int((now - start) * rate) + 1)
        while next_index < due:
            user = users[next_index]
            call_id = f"ld{user}x{local}"
            text = request(user, call_id, 1)
            s.sendto(text, target)
            pending[call_id] = [user, now, 1, text, now, T1]
            next_index += 1
        # Answers.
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
            code = head[8:11]
            if code == "401" and call[2] == 1:
                nonce = re.search(r'nonce="([^"]+)"', head).group(1)
                realm = re.search(r'realm="([^"]+)"', head).group(1)
                user = call[0]
                response = md5(f"{md5(f'{user}:{realm}:{password}')}:{nonce}:{ha2}")
                auth = (f'Authorization: Digest username="{user}",realm="{realm}",'
                        f'nonce="{nonce}",uri="{uri}",response="{response}",'
                        'algorithm=MD5\r\n')
                call[2] = 2
                call[3] = request(user, m.group(1), 2, auth)
                call[4] = time.monotonic()
                call[5] = T1
                s.sendto(call[3], target)
            elif code == "200" and call[2] == 2:
                latencies.append(time.monotonic() - call[1])
                del pending[m.group(1)]
            elif code >= "300" and code != "401":
                failed += 1
                del pending[m.group(1)]
        # Retransmissions and give-ups, looked for every 20 ms.
        now = time.monotonic()
        if now < next_scan:
            select.select([s], [], [], 0.001)
            continue
        next_scan = now + 0.02
        for call_id in list(pending):
            call = pending[call_id]
            if now - call[1] > GIVE_UP:
                failed += 1
                del pending[call_id]
            elif now - call[4] >= call[5]:
                s.sendto(call[3], target)
                retransmissions += 1
                call[4] = now
                call[5] = min(call[5] * 2, 4.0)
    out.put((len(users), latencies, failed, retransmissions,
             time.monotonic() - start))


def main():
    host, port, first, count, password, rate = sys.argv[1:7]
    procs = int(sys.argv[7]) if len(sys.argv) > 7 else 4
    port, first, count, rate = int(port), int(first), int(count), float(rate)
    users = list(range(first, first + count))
    out = multiprocessing.Queue()
    workers = [multiprocessing.Process(
        target=worker, args=(host, port, users[i::procs], password,
                             rate / procs, out)) for i in range(procs)]
    for w in workers:
        w.start()
    results = [out.get() for _ in workers]
    for w in workers:
        w.join()
    made = sum(r[0] for r in results)
    latencies = sorted(x for r in results for x in r[1])
    failed = sum(r[2] for r in results)
    again = sum(r[3] for r in results)
    elapsed = max(r[4] for r in results)
    def pct(p):
        return latencies[min(len(latencies) - 1, int(len(latencies) * p))] * 1000 if latencies else float("nan")
    print(f"rate {rate:.0f}/s: made {made} ok {len(latencies)} failed {failed} "
          f"retransmissions {again} achieved {len(latencies) / elapsed:.0f}/s "
          f"p50_ms {pct(0.5):.1f} p99_ms {pct(0.99):.1f}")


if __name__ == "__main__":
    main()

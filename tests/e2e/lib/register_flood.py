"""REGISTERs without credentials, each under a Call-ID of its own, while
OPTIONS are asked every 0.25 s; reports the server's resident memory.

python3 register_flood.py COUNT RATE PID [--one-port] [--all-answered]:
COUNT REGISTERs at about RATE a second from 127.0.2.1 (ports 5071-5074,
or 5071 alone with --one-port), none ever answering its challenge. Every
OPTIONS must be answered within 2 s. With --all-answered every REGISTER
must be answered too (waited for while their answers still come, at
most 60 s), short only by the datagrams the kernel dropped for full
receive buffers (counted from /proc/net/snmp and reported). Prints
the answers by code, the OPTIONS asked and answered with the slowest
answer, and the peak VmRSS of PID in MB. Exit status 1 when a check failed.
"""
import collections
import select
import socket
import sys
import time

count, rate, pid = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
one_port = "--one-port" in sys.argv[4:]
all_answered = "--all-answered" in sys.argv[4:]
server = ("127.0.0.1", 5060)
socks = []


def udp_drops():
    """Datagrams dropped for full receive buffers in this namespace."""
    lines = [l.split() for l in open("/proc/net/snmp") if l.startswith("Udp:")]
    return int(dict(zip(lines[0][1:], lines[1][1:])).get("RcvbufErrors", 0))


drops_before = udp_drops()
for port in ([5071] if one_port else range(5071, 5075)):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    s.bind(("127.0.2.1", port))
    s.setblocking(False)
    socks.append(s)
probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
probe.bind(("127.0.2.2", 0))
probe.setblocking(False)

codes = collections.Counter()
asked, answered, waiting = 0, 0, {}
slowest = 0.0
peak_rss = 0


def rss_mb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def options(n):
    host, port = probe.getsockname()
    return (f"OPTIONS sip:localhost SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {host}:{port};branch=z9hG4bKprobe{n}\r\n"
            "Max-Forwards: 70\r\nFrom: <sip:probe@localhost>;tag=p\r\n"
            f"To: <sip:localhost>\r\nCall-ID: probe-{n}\r\n"
            "CSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n").encode()


def serve(wait):
    global answered, slowest
    r, _, _ = select.select(socks + [probe], [], [], wait)
    for s in r:
        while True:
            try:
                data = s.recv(65536)
            except BlockingIOError:
                break
            if s is probe:
                for line in data.split(b"\r\n"):
                    if line.lower().startswith(b"call-id:"):
                        sent = waiting.pop(line.split(b":", 1)[1].strip().decode(), None)
                        if sent:
                            answered += 1
                            slowest = max(slowest, time.monotonic() - sent)
            elif data.startswith(b"SIP/2.0 "):
                codes[data.split(b" ", 2)[1].decode()] += 1


begin = time.monotonic()
next_probe = begin
late = []
for n in range(count):
    s = socks[n % len(socks)]
    host, port = s.getsockname()
    user = 3000 + n % 5000
    text = (f"REGISTER sip:localhost SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {host}:{port};branch=z9hG4bKreg{n}\r\n"
            "Max-Forwards: 70\r\n"
            f"From: <sip:{user}@localhost>;tag=r{n}\r\n"
            f"To: <sip:{user}@localhost>\r\n"
            f"Call-ID: flood-{n}@{host}\r\n"
            "CSeq: 1 REGISTER\r\n"
            f"Contact: <sip:{user}@{host}:{port}>\r\n"
            "Expires: 3600\r\nContent-Length: 0\r\n\r\n")
    s.sendto(text.encode(), server)
    now = time.monotonic()
    if now >= next_probe:
        asked += 1
        waiting[f"probe-{asked}"] = now
        probe.sendto(options(asked), server)
        next_probe = now + 0.25
        peak_rss = max(peak_rss, rss_mb())
    for key, sent in list(waiting.items()):
        if now - sent > 2:
            late.append(key)
            del waiting[key]
    due = begin + (n + 1) / rate
    while time.monotonic() < due:
        serve(max(0, due - time.monotonic()))
sent_all = time.monotonic() - begin
end = time.monotonic() + 2
# A busy machine answers the last REGISTERs late: with --all-answered the
# wait goes on while their answers still come (at most 60 s, and 5 s after
# the last one). The OPTIONS keep their 2 s.
last_answer, last_got = time.monotonic(), sum(codes.values())
register_end = time.monotonic() + 60
while True:
    now = time.monotonic()
    got = sum(codes.values())
    if got != last_got:
        last_answer, last_got = now, got
    options_open = now < end and (waiting or now < end - 1)
    registers_open = (all_answered and got < count and now < register_end
                      and now - last_answer < 5)
    if not (options_open or registers_open):
        break
    serve(0.1)
peak_rss = max(peak_rss, rss_mb())
late += list(waiting)
got = sum(codes.values())
drops = udp_drops() - drops_before
print(f"{count} REGISTERs sent in {sent_all:.1f} s from {len(socks)} port(s);"
      f" {got} answered:", " ".join(f"{c}:{k}" for c, k in sorted(codes.items())),
      f"; OPTIONS {answered} of {asked} answered, slowest {slowest:.3f} s;"
      f" datagrams dropped by the kernel {drops}; peak VmRSS {peak_rss:.0f} MB;"
      f" after {rss_mb():.0f} MB")
failed = bool(late) or slowest > 2
if failed:
    print(f"OPTIONS unanswered within 2 s: {len(late)}; slowest {slowest:.3f} s")
if all_answered and got < count:
    if count - got <= drops and drops <= count // 1000:
        print(f"{count - got} REGISTERs unanswered, no more than the {drops}"
              " datagrams the kernel dropped")
    else:
        print(f"{count - got} REGISTERs unanswered")
        failed = True
sys.exit(1 if failed else 0)

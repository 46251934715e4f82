"""INVITEs without credentials from many source addresses, never ACKed.

python3 invite_flood.py COUNT ADDRESSES SECONDS [FIRST_ADDRESS]: COUNT
INVITEs to 202@localhost from ADDRESSES addresses 127.0.1.1 on (or from
FIRST_ADDRESS on, counting the last byte), one after another over about
SECONDS, each from an unknown caller with a Call-ID of its own. Prints how
many answers of each code came back (read for 2 s after the last send).
"""
import collections
import select
import socket
import sys
import time

count, addresses, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
first = sys.argv[4] if len(sys.argv) > 4 else "127.0.1.1"
base = first.rsplit(".", 1)
socks = []
for i in range(addresses):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    s.bind((f"{base[0]}.{int(base[1]) + i}", 5070))
    s.setblocking(False)
    socks.append(s)

codes = collections.Counter()


def drain(wait):
    r, _, _ = select.select(socks, [], [], wait)
    for s in r:
        while True:
            try:
                data = s.recv(65536)
            except BlockingIOError:
                break
            if data.startswith(b"SIP/2.0 "):
                codes[data.split(b" ", 2)[1].decode()] += 1


begin = time.monotonic()
for n in range(count):
    s = socks[n % addresses]
    host, port = s.getsockname()
    text = (f"INVITE sip:202@localhost SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {host}:{port};branch=z9hG4bKflood{n}\r\n"
            "Max-Forwards: 70\r\n"
            f"From: <sip:9{n:04d}@localhost>;tag=f{n}\r\n"
            "To: <sip:202@localhost>\r\n"
            f"Call-ID: flood-{n}@{host}\r\n"
            "CSeq: 1 INVITE\r\n"
            f"Contact: <sip:9{n:04d}@{host}:{port}>\r\n"
            "Content-Length: 0\r\n\r\n")
    s.sendto(text.encode(), ("127.0.0.1", 5060))
    due = begin + seconds * (n + 1) / count
    while time.monotonic() < due:
        drain(max(0, due - time.monotonic()))
end = time.monotonic() + 2
while time.monotonic() < end:
    drain(0.1)
print(f"{count} INVITEs from {addresses} addresses in "
      f"{time.monotonic() - begin - 2:.1f} s; answers:",
      " ".join(f"{c}:{n}" for c, n in sorted(codes.items())))

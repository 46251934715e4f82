#!/usr/bin/env python3
"""The peer's half of the RTP side-by-side: CALLS calls through rtpengine.

python3 rtpengine_relay.py NG_PORT CALLS SECONDS RTPENGINE_PID

Sets up each call over rtpengine's ng control protocol (offer and answer,
bencoded over UDP on 127.0.0.1:NG_PORT), then sends one 20-ms G.711 stream
(172-byte RTP packets) each way of every call for SECONDS and receives them
at the far ends. Each packet carries its send time; prints one line: calls,
packets sent and received, loss, the relay delay p50 and p99 in
microseconds, and the relay's CPU (user and system time of the process
from /proc) per relayed packet and in percent of a core.
"""
import os
import random
import re
import select
import socket
import struct
import sys
import time


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, dict):
        out = b"d"
        for k in sorted(value):
            out += bencode(k) + bencode(value[k])
        return out + b"e"
    raise TypeError(value)


def ng(control, port, message):
    cookie = b"%08x " % random.getrandbits(32)
    control.sendto(cookie + bencode(message), ("127.0.0.1", port))
    control.settimeout(2)
    reply, _ = control.recvfrom(65536)
    if not reply.startswith(cookie):
        raise RuntimeError("ng: unexpected reply")
    text = reply[len(cookie):]
    if b"6:result2:ok" not in text:
        raise RuntimeError("ng: " + text.decode(errors="replace"))
    match = re.search(rb"m=audio (\d+)", text)
    return int(match.group(1))


def sdp(port):
    return ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
            f"t=0 0\r\nm=audio {port} RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"
            "a=sendrecv\r\n")


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def main():
    ng_port, calls, seconds, pid = (int(a) for a in sys.argv[1:5])
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    legs = []  # (socket, relay port to send to)
    for c in range(calls):
        a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for s in (a, b):
            s.bind(("127.0.0.1", 0))
            s.setblocking(False)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        call = {"call-id": f"bench{c}", "from-tag": f"a{c}"}
        to_b = ng(control, ng_port, dict(call, command="offer",
                                         sdp=sdp(a.getsockname()[1])))
        to_a = ng(control, ng_port, dict(call, command="answer",
                                         **{"to-tag": f"b{c}"},
                                         sdp=sdp(b.getsockname()[1])))
        # A's packets go to the port offered to A (the answer's), B's to
        # the port offered to B (the offer's).
        legs.append((a, to_a))
        legs.append((b, to_b))
    payload = b"\xd5" * 160
    sent = received = 0
    delays = []
    by_fd = {s.fileno(): s for s, _ in legs}
    poller = select.poll()
    for s, _ in legs:
        poller.register(s, select.POLLIN)
    start_ticks = ticks(pid)
    start = time.monotonic()
    # Each leg sends at its own offset within the 20 ms, so that a send
    # never waits behind a burst of the others.
    period = 0.020
    slot = period / len(legs)
    index = 0
    sequence = 0
    next_send = start
    end = start + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        while now >= next_send:
            s, port = legs[index]
            header = struct.pack("!BBHII", 0x80, 8, sequence & 0xFFFF,
                                 (sequence * 160) & 0xFFFFFFFF, 0x1234)
            stamp = struct.pack("!d", time.monotonic())
            s.sendto(header + stamp + payload[8:], ("127.0.0.1", port))
            sent += 1
            index += 1
            if index == len(legs):
                index = 0
                sequence += 1
            next_send += slot
        wait_ms = max(0, int((next_send - time.monotonic()) * 1000))
        for fd, _ in poller.poll(wait_ms):
            while True:
                try:
                    data = by_fd[fd].recv(2048)
                except BlockingIOError:
                    break
                received += 1
                if len(data) >= 20:
                    delays.append(time.monotonic() -
                                  struct.unpack("!d", data[12:20])[0])
    time.sleep(0.2)
    for s, _ in legs:
        while True:
            try:
                s.recv(2048)
                received += 1
            except BlockingIOError:
                break
    used = (ticks(pid) - start_ticks) / os.sysconf("SC_CLK_TCK")
    elapsed = time.monotonic() - start
    delays.sort()
    pct = lambda p: delays[min(len(delays) - 1, int(len(delays) * p))] * 1e6 if delays else -1
    print(f"calls {calls} sent {sent} received {received} "
          f"lost_pct {100.0 * (sent - received) / max(sent, 1):.3f} "
          f"delay_p50_us {pct(0.5):.0f} delay_p99_us {pct(0.99):.0f} "
          f"cpu_us_per_packet {used * 1e6 / max(received, 1):.2f} "
          f"cpu_pct {100.0 * used / elapsed:.1f}")


if __name__ == "__main__":
    main()

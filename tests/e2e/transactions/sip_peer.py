#!/usr/bin/env python3
"""A SIP peer for the transaction checks: logs every message it receives with
its arrival time and may answer requests.

  sip_peer.py udp PORT LOG [--answer CODE] [--stop-after S]
  sip_peer.py tcp PORT LOG [--stop-after S]

LOG gets one line per message: seconds since the first message, the first
line, then " | " and every further line (headers, the empty line, the body)
joined by " | ". With --answer, each
request gets one response with that code (180 answers INVITEs only, once per
branch). The peer ends by itself after --stop-after seconds (default 40)."""
import socket
import sys
import time


def parse(data):
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    return lines[0], lines[1:]


def header(lines, name):
    for line in lines:
        k, _, v = line.partition(":")
        if k.strip().lower() == name.lower():
            return v.strip()
    return ""


def response(code, first, lines):
    reason = {180: "Ringing", 200: "OK", 401: "Unauthorized",
              486: "Busy Here"}.get(code, "Answer")
    out = ["SIP/2.0 %d %s" % (code, reason)]
    for line in lines:
        k = line.partition(":")[0].strip().lower()
        if k in ("via", "from", "call-id", "cseq"):
            out.append(line)
        elif k == "to":
            out.append(line + (";tag=peer" if "tag=" not in line else ""))
    if code == 401:
        out.append('WWW-Authenticate: Digest realm="t",nonce="n"')
    out.append("Content-Length: 0")
    return ("\r\n".join(out) + "\r\n\r\n").encode("latin-1")


def main():
    mode, port, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    answer = 0
    stop_after = 40.0
    args = sys.argv[4:]
    while args:
        if args[0] == "--answer":
            answer = int(args[1])
        elif args[0] == "--stop-after":
            stop_after = float(args[1])
        args = args[2:]
    out = open(log, "w", buffering=1)
    start = None
    deadline = time.monotonic() + stop_after
    answered = set()

    def note(data):
        nonlocal start
        now = time.monotonic()
        if start is None:
            start = now
        first, lines = parse(data)
        every = data.decode("latin-1").split("\r\n")
        out.write("%.3f %s\n" % (now - start, " | ".join(every).rstrip(" |")))
        return first, lines

    if mode == "udp":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", port))
        while time.monotonic() < deadline:
            s.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, peer = s.recvfrom(65536)
            except socket.timeout:
                break
            first, lines = note(data)
            if answer and not first.startswith("SIP/2.0"):
                method = first.split(" ")[0]
                branch = header(lines, "via")
                if answer == 180 and (method != "INVITE" or branch in answered):
                    continue
                answered.add(branch)
                s.sendto(response(answer, first, lines), peer)
    else:
        ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        ls.bind(("127.0.0.1", port))
        ls.listen(8)
        ls.settimeout(stop_after)
        try:
            c, _ = ls.accept()
        except socket.timeout:
            return
        buf = b""
        while time.monotonic() < deadline:
            c.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = c.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            buf += chunk
            while b"\r\n\r\n" in buf:
                head, rest = buf.split(b"\r\n\r\n", 1)
                _, lines = parse(head)
                n = int(header(lines, "content-length") or "0")
                if len(rest) < n:
                    break
                note(head + b"\r\n\r\n" + rest[:n])
                buf = rest[n:]


main()

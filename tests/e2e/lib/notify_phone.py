#!/usr/bin/env python3
"""notify_phone.py PORT LOG: a registered phone on 127.0.0.1:PORT that rings
and never answers. An INVITE gets 180; its CANCEL 200 and the INVITE 487;
NOTIFY, BYE, OPTIONS and any other request 200. Every request's method goes
to LOG as "REQ METHOD", a NOTIFY's body lines as "BODY line"; runs until
killed."""
import re
import socket
import sys

port, log_path = int(sys.argv[1]), sys.argv[2]
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", port))
log = open(log_path, "a", buffering=1)
invites = {}


def headers(text):
    head = text.split("\r\n\r\n", 1)[0].split("\r\n")
    out = []
    for line in head[1:]:
        name = line.split(":", 1)[0].strip().lower()
        out.append((name, line))
    return out


def reply(text, code, reason, cseq=None, tag=False):
    lines = ["SIP/2.0 %d %s" % (code, reason)]
    for name, line in headers(text):
        if name in ("via", "v", "from", "f", "call-id", "i"):
            lines.append(line)
        elif name in ("to", "t"):
            if tag and ";tag=" not in line:
                line += ";tag=phone%d" % port
            lines.append(line)
        elif name == "cseq":
            lines.append(cseq if cseq else line)
    lines.append("Content-Length: 0")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


while True:
    data, peer = sock.recvfrom(65535)
    text = data.decode("latin-1")
    first = text.split("\r\n", 1)[0]
    if first.startswith("SIP/2.0"):
        continue
    method = first.split(" ", 1)[0]
    log.write("REQ %s\n" % method)
    callid = next((l for n, l in headers(text) if n in ("call-id", "i")), "")
    if method == "INVITE":
        invites[callid] = text
        sock.sendto(reply(text, 180, "Ringing", tag=True), peer)
    elif method == "CANCEL":
        sock.sendto(reply(text, 200, "OK", tag=True), peer)
        invite = invites.pop(callid, None)
        if invite:
            cseq = next(l for n, l in headers(invite) if n == "cseq")
            sock.sendto(reply(invite, 487, "Request Terminated", cseq, True),
                        peer)
    elif method == "ACK":
        pass
    else:
        if method == "NOTIFY":
            body = text.split("\r\n\r\n", 1)[1] if "\r\n\r\n" in text else ""
            for line in body.splitlines():
                if line.strip():
                    log.write("BODY %s\n" % line.strip())
        sock.sendto(reply(text, 200, "OK", tag=True), peer)

#!/usr/bin/env python3
"""Sends one INVITE over UDP and logs every response with its arrival time.

  sip_uac.py TARGET_PORT LOG --ack-after S [--prack] [--stop-after S]

After --ack-after seconds it sends the ACK of the last final response (or,
with --prack, a PRACK whose RAck names the reliable provisional response:
"1 CSEQ INVITE") and keeps logging until --stop-after (default ack + 6 s).
LOG gets one line per response: seconds since the INVITE, the status line."""
import socket
import sys
import time


def main():
    port, log = int(sys.argv[1]), sys.argv[2]
    ack_after, prack, stop_after = 8.0, False, None
    args = sys.argv[3:]
    while args:
        if args[0] == "--ack-after":
            ack_after = float(args[1]); args = args[2:]
        elif args[0] == "--stop-after":
            stop_after = float(args[1]); args = args[2:]
        elif args[0] == "--prack":
            prack = True; args = args[1:]
        else:
            args = args[1:]
    if stop_after is None:
        stop_after = ack_after + 6.0
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    me = s.getsockname()[1]
    cseq = 41
    common = ("From: <sip:uac@127.0.0.1>;tag=uac1\r\n"
              "Call-ID: answer-check@uac\r\n")
    invite = ("INVITE sip:probe@127.0.0.1:%d SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bKuacinvite;rport\r\n"
              "Max-Forwards: 70\r\n%s"
              "To: <sip:probe@127.0.0.1:%d>\r\n"
              "CSeq: %d INVITE\r\nSupported: 100rel\r\n"
              "Content-Length: 0\r\n\r\n") % (port, me, common, port, cseq)
    out = open(log, "w", buffering=1)
    start = time.monotonic()
    s.sendto(invite.encode(), ("127.0.0.1", port))
    to_tag = ""
    acked = False
    while True:
        now = time.monotonic() - start
        if now >= stop_after:
            break
        if not acked and now >= ack_after:
            acked = True
            to = "To: <sip:probe@127.0.0.1:%d>%s\r\n" % (port, to_tag)
            if prack:
                msg = ("PRACK sip:probe@127.0.0.1:%d SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bKuacprack;rport\r\n"
                       "Max-Forwards: 70\r\n%s%sCSeq: %d PRACK\r\n"
                       "RAck: 1 %d INVITE\r\nContent-Length: 0\r\n\r\n") % (
                           port, me, common, to, cseq + 1, cseq)
            else:
                msg = ("ACK sip:probe@127.0.0.1:%d SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bKuacack;rport\r\n"
                       "Max-Forwards: 70\r\n%s%sCSeq: %d ACK\r\n"
                       "Content-Length: 0\r\n\r\n") % (port, me, common, to, cseq)
            s.sendto(msg.encode(), ("127.0.0.1", port))
            out.write("%.3f sent %s\n" % (now, "PRACK" if prack else "ACK"))
            continue
        limit = (ack_after if not acked else stop_after) - now
        s.settimeout(max(0.01, limit))
        try:
            data, _ = s.recvfrom(65536)
        except socket.timeout:
            continue
        text = data.decode("latin-1")
        first = text.split("\r\n", 1)[0]
        if " PRACK" in text.split("CSeq:", 1)[-1].split("\r\n", 1)[0]:
            first += " (PRACK)"
        for line in text.split("\r\n"):
            if line.lower().startswith("to:") and "tag=" in line:
                to_tag = ";tag=" + line.split("tag=", 1)[1].split(";")[0].strip()
        out.write("%.3f %s\n" % (time.monotonic() - start, first))


main()

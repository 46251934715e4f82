#!/usr/bin/env python3
"""conference_uac.py OUT USER PASS ROOM TONE START STEPS...: a SIPp scenario
of one conference caller started at START seconds: the INVITE (PCMU)
answered with the digest challenge, 200, ACK, the raw PCMU file TONE
streamed from the media port in a loop, then the steps in order: "at:T"
(wait until T seconds), "keys:DIGITS" (each key an INFO with
application/dtmf-relay, 150 ms apart), "bye" (the caller hangs up) or
"waitbye" (the server's BYE is answered)."""
import sys

out, user, password, room, tone = sys.argv[1:6]
planned = float(sys.argv[6])
steps = sys.argv[7:]

head = """<?xml version="1.0" encoding="ISO-8859-1"?>
<scenario name="conference caller">
"""


def invite(cseq, auth):
    a = "[authentication username=%s password=%s]\n" % (user, password) if auth else ""
    return """  <send retrans="500"><![CDATA[
INVITE sip:%(room)s@localhost SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:%(user)s@localhost>;tag=[call_number]
To: <sip:%(room)s@localhost>
Call-ID: [call_id]
CSeq: %(cseq)d INVITE
Contact: <sip:%(user)s@[local_ip]:[local_port]>
%(auth)sContent-Type: application/sdp
Content-Length: [len]

v=0
o=- 1 1 IN IP4 [local_ip]
s=-
c=IN IP4 [local_ip]
t=0 0
m=audio [media_port] RTP/AVP 0 101
a=rtpmap:0 PCMU/8000
a=rtpmap:101 telephone-event/8000
]]></send>
""" % dict(room=room, user=user, cseq=cseq, auth=a)


def in_dialog(method, cseq, body="", ctype=""):
    extra = "Content-Type: %s\n" % ctype if ctype else ""
    return """  <send retrans="500"><![CDATA[
%(m)s [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:%(user)s@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: %(cseq)d %(m)s
Contact: <sip:%(user)s@[local_ip]:[local_port]>
%(extra)sContent-Length: [len]

%(body)s]]></send>
""" % dict(m=method, user=user, cseq=cseq, extra=extra, body=body)


x = head + invite(1, False)
x += """  <recv response="100" optional="true"/>
  <recv response="401" auth="true"/>
  <send><![CDATA[
ACK sip:%s@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:%s@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Content-Length: 0

]]></send>
""" % (room, user)
x += invite(2, True)
x += """  <recv response="100" optional="true"/>
  <recv response="180" optional="true"/>
  <recv response="183" optional="true"/>
  <recv response="200" rrs="true"/>
  <send><![CDATA[
ACK [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:%s@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 2 ACK
Content-Length: 0

]]></send>
  <nop><action><exec rtp_stream="%s,-1,0"/></action></nop>
""" % (user, tone)
cseq = 3
for step in steps:
    kind, _, arg = step.partition(":")
    if kind == "at":
        wait = int((float(arg) - planned) * 1000)
        if wait > 0:
            x += '  <pause milliseconds="%d"/>\n' % wait
        planned = max(planned, float(arg))
    elif kind == "keys":
        for i, key in enumerate(arg):
            if i:
                x += '  <pause milliseconds="150"/>\n'
                planned += 0.15
            x += in_dialog("INFO", cseq, "Signal=%s\nDuration=160\n" % key,
                           "application/dtmf-relay")
            x += '  <recv response="200"/>\n'
            cseq += 1
    elif kind == "bye":
        x += in_dialog("BYE", cseq)
        x += '  <recv response="200"/>\n'
        cseq += 1
    elif kind == "waitbye":
        x += """  <recv request="BYE"/>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
"""
    else:
        sys.exit("unknown step " + step)
x += "</scenario>\n"
open(out, "w").write(x)

#!/usr/bin/env python3
"""keyed_caller.py OUT DTMF_PCAP STEP...: writes a SIPp scenario of an
extension that calls (digest with @USER@ and @PASS@, PCMA and
telephone-event), is answered, then runs the steps in order:
  rtp:KEYS   each key as RFC 4733 events (a capture made by DTMF_PCAP),
  info:KEYS  each key as an INFO application/dtmf-relay, answered 200,
  pause:MS   waits,
  take_info  takes an INFO of the server (advice of charge), answers 200,
  bye        sends BYE and takes its 200,
  await_bye  takes the server's BYE and answers 200.
Keys are 0-9, * and #. Fields: caller, callee."""
import os
import subprocess
import sys

out, dtmf_pcap, steps = sys.argv[1], sys.argv[2], sys.argv[3:]
sdp = """v=0
o=- 1 1 IN IP4 [local_ip]
s=-
c=IN IP4 [local_ip]
t=0 0
m=audio [media_port] RTP/AVP 8 101
a=rtpmap:8 PCMA/8000
a=rtpmap:101 telephone-event/8000
a=fmtp:101 0-15
"""


def invite(cseq, auth):
    return f"""  <send retrans="500"><![CDATA[
INVITE sip:[field1]@localhost SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To: <sip:[field1]@localhost>
Call-ID: [call_id]
CSeq: {cseq} INVITE
Contact: <sip:[field0]@[local_ip]:[local_port]>
{"[authentication username=@USER@ password=@PASS@]" if auth else ""}
Content-Type: application/sdp
Content-Length: [len]

{sdp}]]></send>
"""


def in_dialog(method, cseq, body="", kind=""):
    extra = f"Content-Type: {kind}\n" if kind else ""
    return f"""  <send retrans="500"><![CDATA[
{method} [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To:[$to]
Call-ID: [call_id]
CSeq: {cseq} {method}
{extra}Content-Length: [len]

{body}]]></send>
  <recv response="200"/>
"""


x = ['<?xml version="1.0" encoding="ISO-8859-1"?>',
     '<scenario name="keyed call">', invite(1, False),
     '  <recv response="100" optional="true"/>',
     '  <recv response="401" auth="true"/>',
     """  <send><![CDATA[
ACK sip:[field1]@localhost SIP/2.0
[last_Via:]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Content-Length: 0

]]></send>""", invite(2, True),
     '  <recv response="100" optional="true"/>',
     '  <recv response="180" optional="true"/>',
     '  <recv response="183" optional="true"/>',
     '  <recv response="200" rtd="true" rrs="true">',
     '    <action><ereg regexp=".*" search_in="hdr" header="To:" '
     'assign_to="to"/></action>',
     '  </recv>',
     """  <send><![CDATA[
ACK [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
Max-Forwards: 70
From: <sip:[field0]@localhost>;tag=[call_number]
To:[$to]
Call-ID: [call_id]
CSeq: 2 ACK
Content-Length: 0

]]></send>"""]
cseq, stamp = 3, 16000
folder = os.path.dirname(os.path.abspath(out))
names = {"*": "star", "#": "pound"}
for step in steps:
    what, _, arg = step.partition(":")
    if what == "rtp":
        for key in arg:
            pcap = os.path.join(folder, f"key{stamp}.pcap")
            subprocess.run([sys.executable, dtmf_pcap, pcap,
                            names.get(key, key), str(stamp)], check=True)
            x.append(f'  <nop><action><exec play_pcap_audio="{pcap}"/>'
                     '</action></nop>')
            x.append('  <pause milliseconds="300"/>')
            stamp += 16000
    elif what == "info":
        for key in arg:
            x.append(in_dialog("INFO", cseq, f"Signal={key}\nDuration=160\n",
                               "application/dtmf-relay"))
            x.append('  <pause milliseconds="150"/>')
            cseq += 1
    elif what == "pause":
        x.append(f'  <pause milliseconds="{int(arg)}"/>')
    elif what == "take_info":
        x.append('  <recv request="INFO"/>')
        x.append("""  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>""")
    elif what == "bye":
        x.append(in_dialog("BYE", cseq))
        cseq += 1
    elif what == "await_bye":
        x.append('  <recv request="BYE"/>')
        x.append("""  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>""")
x.append("</scenario>")
with open(out, "w") as f:
    f.write("\n".join(x) + "\n")

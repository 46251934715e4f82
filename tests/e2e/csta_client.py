#!/usr/bin/python3
"""A CSTA client posting SOAP envelopes to the PBX's web port.

csta_client.py PORT make CALLING CALLED [AUTO]  -> prints the callID
csta_client.py PORT make-refused CALLING CALLED  -> must answer invalidCalledDeviceID
csta_client.py PORT clear CALLID [EXPECT]       EXPECT: ok (default) or the fault value
csta_client.py PORT pickup REQUESTING RINGING
csta_client.py PORT faults                      -> the fault table
With CSTA_LOGIN=ACCOUNT:PASSWORD the requests go through the AJAX "csta"
route of a web session logged in through the login form, else they are
trusted SOAP posts.

Every answer is checked byte for byte against the CSTA envelope (one line,
CR LF at the end) and with xmllint. Exits non-zero on any difference."""
import json
import os
import re
import subprocess
import sys
from xml.sax.saxutils import escape

import requests

PORT = int(sys.argv[1])
URL = "http://127.0.0.1:%d/" % PORT
HEAD = (b'<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope '
        b'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
        b'xmlns:csta="http://www.ecma-international.org/standards/ecma-323/csta/ed4">'
        b'<SOAP-ENV:Body>')
TAIL = b"</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n"
CSTA = "http://www.ecma-international.org/standards/ecma-323/csta/ed4"


def envelope(body, invoke=None):
    header = "<SOAP-ENV:Header><invokeID>%s</invokeID></SOAP-ENV:Header>" % invoke if invoke else ""
    return ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV='
            '"http://schemas.xmlsoap.org/soap/envelope/" xmlns:csta="%s">%s<SOAP-ENV:Body>%s'
            '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (CSTA, header, body))


def web_session():
    login = os.environ.get("CSTA_LOGIN")
    if not login:
        return None
    account, password = login.split(":", 1)
    s = requests.Session()
    # A login takes seconds: CSTA_COOKIES names a file that keeps the
    # session's cookies for the next run.
    jar = os.environ.get("CSTA_COOKIES")
    if jar and os.path.exists(jar):
        with open(jar) as f:
            s.cookies.update(json.load(f))
        return s
    s.get(URL, allow_redirects=False, timeout=30)
    r = s.post(URL + "login.htm", data={"login_account": account, "login_password": password,
                                        "login_type": "auto", "login": "1"},
               allow_redirects=False, timeout=30)
    assert r.status_code == 302, (r.status_code, r.text[:200])
    # An administrator's session starts elsewhere than a user's.
    want = "reg_index.htm" if account == "admin" else "usr_index.htm"
    assert r.headers.get("Location") == want, r.headers.get("Location")
    if jar:
        with open(jar, "w") as f:
            json.dump(s.cookies.get_dict(), f)
    return s


SESSION = web_session()


def post(body):
    url = URL
    # An XML post from the trusted loopback address would be served as a
    # trusted SOAP post, without the session: the page's own type.
    kind = "text/xml; charset=utf-8"
    if SESSION is not None:
        url += "ajax.htm?action=csta&cmd=" + re.match(r"<csta:(\w+)", body).group(1)
        kind = "text/plain"
    r = (SESSION or requests).post(url, data=envelope(body).encode(), timeout=30,
                                   headers={"Content-Type": kind})
    subprocess.run(["xmllint", "--noout", "-"], input=r.content, check=True)
    assert r.content.startswith(HEAD) and r.content.endswith(TAIL), r.content
    assert r.content.count(b"\n") == 1, r.content
    return r.status_code, r.reason, r.content[len(HEAD):-len(TAIL)]


def fault_body(value):
    return ("<SOAP-ENV:Fault><SOAP-ENV:faultcode>Client</SOAP-ENV:faultcode>"
            "<SOAP-ENV:faultstring>CSTA Error</SOAP-ENV:faultstring><SOAP-ENV:detail>"
            '<csta:CSTAErrorCode xmlns:csta="%s"><csta:operation>%s</csta:operation>'
            "</csta:CSTAErrorCode></SOAP-ENV:detail></SOAP-ENV:Fault>" % (CSTA, value)).encode()


def make_body(calling, called, auto=None):
    body = "<csta:MakeCall><csta:callingDevice>%s</csta:callingDevice>" % escape(calling)
    body += "<csta:calledDirectoryNumber>%s</csta:calledDirectoryNumber>" % escape(called)
    if auto is not None:
        body += "<csta:autoOriginate>%s</csta:autoOriginate>" % escape(auto)
    return body + "</csta:MakeCall>"


def pickup_body(requesting, ringing):
    return ("<csta:DirectedPickup><csta:requestingDevice>%s</csta:requestingDevice>"
            "<csta:ringingUser>%s</csta:ringingUser></csta:DirectedPickup>"
            % (escape(requesting), escape(ringing)))


def main():
    cmd = sys.argv[2]
    if cmd == "make":
        auto = sys.argv[5] if len(sys.argv) > 5 else None
        status, reason, body = post(make_body(sys.argv[3], sys.argv[4], auto))
        assert (status, reason) == (200, "Ok"), (status, reason, body)
        m = re.fullmatch(rb"<csta:MakeCallResponse><csta:callingDevice><csta:callID>([^<]+)"
                         rb"</csta:callID><csta:deviceID>([^<]*)</csta:deviceID>"
                         rb"</csta:callingDevice></csta:MakeCallResponse>", body)
        assert m, body
        device = sys.argv[3] if "@" in sys.argv[3] else sys.argv[3] + "@localhost"
        assert m.group(2) == escape(device).encode(), body
        print(m.group(1).decode())
    elif cmd == "make-refused":
        status, reason, body = post(make_body(sys.argv[3], sys.argv[4]))
        assert (status, reason, body) == (500, "Internal Server Error",
                                          fault_body("invalidCalledDeviceID")), body
    elif cmd == "clear":
        expect = sys.argv[4] if len(sys.argv) > 4 else "ok"
        status, reason, body = post("<csta:ClearCall><csta:callToBeCleared>%s"
                                    "</csta:callToBeCleared></csta:ClearCall>" % escape(sys.argv[3]))
        if expect == "ok":
            assert (status, reason, body) == (200, "Ok", b"<csta:ClearCallResponse></csta:ClearCallResponse>"), body
        else:
            assert (status, reason, body) == (500, "Internal Server Error", fault_body(expect)), body
    elif cmd == "pickup":
        status, reason, body = post(pickup_body(sys.argv[3], sys.argv[4]))
        assert (status, reason, body) == (
            200, "Ok", b"<csta:DirectedPickupCallResponse></csta:DirectedPickupCallResponse>"), body
    elif cmd == "faults":
        rows = [
            (make_body("999", "202"), "invalidCalledDeviceID"),
            (make_body("", "202"), "invalidCalledDeviceID"),
            ("<csta:MakeCall><csta:calledDirectoryNumber>202</csta:calledDirectoryNumber>"
             "</csta:MakeCall>", "invalidCalledDeviceID"),
            (make_body("<x>&", "202"), "invalidCalledDeviceID"),
            ("<csta:ClearCall><csta:callToBeCleared><csta:callID>x</csta:callID>"
             "</csta:callToBeCleared></csta:ClearCall>", "invalidConnectionIdentifier"),
            ("<csta:ClearCall><csta:callToBeCleared>nothing</csta:callToBeCleared>"
             "</csta:ClearCall>", "invalidConnectionIdentifier"),
            (pickup_body("999", "202"), "invalidCalledDeviceID"),
        ]
        for body, value in rows:
            status, reason, got = post(body)
            assert (status, reason, got) == (500, "Internal Server Error", fault_body(value)), (body, got)
        # An invokeID in the Header: the answer has no Header.
        r = requests.post(URL, data=envelope(make_body("999", "202"), invoke="42").encode(),
                          headers={"Content-Type": "text/xml"}, timeout=30)
        assert r.content == HEAD + fault_body("invalidCalledDeviceID") + TAIL, r.content
    else:
        raise SystemExit("unknown command " + cmd)


main()

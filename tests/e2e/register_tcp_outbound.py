#!/usr/bin/env python3
"""A device with an outbound flow over TCP: python3 register_tcp_outbound.py
HOST PORT USER PASSWORD STATUS-FILE LOG-FILE.

REGISTER with Supported outbound, +sip.instance and reg-id, answered with
digest: 200 with Require outbound and the requested expiry kept; the
registrations row appears. A double CRLF keep-alive is answered with one
CRLF. Closing the connection removes the binding: the log says so and the
row goes. Exit status 0 when all of that holds.
"""
import hashlib
import re
import socket
import sys
import time

host, port, user, password, status_file, log_file = sys.argv[1:7]
port = int(port)


def fail(why):
    print(why)
    sys.exit(1)


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


s = socket.create_connection((host, port), timeout=5)
local_port = s.getsockname()[1]
call_id = f"outbound-{local_port}@127.0.0.1"
instance = '"<urn:uuid:00000000-0000-1000-8000-000a95a0e128>"'


def register(cseq, authorization=""):
    uri = f"sip:{host}:{port}"
    text = (f"REGISTER {uri} SIP/2.0\r\n"
            f"Via: SIP/2.0/TCP 127.0.0.1:{local_port};branch=z9hG4bKob{cseq}\r\n"
            "Max-Forwards: 70\r\n"
            f"From: <sip:{user}@localhost>;tag=ob1\r\n"
            f"To: <sip:{user}@localhost>\r\n"
            f"Call-ID: {call_id}\r\n"
            f"CSeq: {cseq} REGISTER\r\n"
            f"Contact: <sip:{user}@127.0.0.1:{local_port};transport=tcp>"
            f";+sip.instance={instance};reg-id=1\r\n"
            "Supported: path, outbound\r\n"
            "Expires: 120\r\n"
            f"{authorization}"
            "Content-Length: 0\r\n\r\n")
    s.sendall(text.encode())
    return read_answer()


buffer = b""


def read_answer():
    global buffer
    while b"\r\n\r\n" not in buffer:
        chunk = s.recv(65536)
        if not chunk:
            fail("connection closed by the server")
        buffer += chunk
    head, buffer = buffer.split(b"\r\n\r\n", 1)
    return head.decode(errors="replace")


def header(answer, name):
    for line in answer.split("\r\n"):
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None


def rows():
    time.sleep(0.5)  # the status file is rewritten every 200 ms
    return [r for r in open(status_file).read().splitlines()
            if f" {call_id} " in r]


first = register(1)
if not first.startswith("SIP/2.0 401"):
    fail(first)
www = header(first, "WWW-Authenticate")
realm = re.search(r'realm="([^"]*)"', www).group(1)
nonce = re.search(r'nonce="([^"]*)"', www).group(1)
uri = f"sip:{host}:{port}"
response = md5(f"{md5(f'{user}:{realm}:{password}')}:{nonce}:"
               f"{md5(f'REGISTER:{uri}')}")
ok = register(2, f'Authorization: Digest username="{user}",realm="{realm}",'
                 f'nonce="{nonce}",uri="{uri}",response="{response}",'
                 'algorithm=MD5\r\n')
if not ok.startswith("SIP/2.0 200"):
    fail(ok)
if (header(ok, "Require") or "").lower() != "outbound":
    fail(f"no Require outbound:\n{ok}")
m = re.search(r";expires=(\d+)", header(ok, "Contact") or "")
if not m or not 118 <= int(m.group(1)) <= 122:
    fail(f"expiry not kept:\n{ok}")
if len(rows()) != 1:
    fail(f"no row for {call_id}:\n{open(status_file).read()}")

# Keep-alive: a double CRLF is answered with one CRLF.
s.sendall(b"\r\n\r\n")
s.settimeout(3)
echo = s.recv(16)
if echo != b"\r\n":
    fail(f"keep-alive answer {echo!r}")

s.close()
line = f"Registration {call_id} closed connection, removing it"
for _ in range(50):
    if line in open(log_file, errors="replace").read() and not rows():
        break
    time.sleep(0.1)
else:
    fail(f"after the close: log has the line: "
         f"{line in open(log_file, errors='replace').read()}, rows {rows()}")

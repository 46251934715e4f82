"""A small SIP client over UDP for the end-to-end checks of the digest and
refusal roads: requests built by hand, answers read as text.

Import it with sys.path holding this folder. Every wait is bounded.
"""
import hashlib
import random
import re
import socket
import time


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_response(user, realm, password, method, uri, nonce):
    ha1 = md5(f"{user}:{realm}:{password}")
    ha2 = md5(f"{method}:{uri}")
    return md5(f"{ha1}:{nonce}:{ha2}")


def authorization(user, realm, password, method, uri, nonce, header_uri=None):
    """The Authorization value; header_uri (default uri) is the uri
    parameter written, uri the one the response is computed with."""
    written = uri if header_uri is None else header_uri
    r = digest_response(user, realm, password, method, uri, nonce)
    return (f'Digest username="{user}",realm="{realm}",nonce="{nonce}",'
            f'uri="{written}",response="{r}",algorithm=MD5')


class answer:
    def __init__(self, data, source=None):
        self.text = data.decode(errors="replace")
        self.source = source
        first = self.text.split("\r\n", 1)[0]
        parts = first.split(" ", 2)
        self.code = int(parts[1]) if first.startswith("SIP/2.0") else 0
        self.reason = parts[2] if len(parts) > 2 else ""
        self.arrival = time.monotonic()

    def header(self, name):
        for line in self.text.split("\r\n")[1:]:
            if not line:
                break
            if line.lower().startswith(name.lower() + ":"):
                return line.split(":", 1)[1].strip()
        return None

    def param(self, header, name):
        value = self.header(header) or ""
        m = re.search(name + r'="?([^",]*)"?', value)
        return m.group(1) if m else None


class client:
    """One UDP socket at address:port (port 0: any) talking to server."""

    def __init__(self, address="127.0.0.1", port=0, server=("127.0.0.1", 5060)):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, port))
        self.address, self.port = self.sock.getsockname()
        self.server = server
        self.counter = 0

    def close(self):
        self.sock.close()

    def branch(self):
        self.counter += 1
        return f"z9hG4bK{random.getrandbits(48):x}{self.counter}"

    def request(self, method, ruri, user, host="localhost", call_id=None,
                cseq=1, auth=None, extra="", to_user=None, from_tag=None,
                branch=None, body=""):
        call_id = call_id or f"{random.getrandbits(48):x}@{self.address}"
        to_user = to_user or user
        from_tag = from_tag or f"t{random.getrandbits(32):x}"
        branch = branch or self.branch()
        lines = [
            f"{method} {ruri} SIP/2.0",
            f"Via: SIP/2.0/UDP {self.address}:{self.port};branch={branch};rport",
            "Max-Forwards: 70",
            f"From: <sip:{user}@{host}>;tag={from_tag}",
            f"To: <sip:{to_user}@{host}>",
            f"Call-ID: {call_id}",
            f"CSeq: {cseq} {method}",
            f"Contact: <sip:{user}@{self.address}:{self.port}>",
        ]
        if method == "REGISTER":
            lines.append("Expires: 60")
        if auth:
            lines.append(f"Authorization: {auth}")
        if extra:
            lines.append(extra)
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body)}")
        text = "\r\n".join(lines) + "\r\n\r\n" + body
        self.sock.sendto(text.encode(), self.server)
        return {"call_id": call_id, "from_tag": from_tag, "branch": branch,
                "cseq": cseq, "method": method, "ruri": ruri, "user": user,
                "host": host, "to_user": to_user}

    def ack(self, sent, final):
        """The ACK of a non-2xx final: the INVITE's branch and the To tag."""
        to = final.header("To")
        lines = [
            f"ACK {sent['ruri']} SIP/2.0",
            f"Via: SIP/2.0/UDP {self.address}:{self.port};branch={sent['branch']};rport",
            "Max-Forwards: 70",
            f"From: <sip:{sent['user']}@{sent['host']}>;tag={sent['from_tag']}",
            f"To: {to}",
            f"Call-ID: {sent['call_id']}",
            f"CSeq: {sent['cseq']} ACK",
            "Content-Length: 0",
        ]
        self.sock.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), self.server)

    def receive(self, timeout=2.0, final=True, call_id=None):
        """The next answer (a final one when final), or None after timeout."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data, source = self.sock.recvfrom(65536)
            except socket.timeout:
                return None
            a = answer(data, source)
            if a.code == 0:
                continue
            if call_id and a.header("Call-ID") != call_id:
                continue
            if final and a.code < 200:
                continue
            return a

    def challenged(self, method, ruri, user, **kw):
        """Sends a request without credentials; returns (sent, answer)."""
        sent = self.request(method, ruri, user, **kw)
        a = self.receive(call_id=sent["call_id"])
        if a is not None and method == "INVITE" and a.code >= 300:
            self.ack(sent, a)
        return sent, a

    def answer_challenge(self, sent, challenge, password, header_uri=None,
                         uri=None, user=None):
        """Sends the request again with credentials for the challenge;
        returns (sent, final answer)."""
        nonce = challenge.param("WWW-Authenticate", "nonce")
        realm = challenge.param("WWW-Authenticate", "realm")
        user = user or sent["user"]
        uri = uri or sent["ruri"]
        auth = authorization(user, realm, password, sent["method"], uri, nonce,
                             header_uri)
        again = self.request(sent["method"], sent["ruri"], sent["user"],
                             host=sent["host"], call_id=sent["call_id"],
                             cseq=sent["cseq"] + 1, auth=auth,
                             from_tag=sent["from_tag"],
                             to_user=sent["to_user"])
        a = self.receive(call_id=again["call_id"])
        if a is not None and sent["method"] == "INVITE" and a.code >= 300:
            self.ack(again, a)
        return again, a

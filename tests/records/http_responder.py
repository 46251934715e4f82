# A scripted HTTP server for the client tests: listens on 127.0.0.1:PORT,
# records every request's bytes (one hex line each, in OUT) and answers by
# the request path "/case/NAME" from the table below, each answer a list of
# writes with pauses between them. Writes OUT.ready once it listens and
# OUT.pid with its process id; stops after 60 seconds.
import socket
import sys
import threading
import time

port, out = int(sys.argv[1]), sys.argv[2]

def big_header():
    return [b"HTTP/1.1 200 OK\r\n" + b"X-Fill: " + b"a" * 70000 + b"\r\n\r\n"]

CONFIG = (b'<?xml version="1.0" encoding="utf-8"?>\n<Config><SetSetting name="sys_name">Fetched</SetSetting>'
          b'<SetEntry table="trunks" row="9"><Column name="name">fetched trunk</Column></SetEntry></Config>')

CASES = {
    "length": [b"HTTP/1.1 200 OK\r\nContent-Type: text/xml \r\nContent-Length: 10\r\n\r\n12345", 0.1, b"67890"],
    "chunked": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWi", 0.05,
                b"ki\r\n5\r\npedia\r\n", 0.05, b"0\r\n\r\n"],
    "chunked_q": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked ; q=1\r\n\r\n3\r\nabc\r\n0\r\n\r\n"],
    "continue": [b"HTTP/1.1 100 Continue\r\nContent-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"],
    "continue_split": [b"HTTP/1.1 100 Continue\r\n\r\n", 0.05, b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"],
    "close": [b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nall ", 0.05, b"of it"],
    "compact": [b"HTTP/1.1 201 Created\r\nc: text/plain\r\nl: 3\r\n\r\nabc"],
    "lflf": [b"HTTP/1.1 200 OK\nContent-Length: 2\n\nhi"],
    "crcr": [b"HTTP/1.1 200 OK\rContent-Length: 2\r\rhi"],
    "noword": [b"HTTP/1.1\r\nContent-Length: 0\r\n\r\n"],
    "zz": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\n"],
    "cut": [b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"],
    "cut_chunk": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n"],
    "huge_length": [b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nx"],
    "huge_chunk": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + b"f" * 40 + b"\r\nxx"],
    "big_header": big_header(),
    "big_body": "big",
    "redirect": [b"HTTP/1.1 302 Found\r\nLocation: /case/redirect\r\nContent-Length: 0\r\n\r\n"],
    "error": [b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nerr"],
    "config": [b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(CONFIG)).encode() + b"\r\n\r\n" + CONFIG],
    "config_missing": [b"HTTP/1.1 404 Not Found\r\nContent-Length: " + str(len(CONFIG)).encode() + b"\r\n\r\n" + CONFIG],
    "trickle": "trickle",
    "trickle_forever": "trickle_forever",
    "chunked_forever": "chunked_forever",
    "random": "random",
    "endless_header": "endless_header",
    "silent": "silent",
    "two_mib": [b"HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n" + b"c" * 2097152],
}

# Answers that never end, each write renewing the client's idle wait: the
# first bytes, then a piece every 50 ms for 20 s.
ENDLESS = {
    "trickle_forever": (b"HTTP/1.1 200 OK\r\n", lambda: b"X"),
    "chunked_forever": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                        lambda: b"4\r\nmore\r\n"),
    "random": (b"", lambda: __import__("os").urandom(64).replace(b"\n", b"").replace(b"\r", b"")),
    "endless_header": (b"HTTP/1.1 200 OK\r\n", lambda: b"X-Head: more\r\n"),
}

lock = threading.Lock()

def serve(c):
    c.settimeout(30)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = c.recv(65536)
            if not chunk:
                return
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(rest) < length:
            chunk = c.recv(65536)
            if not chunk:
                break
            rest += chunk
            data += chunk
        with lock:
            with open(out, "a") as f:
                f.write(data.hex() + "\n")
        path = head.split(b" ")[1].decode()
        case = CASES.get(path.split("/")[-1], [b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"])
        if case == "silent":
            time.sleep(20)
            return
        if case == "big":
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n")
            block = b"b" * 65536
            for _ in range(50000000 // 65536):
                c.sendall(block)
            return
        if isinstance(case, str) and case in ENDLESS:
            first, more = ENDLESS[case]
            c.sendall(first)
            for _ in range(400):
                time.sleep(0.05)
                c.sendall(more())
            return
        if case == "trickle":
            text = b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow"
            c.sendall(text[:-4])
            for b in text[-4:]:
                time.sleep(0.25)
                c.sendall(bytes([b]))
            return
        for piece in case:
            if isinstance(piece, float):
                time.sleep(piece)
            else:
                c.sendall(piece)
    except OSError:
        pass
    finally:
        c.close()

s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", port))
s.listen(64)
s.settimeout(60)
with open(out + ".pid", "w") as f:
    f.write(str(__import__("os").getpid()))
open(out + ".ready", "w").close()
try:
    while True:
        c, _ = s.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()
except OSError:
    pass

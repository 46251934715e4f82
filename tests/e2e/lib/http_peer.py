#!/usr/bin/env python3
"""http_peer.py PORT_FILE LOG SCRIPT: an HTTP server on 127.0.0.1 (a port
of its own, written to PORT_FILE) that records every request byte for
byte (appended to LOG, each as a line "=== <length>" and the bytes) and
answers from SCRIPT, a JSON object keyed by SOAPAction (or "*"): status,
body (a text in which "{CallID}" becomes the request's CallID element),
"chunked" (true: the body as chunks), "split" (the answer in that many
writes 100 ms apart), "delay" (seconds before answering), "none" (never
answer) and "close" (close without answering). The script is read again
for every request, so a test can change it between calls."""
import json
import re
import socket
import sys
import threading
import time

port_file, log_path, script_path = sys.argv[1:4]
lock = threading.Lock()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return data
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    m = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", head)
    need = int(m.group(1)) if m else 0
    while len(rest) < need:
        piece = conn.recv(65536)
        if not piece:
            break
        rest += piece
        data += piece
    return data


def answer(conn):
    with conn:
        while True:
            data = read_request(conn)
            if not data:
                return
            with lock, open(log_path, "ab") as log:
                log.write(b"=== %d\n" % len(data) + data + b"\n")
            m = re.search(rb"(?i)\r\nsoapaction:\s*([^\r]*)", data)
            action = m.group(1).decode() if m else ""
            with open(script_path) as f:
                script = json.load(f)
            rule = script.get(action, script.get("*", {}))
            call = re.search(rb"<CallID>([^<]*)</CallID>", data)
            body = rule.get("body", "").replace(
                "{CallID}", call.group(1).decode() if call else "").encode()
            time.sleep(rule.get("delay", 0))
            if rule.get("none"):
                time.sleep(3600)
            if rule.get("close"):
                return
            head = b"HTTP/1.1 %d X\r\nContent-Type: text/xml\r\n" % rule.get(
                "status", 200)
            if rule.get("chunked"):
                payload = head + b"Transfer-Encoding: chunked\r\n\r\n"
                half = len(body) // 2
                for part in (body[:half], body[half:]):
                    payload += b"%x;ext=1\r\n" % len(part) + part + b"\r\n"
                payload += b"0\r\n\r\n"
            else:
                payload = head + b"Content-Length: %d\r\n\r\n" % len(body) + body
            n = max(1, rule.get("split", 1))
            step = (len(payload) + n - 1) // n
            for i in range(0, len(payload), step):
                conn.sendall(payload[i:i + step])
                if n > 1:
                    time.sleep(0.1)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
import os
os.rename(port_file + ".tmp", port_file)
while True:
    c, _ = listener.accept()
    threading.Thread(target=answer, args=(c,), daemon=True).start()

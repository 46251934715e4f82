# The decision server of an IVR node for the end-to-end test: answers every
# POST by the mode in the file MODE (read per request) and appends each
# request (its head and body, hex) to OUT, one line each. Modes: "dest X"
# (an IVROutput naming the asking call's CallID and destination X), "empty"
# (an empty Destination), "500", "garbage", "big" (a 50 MB body), "cut"
# (closes in the middle of the body), "redirect" (302 to itself), "silent"
# (never answers), "trickle" (a status line, then a byte a second). Listens on PORT of every address (all of loopback in the
# test's namespace); writes OUT.ready once it listens. Args: PORT OUT MODE.
import re
import socket
import sys
import threading
import time

port, out, mode_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lock = threading.Lock()


def reply_for(mode, body):
    m = re.search(rb"<CallID>([^<]*)</CallID>", body)
    call_id = m.group(1) if m else b""
    def ok(dest):
        doc = (b'<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
               b'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
               b"<IVROutput><CallID>" + call_id + b"</CallID><Destination>" + dest +
               b"</Destination></IVROutput></soap:Body></soap:Envelope>")
        return (b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n"
                % len(doc)) + doc
    if mode.startswith("dest "):
        return ok(mode[5:].encode())
    if mode == "empty":
        return ok(b"")
    if mode == "500":
        return b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror"
    if mode == "garbage":
        return b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n<html>x</ht"
    if mode == "cut":
        return b"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<soap:Envelope>"
    if mode == "redirect":
        return b"HTTP/1.1 302 Found\r\nLocation: /ivr\r\nContent-Length: 0\r\n\r\n"
    return None


def serve(c):
    try:
        c.settimeout(90)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = c.recv(65536)
            if not chunk:
                return
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        m = re.search(rb"\r\nContent-Length: (\d+)", head)
        length = int(m.group(1)) if m else 0
        while len(body) < length:
            chunk = c.recv(65536)
            if not chunk:
                break
            body += chunk
        with lock:
            with open(out, "a") as f:
                f.write((head + b"\r\n\r\n" + body).hex() + "\n")
        mode = open(mode_file).read().strip()
        if mode == "silent":
            time.sleep(80)
            return
        if mode == "trickle":
            c.sendall(b"HTTP/1.1 200 OK\r\n")
            for _ in range(80):
                time.sleep(1)
                c.sendall(b"X")
            return
        if mode == "big":
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n")
            block = b"b" * 65536
            for _ in range(50000000 // 65536):
                c.sendall(block)
            return
        c.sendall(reply_for(mode, body))
    except OSError:
        pass
    finally:
        c.close()


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", port))
s.listen(64)
open(out + ".ready", "w").close()
while True:
    conn, _ = s.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()

# A TCP relay between the SQL client and MariaDB that cuts its first
# connection at a chosen point: listens on 127.0.0.1:PORT, forwards to
# 127.0.0.1:TARGET, and on the first connection watches the client's
# packets for the one named by CUT. Every later connection passes through.
# Writes OUT.ready once it listens and one line to OUT when it has cut.
# Stops after 120 seconds without a connection.
#
# CUT: greeting (the client's login is never forwarded), login, init_db,
# start, mark, record, record2 (the second record of the connection),
# commit (each forwarded, then both directions cut before the server's
# answer comes back), commit_ok (the COMMIT's answer goes back, then the
# connection is cut).
import socket
import sys
import threading
import time

port, target, cut, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]


def kind(packet):
    payload = packet[4:]
    if packet[3] == 1:
        return "login"
    if payload[:1] == b"\x02":
        return "init_db"
    text = payload[1:]
    if text == b"START TRANSACTION":
        return "start"
    if text.startswith(b"INSERT INTO `deravud_delivered`"):
        return "mark"
    if text.startswith(b"INSERT INTO cdr") or text.startswith(b"INSERT INTO `cdr`"):
        return "record"
    if text == b"COMMIT":
        return "commit"
    return "other"


def read_packet(c):
    head = b""
    while len(head) < 4:
        chunk = c.recv(4 - len(head))
        if not chunk:
            return None
        head += chunk
    n = head[0] | head[1] << 8 | head[2] << 16
    body = b""
    while len(body) < n:
        chunk = c.recv(n - len(body))
        if not chunk:
            return None
        body += chunk
    return head + body


def pump(src, dst, state):
    try:
        while True:
            data = src.recv(65536)
            if not data or state["hold"]:
                break
            dst.sendall(data)
    except OSError:
        pass


def close_both(a, b):
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def watched(client, server):
    state = {"hold": False}
    back = threading.Thread(target=pump, args=(server, client, state))
    back.start()
    want = "commit" if cut == "commit_ok" else cut
    want = "login" if cut == "greeting" else want
    want = "record" if cut == "record2" else want
    skip = 1 if cut == "record2" else 0
    try:
        while True:
            p = read_packet(client)
            if p is None:
                break
            if kind(p) == want and skip:
                skip -= 1
            elif kind(p) == want:
                if cut != "commit_ok":
                    state["hold"] = True
                if cut != "greeting":
                    server.sendall(p)
                time.sleep(0.5)
                break
            server.sendall(p)
    except OSError:
        pass
    state["hold"] = True
    close_both(client, server)
    back.join()
    with open(out, "a") as f:
        f.write("cut %s\n" % cut)


def passed(client, server):
    state = {"hold": False}
    a = threading.Thread(target=pump, args=(client, server, state))
    b = threading.Thread(target=pump, args=(server, client, state))
    a.start()
    b.start()
    a.join()
    close_both(client, server)
    b.join()


def main():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    s.settimeout(120)
    open(out + ".ready", "w").close()
    first = True
    try:
        while True:
            c, _ = s.accept()
            up = socket.create_connection(("127.0.0.1", target))
            t = threading.Thread(target=watched if first else passed, args=(c, up))
            t.daemon = True
            t.start()
            first = False
    except OSError:
        pass


main()

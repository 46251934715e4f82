# Many small HTTP servers in one process for the client's side-by-side
# tests: listens on 127.0.0.1 at every port of the list; a port marked
# "s" (as "18201s") accepts and never answers, the others answer each
# request DELAY seconds after it arrived with 200 and the port as body.
# Appends "open PORT" and "close PORT" (before the answer leaves) per
# connection to OUT, and the largest number of connections open at once
# (until the answer leaves), over all ports, to OUT.max.
# Writes OUT.ready once every port listens and OUT.pid; stops after 60 s.
import os
import socket
import sys
import threading
import time

out, delay = sys.argv[1], float(sys.argv[2])
ports = sys.argv[3:]
lock = threading.Lock()
state = {"open": 0, "max": 0}

def note(text):
    with lock:
        with open(out, "a") as f:
            f.write(text + "\n")

def serve(c, port, silent):
    left = []
    # Noted once, before the answer leaves: the client may open the next
    # connection as soon as it has read it.
    def leave():
        if not left:
            left.append(1)
            with lock:
                state["open"] -= 1
            note("close %d" % port)
    with lock:
        state["open"] += 1
        state["max"] = max(state["max"], state["open"])
        with open(out + ".max", "w") as f:
            f.write(str(state["max"]))
    note("open %d" % port)
    try:
        c.settimeout(30)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = c.recv(65536)
            if not chunk:
                return
            data += chunk
        if silent:
            time.sleep(20)
            return
        time.sleep(delay)
        body = str(port).encode()
        # a connection counts until its answer leaves: the client may open
        # the next one as soon as it has read it
        leave()
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
    except OSError:
        pass
    finally:
        leave()
        c.close()

def listen(port_arg):
    silent = port_arg.endswith("s")
    port = int(port_arg.rstrip("s"))
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(2000)
    return s, port, silent

listeners = [listen(p) for p in ports]

def accept_loop(s, port, silent):
    while True:
        c, _ = s.accept()
        threading.Thread(target=serve, args=(c, port, silent), daemon=True).start()

for l in listeners:
    threading.Thread(target=accept_loop, args=l, daemon=True).start()
with open(out + ".pid", "w") as f:
    f.write(str(os.getpid()))
open(out + ".ready", "w").close()
time.sleep(60)

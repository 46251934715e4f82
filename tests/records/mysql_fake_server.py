# A byte-level MySQL server for the client tests: listens on 127.0.0.1:PORT,
# serves one connection after another, each in the next MODE of the comma
# list (the last mode repeats), and writes every packet it receives to OUT,
# one line "CONNECTION HEX" each (header and payload). Writes OUT.ready once
# it listens. Answers every command with OK; COM_QUIT closes. Stops after
# 60 seconds without a connection.
#
# Modes: normal, split (the greeting in two segments 50 ms apart), bytewise
# (one byte a segment), with_ok (the greeting and the login's OK in one
# segment), v9, no41, nosecure, short, hang16m (a 16 MB length announced and
# never sent), huge (0xFFFFFF announced), switch (an authentication switch),
# infile (a LOCAL INFILE request answers the first COM_QUERY), garbage,
# close_after_commit (the connection ends after the first COMMIT's OK, as
# a server's idle time-out ends it).
import socket
import struct
import sys
import time

SCRAMBLE = bytes(range(0x41, 0x41 + 20))
OK = b"\x00\x00\x00\x02\x00\x00\x00"


def packet(seq, payload):
    return struct.pack("<I", len(payload))[:3] + bytes([seq]) + payload


def greeting(version=10, caps=0xF7FF | 0x200 | 0x8000, short=False):
    p = bytes([version]) + b"5.5.5-10.11.0-fake\x00" + struct.pack("<I", 77)
    p += SCRAMBLE[:8] + b"\x00" + struct.pack("<H", caps & 0xFFFF) + b"\x08"
    p += b"\x02\x00" + struct.pack("<H", caps >> 16) + b"\x15" + b"\x00" * 10
    if short:
        return packet(0, p + SCRAMBLE[8:14])
    return packet(0, p + SCRAMBLE[8:] + b"\x00mysql_native_password\x00")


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
        chunk = c.recv(min(65536, n - len(body)))
        if not chunk:
            return None
        body += chunk
    return head + body


def send_greeting(c, mode):
    g = greeting()
    if mode == "split":
        c.sendall(g[:20])
        time.sleep(0.05)
        c.sendall(g[20:])
    elif mode == "bytewise":
        for b in g:
            c.sendall(bytes([b]))
            time.sleep(0.001)
    elif mode == "with_ok":
        c.sendall(g + packet(2, OK))
    elif mode == "v9":
        c.sendall(greeting(version=9))
    elif mode == "no41":
        c.sendall(greeting(caps=0x8000 | 0x1))
    elif mode == "nosecure":
        c.sendall(greeting(caps=0x200 | 0x1))
    elif mode == "short":
        c.sendall(greeting(short=True))
    elif mode == "hang16m":
        c.sendall(b"\xfe\xff\xff\x00" + b"\x0a" * 100)
    elif mode == "huge":
        c.sendall(b"\xff\xff\xff\x00" + b"\x0a" * 100)
    elif mode == "garbage":
        c.sendall(b"\x07\x00\x00\x00garbage!")
    else:
        c.sendall(g)


def serve(c, number, mode, log):
    send_greeting(c, mode)
    if mode in ("v9", "no41", "nosecure", "short", "hang16m", "huge",
                "garbage"):
        # Wait for the client to give up.
        while read_packet(c) is not None:
            pass
        return
    queries = 0
    while True:
        p = read_packet(c)
        if p is None:
            return
        log.write("%d %s\n" % (number, p.hex()))
        log.flush()
        seq, command = p[3], p[4:5]
        if seq == 1:  # the login
            if mode == "switch":
                c.sendall(packet(2, b"\xfemysql_old_password\x00" + SCRAMBLE))
            elif mode != "with_ok":
                c.sendall(packet(2, OK))
        elif command == b"\x01":
            return
        elif command == b"\x03" and mode == "infile" and queries == 0:
            queries += 1
            c.sendall(packet(1, b"\xfb/etc/passwd"))
        else:
            c.sendall(packet(seq + 1, OK))
            if mode == "close_after_commit" and p[5:] == b"COMMIT":
                return


def main():
    port, modes, out = int(sys.argv[1]), sys.argv[2].split(","), sys.argv[3]
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    s.settimeout(60)
    log = open(out, "w")
    open(out + ".ready", "w").close()
    number = 0
    try:
        while True:
            c, _ = s.accept()
            mode = modes[min(number, len(modes) - 1)]
            c.settimeout(60)
            try:
                serve(c, number, mode, log)
            except OSError:
                pass
            c.close()
            number += 1
    except OSError:
        pass


main()

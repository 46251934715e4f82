#!/usr/bin/env python3
"""Raw SIP peer for the transport checks: python3 sip_peer.py COMMAND ARGS.

wait-udp HOST PORT    waits up to 10 s until an OPTIONS over UDP is answered
rport HOST PORT       a Via of another host from 127.0.0.1:40001 gets its
                      answer there with received and rport
repeat HOST PORT      the same OPTIONS twice: two identical answers
no-connections PORT   within 5 s no TCP connection to PORT is established
framing HOST PORT     TCP: two requests in one write, one in three parts, CR LF
                      first
paced HOST PORT       ten TCP clients at once with sip_rate 2: answers spread,
                      the last after at least 4 s
Exit status 0 when the check holds.
"""
import socket
import subprocess
import sys
import threading
import time


def options(branch, via_host="127.0.0.1", via_port=40001, transport="UDP",
            call_id=None):
    return ("OPTIONS sip:pbx@127.0.0.1 SIP/2.0\r\n"
            f"Via: SIP/2.0/{transport} {via_host}:{via_port};branch={branch};rport\r\n"
            "Max-Forwards: 70\r\n"
            "From: <sip:peer@127.0.0.1>;tag=p1\r\n"
            "To: <sip:pbx@127.0.0.1>\r\n"
            f"Call-ID: {call_id or branch}@peer\r\n"
            "CSeq: 1 OPTIONS\r\n"
            "Content-Length: 0\r\n\r\n").encode()


def udp(port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", port))
    s.settimeout(2)
    return s


def fail(why):
    print(why)
    sys.exit(1)


def wait_udp(host, port):
    s = udp()
    end = time.time() + 10
    n = 0
    while time.time() < end:
        n += 1
        s.sendto(options(f"z9hG4bKwait{n}", via_port=s.getsockname()[1]),
                 (host, port))
        try:
            if s.recv(65536).startswith(b"SIP/2.0 200"):
                return
        except socket.timeout:
            pass
    fail("no answer")


def rport(host, port):
    s = udp(40001)
    s.sendto(options("z9hG4bKrport1", via_host="192.0.2.1", via_port=5099),
             (host, port))
    answer, source = s.recvfrom(65536)
    text = answer.decode(errors="replace")
    if "received=127.0.0.1;rport=40001" not in text:
        fail(text)


def repeat(host, port):
    s = udp()
    m = options("z9hG4bKrepeat1", via_port=s.getsockname()[1])
    s.sendto(m, (host, port))
    first = s.recv(65536)
    s.sendto(m, (host, port))
    second = s.recv(65536)
    if first != second or not first.startswith(b"SIP/2.0 200"):
        fail(f"{first!r}\n{second!r}")


def established(port):
    out = subprocess.run(["ss", "-Htn", "state", "established",
                          f"( sport = :{port} )"],
                         capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line.strip()]


def no_connections(port):
    end = time.time() + 5
    while time.time() < end:
        if not established(port):
            return
        time.sleep(0.1)
    fail("\n".join(established(port)))


def read_answers(c, count, seconds=2):
    c.settimeout(seconds)
    data = b""
    while data.count(b"SIP/2.0 ") < count:
        try:
            chunk = c.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    return data


def framing(host, port):
    c = socket.create_connection((host, port))
    a = options("z9hG4bKtcpa", transport="TCP")
    b = options("z9hG4bKtcpb", transport="TCP")
    c.sendall(a + b)
    data = read_answers(c, 2)
    if data.count(b"SIP/2.0 200") != 2 or data.find(b"z9hG4bKtcpa") > data.find(
            b"z9hG4bKtcpb"):
        fail(data.decode(errors="replace"))
    m = b"\r\n" + options("z9hG4bKtcpc", transport="TCP")
    c.sendall(m[:15])
    time.sleep(0.2)
    c.sendall(m[15:50])
    time.sleep(0.2)
    if read_answers(c, 1, 0.2):
        fail("answered before the message was complete")
    c.sendall(m[50:])
    if read_answers(c, 1).count(b"SIP/2.0 200") != 1:
        fail("no answer to the message in three parts")


def paced(host, port):
    times = []
    lock = threading.Lock()
    start = time.time()

    def client(n):
        c = socket.create_connection((host, port))
        c.sendall(options(f"z9hG4bKpace{n}", transport="TCP"))
        if b"SIP/2.0 200" in read_answers(c, 1, 15):
            with lock:
                times.append(time.time() - start)
        c.close()

    threads = [threading.Thread(target=client, args=(n,)) for n in range(10)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    times.sort()
    if len(times) != 10 or times[-1] < 3.9 or times[0] > 1.5:
        fail(f"answer times {times}")


def main():
    cmd = sys.argv[1]
    if cmd == "wait-udp":
        wait_udp(sys.argv[2], int(sys.argv[3]))
    elif cmd == "rport":
        rport(sys.argv[2], int(sys.argv[3]))
    elif cmd == "repeat":
        repeat(sys.argv[2], int(sys.argv[3]))
    elif cmd == "no-connections":
        no_connections(int(sys.argv[2]))
    elif cmd == "framing":
        framing(sys.argv[2], int(sys.argv[3]))
    elif cmd == "paced":
        paced(sys.argv[2], int(sys.argv[3]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()

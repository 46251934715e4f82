#!/usr/bin/python3
"""SOAP requests per second over keep-alive connections, beside a static file.

python3 soap_load.py PORT SESSION [SECONDS] [CONNECTIONS]
  against a server on 127.0.0.1:PORT whose users table the caller has
  filled with param1 "load0" to "load9" and whose html folder holds
  s256.css and s512.css (bench/soap_load.sh does). For each load,
  CONNECTIONS threads (default 4), each with one HTTP/1.1 connection kept
  open, post for SECONDS (default 5) and every answer is checked: DBGet of
  one column, DBSearch over the users rows with one condition,
  CreateExtension then DeleteExtension of a number of the thread's own (a
  pair counts once), and GETs of the two static files with the session
  cookie SESSION (sizes near the SOAP answers'). Prints one line per load:
  requests/s, answers checked, failures, the mean answer size. Exits 1 on
  a wrong answer or when a pair left its account behind.
"""
import http.client
import re
import sys
import threading
import time

PORT = int(sys.argv[1])
SESSION = sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
CONNECTIONS = int(sys.argv[4]) if len(sys.argv) > 4 else 4
ROW = 0  # a users row of the fill, found first
HEAD = {"Content-Type": "text/xml"}


def envelope(body):
    return ("<Envelope><Body>%s</Body></Envelope>" % body).encode()


def post(conn, body):
    conn.request("POST", "/", body=body, headers=HEAD)
    r = conn.getresponse()
    return r.status, r.read()


def dbget(conn, n):
    s, c = post(conn, envelope("<DBGet><Table>users</Table><Index>%d</Index>"
                               "<Column><Name>param1</Name></Column></DBGet>" % ROW))
    return s == 200 and b"<Name>param1</Name><Value>load" in c, len(c)


def dbsearch(conn, n):
    s, c = post(conn, envelope("<DBSearch><Table>users</Table><Max>20</Max>"
                               "<Column><Name>param1</Name><Value>load7</Value>"
                               "</Column></DBSearch>"))
    return s == 200 and c.count(b"<Index>") == 20, len(c)


def create_delete(conn, n):
    number = "8%05d" % n
    s1, c1 = post(conn, envelope("<CreateExtension><Extension>%s</Extension>"
                                 "<Domain>localhost</Domain></CreateExtension>"
                                 % number))
    made = re.search(rb"<Index>([1-9][0-9]*)</Index>", c1) is not None
    s2, c2 = post(conn, envelope("<DeleteExtension><Extension>%s</Extension>"
                                 "<Domain>localhost</Domain></DeleteExtension>"
                                 % number))
    return (s1 == s2 == 200 and made and b"<Ok>true</Ok>" in c2,
            len(c1) + len(c2))


def static_file(name, size):
    def get(conn, n):
        conn.request("GET", "/" + name, headers={"Cookie": "session=" + SESSION})
        r = conn.getresponse()
        c = r.read()
        return r.status == 200 and len(c) == size, len(c)
    return get


def run(name, one):
    counts = [[0, 0, 0] for _ in range(CONNECTIONS)]  # done, failed, bytes
    stop = time.monotonic() + SECONDS

    def worker(k):
        conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=30)
        n = k * 1000000
        while time.monotonic() < stop:
            ok, size = one(conn, n)
            n += 1
            counts[k][0] += 1
            counts[k][1] += 0 if ok else 1
            counts[k][2] += size
        conn.close()

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(CONNECTIONS)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - start
    done = sum(c[0] for c in counts)
    failed = sum(c[1] for c in counts)
    size = sum(c[2] for c in counts) / max(done, 1)
    print("%-28s %8.0f /s  %7d answers  %d wrong  %6.0f bytes each"
          % (name, done / took, done, failed, size), flush=True)
    return failed


def accounts():
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=30)
    s, c = post(conn, envelope("<DBSearch><Table>users</Table><Max>1000000</Max>"
                               "<Column><Name>type</Name><Value>extensions</Value>"
                               "</Column></DBSearch>"))
    conn.close()
    return c.count(b"<Index>")


def main():
    global ROW
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=30)
    s, c = post(conn, envelope("<DBSearch><Table>users</Table><Max>1</Max><Column>"
                               "<Name>param1</Name><Value>load7</Value></Column>"
                               "</DBSearch>"))
    ROW = int(re.search(rb"<Index>(\d+)</Index>", c).group(1))
    conn.close()
    before = accounts()
    bad = 0
    bad += run("DBGet one column", dbget)
    bad += run("DBSearch, 1 condition", dbsearch)
    bad += run("CreateExtension+Delete pair", create_delete)
    bad += run("GET 256-byte file", static_file("s256.css", 256))
    bad += run("GET 512-byte file", static_file("s512.css", 512))
    after = accounts()
    if after != before:
        print("extensions before the pairs %d, after %d" % (before, after))
    return 1 if bad or after != before else 0


sys.exit(main())

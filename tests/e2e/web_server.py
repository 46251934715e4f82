"""End-to-end checks of the web server (run by web_server.sh inside its own
network namespace): sessions and logins with Python requests, files and
downloads, and bounded answers to hostile clients over raw sockets.

Args: working folder of server A (port 18080, long sessions), of server B
(port 18081, session_timeout 4), the administrator's password of A.
Cases that wait (redirects 2 s, failed logins 5 s) run in threads.
"""

import io
import os
import re
import socket
import subprocess
import sys
import tarfile
import threading
import time

import requests
from PIL import Image

work_a, work_b, admin_pw = sys.argv[1], sys.argv[2], sys.argv[3]
A = "http://127.0.0.1:18080/"
B = "http://127.0.0.1:18081/"
failures = []
passed = [0]
lock = threading.Lock()


def check(cond, what):
    with lock:
        if cond:
            passed[0] += 1
        else:
            failures.append(what)
            print("FAIL:", what, flush=True)


def raw(request, port=18080, source="127.0.0.1", wait=8.0, chunks=None):
    """Sends bytes (or a list of pieces with pauses) and returns what came
    back until the server closed or nothing came for `wait` seconds."""
    s = socket.socket()
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    s.settimeout(wait)
    for piece in chunks or [request]:
        s.sendall(piece)
        if chunks:
            time.sleep(0.2)
    got = b""
    try:
        while True:
            data = s.recv(65536)
            if not data:
                break
            got += data
    except socket.timeout:
        pass
    except ConnectionResetError:
        pass
    s.close()
    return got


def log_has(work, text):
    with open(os.path.join(work, "stderr.txt"), errors="replace") as f:
        return text in f.read()


def session_id(response):
    return response.cookies.get("session")


def admin_session(base=A, pw=None):
    s = requests.Session()
    s.get(base, allow_redirects=False)
    r = s.post(base + "login.htm", data={
        "login_account": "admin", "login_password": pw or admin_pw,
        "login_type": "auto", "login": "1"}, allow_redirects=False)
    return s, r


# ---- Sessions and logins -------------------------------------------------

def sessions():
    s = requests.Session()
    r = s.get(A, allow_redirects=False)
    check(r.status_code == 302 and r.headers["Location"] == "login.htm",
          "root without cookie redirects to login.htm")
    old = session_id(r)
    check(old is not None and re.fullmatch("[0-9a-z]{20}", old),
          "session id of 20 [0-9a-z]: %r" % old)
    raw_cookie = r.raw.headers.get("Set-Cookie", "")
    check(all(a in raw_cookie for a in ("Path=/", "HttpOnly",
                                         "SameSite=Strict")),
          "cookie attributes: %r" % raw_cookie)
    check("Secure" not in raw_cookie, "no Secure over plain HTTP")
    r = s.post(A + "login.htm", data={
        "login_account": "admin", "login_password": admin_pw,
        "login_type": "auto", "login": "1"}, allow_redirects=False)
    new = session_id(r)
    check(r.status_code == 302 and r.headers["Location"] == "reg_index.htm",
          "administrator login redirects to reg_index.htm")
    check(new and new != old, "login moves the session to a new id")
    r = requests.get(A + "reg_index.htm", cookies={"session": old},
                     allow_redirects=False)
    check(r.status_code == 302, "the old id no longer works")
    r = s.get(A + "reg_index.htm")
    check("REG-INDEX" in r.text, "logged in page")
    r = s.get(A + "logout.htm")
    check("LOGIN-PAGE" in r.text, "logout shows the login page")
    r = s.get(A + "reg_index.htm", allow_redirects=False)
    check("LOGIN-PAGE" in r.text, "after logout the login page")


def expiry_and_remembered():
    s = requests.Session()
    s.get(B, allow_redirects=False)
    r = s.post(B + "login.htm", data={
        "login_account": "201", "login_password": "web201",
        "login_type": "auto", "login": "1"}, allow_redirects=False)
    check(r.status_code == 302, "B: user login")
    r = s.get(B + "usr_index.htm", allow_redirects=False)
    check("USR-INDEX" in r.text, "B: logged in")
    time.sleep(5)
    r = s.get(B + "usr_index.htm", allow_redirects=False)
    check(r.status_code == 302 and r.headers["Location"] == "login.htm",
          "B: session gone after session_timeout 4")
    # The remembered login of a user: restored at its level under a new id.
    s = requests.Session()
    s.get(B, allow_redirects=False)
    r = s.post(B + "login.htm", data={
        "login_account": "201", "login_password": "web201",
        "login_type": "auto", "login": "1", "login_cookie": "true"},
        allow_redirects=False)
    raw_cookie = r.raw.headers.get("Set-Cookie", "")
    check(r.headers.get("Location") == "usr_index.htm",
          "user login: %s" % r.headers.get("Location"))
    m = re.match(r'session="([0-9a-z]{20}) 201 user ([0-9a-f]{40})"; '
                 r'expires=\w{3}, \d\d-\w{3}-\d{4} \d\d:\d\d:\d\d GMT; '
                 r'Path=/; HttpOnly; SameSite=Strict$', raw_cookie)
    check(m is not None, "remembered cookie: %r" % raw_cookie)
    if not m:
        return
    remembered = '"%s 201 user %s"' % (m.group(1), m.group(2))
    time.sleep(5)
    r = requests.get(B + "usr_index.htm", cookies={"session": remembered},
                     allow_redirects=False)
    check(r.status_code == 302 and r.headers["Location"] == "usr_index.htm",
          "restored with a redirect to the same target: %s %s" %
          (r.status_code, r.headers.get("Location")))
    restored = r.raw.headers.get("Set-Cookie", "")
    new_id = re.match(r'session="([0-9a-z]{20}) ', restored)
    check(new_id and new_id.group(1) != m.group(1),
          "restored under a new id: %r" % restored)
    if new_id:
        r = requests.get(B + "usr_index.htm",
                         cookies={"session": new_id.group(1)})
        check("USR-INDEX" in r.text, "restored session at user level")
    for forged in ('"%s 201 domain %s"' % (m.group(1), m.group(2)),
                   '"%s 201 user %s"' % (m.group(1), "0" * 40)):
        r = requests.get(B + "usr_index.htm", cookies={"session": forged},
                         allow_redirects=False)
        check(r.status_code == 302 and r.headers["Location"] == "login.htm",
              "forged cookie not restored: %s" % forged)
    check(log_has(work_b, "Session could not be restored"),
          "log of a refused restore")


def login_cases():
    """Part of the login table, each case in its own thread."""
    def form(account, pw, type_="auto", extra=None, base=A):
        s = requests.Session()
        s.get(base, allow_redirects=False)
        data = {"login_account": account, "login_password": pw,
                "login_type": type_, "login": "1"}
        data.update(extra or {})
        t = time.monotonic()
        r = s.post(base + "login.htm", data=data, allow_redirects=False)
        return r, time.monotonic() - t

    def wrong_password():
        r, t = form("admin", "nope")
        check("LOGIN-PAGE" in r.text and t >= 4.9,
              "wrong password: login page after 5 s (%.1f)" % t)
    def empty_admin_password():
        r, t = form("admin", "", base=B)
        check("LOGIN-PAGE" in r.text, "empty pw_pass admits no form login")
    def system_type_other_account():
        r, t = form("201", "web201", "system")
        check("LOGIN-PAGE" in r.text, "type system with an extension")
    def domain_without_admin():
        r, t = form("201", "web201", "domain")
        check("LOGIN-PAGE" in r.text and t < 4,
              "type domain without admin: login page, no delay (%.1f)" % t)
    def domain_admin():
        r, t = form("202", "web202", "domain")
        check(r.headers.get("Location") == "dom_index.htm",
              "domain administrator login")
    def by_phone_number():
        r, t = form("(555) 123-4567", "web202", "auto",
                    {"login_extension": "202"})
        check(r.headers.get("Location") == "dom_index.htm",
              "login_extension with a phone number: %s" %
              r.headers.get("Location"))
    def panel():
        r = requests.post(A + "pac_login.htm", data={
            "login_account": "201@localhost", "login_password": "web201"},
            allow_redirects=False)
        check(r.status_code == 302 and r.headers["Location"] == "pac_user.htm",
              "operator panel login")
        r = requests.post(A + "pac_login.htm", data={
            "login_account": "201@localhost", "login_password": "x"})
        check(r.status_code == 404 and
              "Username or password are not correct" in r.text,
              "operator panel login refused")
    def trusted():
        r = raw(b"GET /reg_index.htm HTTP/1.1\r\n\r\n", source="127.0.0.2")
        check(b"302 Moved" in r and b"Location: reg_index.htm" in r and
              b"Set-Cookie: session=" in r, "trusted address logged in")
        r = raw(b"GET /reg_index.htm HTTP/1.1\r\n\r\n")
        check(b"Location: login.htm" in r, "127.0.0.1 is not trusted")
    threads = [threading.Thread(target=f) for f in (
        wrong_password, empty_admin_password, system_type_other_account,
        domain_without_admin, domain_admin, by_phone_number, panel, trusted)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check(log_has(work_a, "Login attempt with wrong password"),
          "log of a wrong password")


def guessing():
    """Six wrong passwords from 127.0.0.4, then the right one is refused;
    another address logs in meanwhile."""
    def attempt(pw, source):
        s = socket.socket()
        s.bind((source, 0))
        s.connect(("127.0.0.1", 18080))
        s.settimeout(10)
        s.sendall(b"GET / HTTP/1.1\r\n\r\n")
        head = s.recv(4096)
        m = re.search(rb"session=([0-9a-z]{20})", head)
        body = ("login_account=admin&login_password=%s&login_type=auto&"
                "login=1" % pw).encode()
        s.sendall(b"POST /login.htm HTTP/1.1\r\nCookie: session=" +
                  m.group(1) + b"\r\nContent-Type: application/"
                  b"x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n" %
                  len(body) + body)
        got = b""
        try:
            while b"</html>" not in got.lower() and b"</HTML>" not in got:
                got += s.recv(4096)
        except socket.timeout:
            pass
        s.close()
        return got
    for i in range(6):
        attempt("wrong%d" % i, "127.0.0.4")
    other = []
    t = threading.Thread(target=lambda: other.append(
        attempt(admin_pw, "127.0.0.5")))
    t.start()
    r = attempt(admin_pw, "127.0.0.4")
    t.join()
    check(b"LOGIN-PAGE" in r, "right password refused after guessing")
    check(other and b"Location: reg_index.htm" in other[0],
          "another address logs in meanwhile")
    check(log_has(work_a, "Login attempts from 127.0.0.4 refused for"),
          "log of refused attempts")


# ---- Files and downloads ----------------------------------------------------

def files():
    s, _ = admin_session()
    r = requests.get(A + "tftp/small.bin")
    check(r.status_code == 200 and len(r.content) == 239999,
          "239,999 bytes sent whole: %d" % len(r.content))
    got = raw(b"GET /tftp/big.bin HTTP/1.1\r\n\r\n", wait=3)
    head, _, body = got.partition(b"\r\n\r\n")
    check(b"Content-Length: 240000" in head and len(body) == 240000 and
          b"application/octet-stream" in head,
          "240,000 bytes streamed by the phone download: %d" % len(body))
    r = requests.put(A + "tftp/up.cfg", data=b"x=1")
    check(r.status_code == 403 and
          not os.path.exists(os.path.join(work_a, "tftp/up.cfg")),
          "PUT with tftp_write false: 403, nothing written")
    check(log_has(work_a, "PnP: Receive up.cfg:"), "PUT logged")
    r = requests.get(A + "images/pic.gif")
    check(r.status_code == 200 and r.content == b"GIF89a-picture",
          "a picture of recordings without a session")
    r = requests.get(A + "images/message.wav", allow_redirects=False)
    check(r.status_code == 302, "never a .wav of recordings")
    r = requests.get(A + "performance/cab")
    check(r.status_code == 200 and len(r.content) == 126 and
          r.headers["Content-Type"] == "image/bmp", "bar image of 126 bytes")
    # The longest path a head of 64 KB can carry.
    r = requests.get(A + "performance/" + "b" * 60000)
    width = int.from_bytes(r.content[18:22], "little")
    check(r.status_code == 200 and width <= 1024,
          "long bar image at most 1,024 wide: %d" % width)
    r = requests.get(A + "cert.txt")
    check(r.text.startswith("-----BEGIN CERTIFICATE-----\n") and
          r.text.endswith("-----END CERTIFICATE-----\n"), "cert.txt")
    r = s.get(A + "pbx.tar")
    names = tarfile.open(fileobj=io.BytesIO(r.content)).getnames()
    check("pbx.xml" in names and any(n.startswith("users/") for n in names),
          "pbx.tar lists the settings and the tables")
    by_number = s.get(A + "domain.tar?domain=1").content
    by_name = s.get(A + "domain.tar?domain=localhost").content
    check(len(by_number) > 0 and tarfile.is_tarfile(io.BytesIO(by_number)) and
          len(by_name) == len(by_number), "domain.tar by number and by name")
    for graph in ("performance.bmp", "calls.bmp", "registrations.bmp"):
        r = s.get(A + graph)
        try:
            Image.open(io.BytesIO(r.content)).load()
            ok = True
        except Exception:
            ok = False
        check(ok, graph + " is a BMP")
    # A user's own message, not another's.
    user = requests.Session()
    user.get(A, allow_redirects=False)
    user.post(A + "login.htm", data={
        "login_account": "201", "login_password": "web201",
        "login_type": "auto", "login": "1"}, allow_redirects=False)
    r = user.get(A + "message.wav?msg=1")
    check(r.content == b"RIFF-mine", "message.wav for its owner")
    r = user.get(A + "message.wav?msg=2", allow_redirects=False)
    check(r.content != b"RIFF-theirs", "message.wav not for another user")
    r = requests.get(A + "pbx.tar", cookies=user.cookies,
                     allow_redirects=False)
    check(not r.content.startswith(b"pbx.xml"), "pbx.tar not for a user")


# ---- Hostile clients -------------------------------------------------------------

def hostile():
    got = raw(b"GET / HTTP/1.1\r\nX: " + b"a" * 70000 + b"\r\n\r\n")
    check(got.startswith(b"HTTP/1.1 431 "), "70,000-byte head: 431")
    # 1 GB announced: 413 before any body byte.
    s = socket.create_connection(("127.0.0.1", 18080))
    s.sendall(b"POST /x HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n")
    s.settimeout(3)
    t = time.monotonic()
    first = s.recv(100)
    check(first.startswith(b"HTTP/1.1 413 ") and time.monotonic() - t < 1,
          "1 GB announced: 413 at once")
    s.close()
    for head in (b"Content-Length: 3\r\nContent-Length: 4",
                 b"Content-Length: -5", b"Content-Length: 5x"):
        got = raw(b"POST / HTTP/1.1\r\n" + head + b"\r\n\r\nGET / HTTP/1.1\r\n"
                  b"\r\n")
        check(got.startswith(b"HTTP/1.1 400 ") and got.count(b"HTTP/1.1") == 1,
              "bad length %r: one 400, closed" % head)
    got = raw(b"POST / HTTP/1.1\r\nContent-Length: 18\r\nTransfer-Encoding: "
              b"chunked\r\n\r\nGET / HTTP/1.1\r\n\r\n")
    check(got.startswith(b"HTTP/1.1 501 ") and got.count(b"HTTP/1.1") == 1,
          "Content-Length with Transfer-Encoding: 501, closed")
    s, _ = admin_session()
    for path in ("../pbx.xml", "html/../pbx.xml", "%2e%2e/pbx.xml", "a%00b",
                 "/etc/passwd", "c:x", "tftp/../pbx.xml", "images/../pbx.xml"):
        for client in (requests, s):
            r = client.get(A + path, allow_redirects=False)
            check(b"<pbx-config" not in r.content and b"root:" not in r.content,
                  "path %s stays inside" % path)


def refused_and_default_trust():
    """A peer that the access list refuses is closed at once; the default
    pw_trusted (both loopback addresses on one line) trusts neither."""
    s = socket.socket()
    s.bind(("127.0.0.9", 0))
    s.connect(("127.0.0.1", 18080))
    s.settimeout(5)
    t = time.monotonic()
    try:
        data = s.recv(100)
    except (socket.timeout, ConnectionResetError):
        data = None
    check(data == b"" and time.monotonic() - t < 1,
          "refused peer closed at once: %r after %.1f s" %
          (data, time.monotonic() - t))
    s.close()
    for family, host in ((socket.AF_INET, "127.0.0.1"),
                         (socket.AF_INET6, "::1")):
        try:
            c = socket.socket(family)
            c.connect((host, 18081))
            c.settimeout(8)
            c.sendall(b"GET /usr_index.htm HTTP/1.0\r\n\r\n")
            got = b""
            while True:
                d = c.recv(4096)
                if not d:
                    break
                got += d
        except OSError as e:
            got = repr(e).encode()
        check(b"Location: login.htm" in got,
              "default pw_trusted does not trust %s: %r" % (host, got[:60]))


def trickled_body():
    """A complete head, then its body a byte a second: 408 once the whole
    request is late (5 s after the accept for a body of 100 bytes). The
    bytes keep the connection from idling, and the whole body would take
    100 s: an answer within 20 s is the deadline's, on a loaded machine too."""
    s = socket.create_connection(("127.0.0.1", 18080))
    start = time.monotonic()
    s.sendall(b"POST /sub/a.txt HTTP/1.1\r\nContent-Length: 100\r\n\r\n")
    s.settimeout(1)
    got = b""
    while time.monotonic() - start < 30:
        try:
            s.send(b"x")
            data = s.recv(1000)
            if not data:
                break
            got += data
        except socket.timeout:
            pass
        except OSError:
            break
    took = time.monotonic() - start
    check(got.startswith(b"HTTP/1.1 408 ") and 4 <= took <= 20,
          "trickled body: 408 after %.1f s: %r" % (took, got[:40]))


def pipelining():
    got = raw(b"GET /sub/a.txt HTTP/1.1\r\n\r\nGET /sub/a.txt HTTP/1.0\r\n\r\n")
    check(got.count(b"HTTP/1.1 200 Ok") == 1 and
          got.count(b"HTTP/1.0 200 Ok") == 1, "two answers in order, closed")
    got = raw(b"", chunks=[b"POST /sub/a.txt HTTP/1.1\r\nContent-Length: 4",
                           b"\r\n\r\nab", b"cd"], wait=2)
    check(got.count(b"200 Ok") == 1, "one answer after the last byte")
    out = subprocess.run(["curl", "-sv", A + "sub/a.txt", A + "sub/a.txt"],
                         capture_output=True, text=True).stderr
    check("Re-using existing connection" in out or
          "Reusing existing connection" in out, "curl reuses the connection")
    check("Keep-Alive: timeout=15" in out, "keep-alive lines on files")
    s, _ = admin_session()
    with open(os.path.join(work_a, "upload.bin"), "wb") as f:
        f.write(b"u" * 2000000)
    t = time.monotonic()
    out = subprocess.run(
        ["curl", "-sv", "-o", "/dev/null", "-H",
         "Cookie: session=" + s.cookies["session"], "--data-binary",
         "@" + os.path.join(work_a, "upload.bin"), A + "reg_index.htm"],
        capture_output=True, text=True).stderr
    check("HTTP/1.1 100 Continue" in out and time.monotonic() - t < 0.9,
          "100 Continue without a stall (%.2f s)" % (time.monotonic() - t))
    r = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                        "-r", "0-99", A + "sub/a.txt"], capture_output=True,
                       text=True).stdout
    check(r == "200", "Range ignored: 200")
    r = s.head(A + "reg_index.htm")
    check(r.status_code == 200 and r.content == b"" and
          r.headers["Content-Length"] == str(len("<html><body><p id=\"marker\">"
                                                 "REG-INDEX</p></body></html>\n")),
          "HEAD: the GET head without body")


def many_idle():
    """10,000 idle connections from one address (those beyond the listen
    queue wait in the client's connect): the threads stay within the
    address's share, the first accepted ones are closed 5 s after their
    accept, memory returns, and a normal request is answered once they are
    gone."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 20000), hard))
    pid = int(open(os.path.join(work_b, "pid")).read())
    def threads():
        return len(os.listdir("/proc/%d/task" % pid))
    def rss():
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    base_threads, base_rss = threads(), rss()
    socks = []
    for i in range(10000):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", 18081))
        except BlockingIOError:
            pass
        socks.append(s)
    peak = 0
    t = time.monotonic()
    while time.monotonic() - t < 14:
        peak = max(peak, threads())
        time.sleep(0.2)
    # The server closed the first ones it took (5 s after their accept).
    import select
    ended = 0
    for s in socks[:200]:
        p = select.poll()
        p.register(s, select.POLLIN)
        try:
            if p.poll(0) and s.recv(1) == b"":
                ended += 1
        except OSError:
            ended += 1
    check(ended >= 10, "accepted idle connections closed by the server: %d"
          % ended)
    check(peak <= base_threads + 30, "threads capped: %d over %d" %
          (peak, base_threads))
    for s in socks:
        s.close()
    time.sleep(12)
    got = raw(b"GET /sub/a.txt HTTP/1.0\r\n\r\n", port=18081, wait=10)
    check(got.startswith(b"HTTP/1.0 200 Ok"), "answered after the flood")
    check(rss() < base_rss + 20000, "memory back: %d kB from %d kB" %
          (rss(), base_rss))


cases = [sessions, expiry_and_remembered, login_cases, guessing, files,
         hostile, trickled_body, refused_and_default_trust, pipelining]
threads = [threading.Thread(target=c) for c in cases]
for t in threads:
    t.start()
for t in threads:
    t.join()
many_idle()
print("web_server: %d passed, %d failed" % (passed[0], len(failures)))
sys.exit(1 if failures else 0)

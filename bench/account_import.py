#!/usr/bin/env python3
"""Load of the account import: 5,000 extensions posted as one CSV upload.

python3 account_import.py DERAVUD [RUNS]

Each run (default 3) makes a fresh working folder (scripts/first-extensions.sh),
makes extension 201 the domain administrator of "localhost", starts the
server in a network namespace of its own and, logged in as 201, posts a CSV
of the extensions 10000 to 14999 (first_name, email_address, password)
through "addacc" with a time-out of 300 s. Meanwhile a second session (the
system administrator) asks for a page: the import holds the application
lock, so that request waits for it. Then the account list (dom_accounts.csv)
is downloaded. A run passes when the import answers, every one of the 5,000
accounts exists exactly once in the list and the server is still running.
Printed per run and as ranges over the runs: the import's wall time, the
server's peak resident memory (VmHWM) before and after, the download's time
and the second session's wait.
"""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

FIRST, COUNT = 10000, 5000
TIME_OUT = 300
HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)


def die(message):
    print("FAIL: " + message)
    sys.exit(1)


class no_redirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


opener = urllib.request.build_opener(no_redirect)


def request(url, data=None, headers=None, timeout=30):
    """(status, headers, body) of one request; a redirect is an answer."""
    r = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with opener.open(r, timeout=timeout) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


def session_cookie(headers, old):
    m = re.search(r"session=([0-9a-z]+)", headers.get("Set-Cookie", "") or "")
    return "session=" + m.group(1) if m else old


def login(base, account, password, level):
    """The cookie of a session logged in at the level."""
    _, headers, _ = request(base + "login.htm")
    cookie = session_cookie(headers, "")
    body = urllib.parse.urlencode({
        "login": "1", "login_account": account,
        "login_password": password, "login_type": level}).encode()
    status, headers, _ = request(base + "login.htm", body, {"Cookie": cookie})
    if status != 302:
        die("login of %s: %s" % (account, status))
    return session_cookie(headers, cookie)


def multipart(fields, boundary):
    out = []
    for name, value, filename in fields:
        head = 'Content-Disposition: form-data; name="%s"' % name
        if filename:
            head += '; filename="%s"\r\nContent-Type: text/csv' % filename
        out.append(("--%s\r\n%s\r\n\r\n" % (boundary, head)).encode())
        out.append(value if isinstance(value, bytes) else value.encode())
        out.append(b"\r\n")
    out.append(("--%s--\r\n" % boundary).encode())
    return b"".join(out)


def peak_memory(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def prepare(work):
    subprocess.run(["bash", os.path.join(SRC, "scripts/first-extensions.sh"),
                    work], check=True)
    passwords = dict(line.split()[:2] for line in open(
        os.path.join(work, "extensions.txt")) if not line.startswith("#"))
    row = os.path.join(work, "extensions", "1.xml")
    text = open(row).read()
    web = "webpw" + passwords["201"][:12]
    text = text.replace("</row>", "<admin>true</admin><web_pass>%s</web_pass>"
                        "</row>" % web)
    with open(row, "w") as f:
        f.write(text)
    return web, passwords["admin"]


def start(deravud, work, port):
    err = open(os.path.join(work, "stderr.txt"), "w+")
    p = subprocess.Popen([deravud, "--no-daemon", "--dir", work,
                          "--http-port", str(port), "--https-port", "0",
                          "--log", "5"], stdout=subprocess.DEVNULL, stderr=err)
    for _ in range(1200):
        err.seek(0)
        if "Starting threads" in err.read():
            return p
        if p.poll() is not None:
            break
        time.sleep(0.05)
    p.kill()
    die("the server did not start")


def one_run(deravud, n):
    work = tempfile.mkdtemp(prefix="account_import")
    web, admin = prepare(os.path.join(work, "run"))
    work = os.path.join(work, "run")
    port = 18190 + n
    server = start(deravud, work, port)
    try:
        base = "http://127.0.0.1:%d/" % port
        domain_admin = login(base, "201@localhost", web, "domain")
        system_admin = login(base, "admin", admin, "system")
        before = peak_memory(server.pid)
        lines = ["type;alias;first_name;email_address;password"]
        for i in range(FIRST, FIRST + COUNT):
            lines.append("extensions;%d;User %d;u%d@example.com;pw-%d" %
                         (i, i, i, i))
        boundary = "----import%d" % n
        body = multipart([("addacc", "1", None), ("type", "", None),
                          ("csv", "\r\n".join(lines) + "\r\n",
                           "accounts.csv")], boundary)
        result = {}

        def import_accounts():
            t = time.monotonic()
            result["status"] = request(
                base + "dom_accounts.htm", body,
                {"Cookie": domain_admin, "Content-Type":
                 "multipart/form-data; boundary=" + boundary},
                timeout=TIME_OUT)[0]
            result["import"] = time.monotonic() - t

        worker = threading.Thread(target=import_accounts)
        worker.start()
        time.sleep(0.2)  # the upload is on its way
        t = time.monotonic()
        page = request(base + "reg_index.htm", None,
                       {"Cookie": system_admin}, timeout=TIME_OUT)[0]
        wait = time.monotonic() - t
        worker.join(TIME_OUT + 10)
        if worker.is_alive() or result.get("status") != 200 or page != 200:
            die("import answered %s, page %s" % (result.get("status"), page))
        after = peak_memory(server.pid)
        t = time.monotonic()
        status, _, listing = request(base + "dom_accounts.csv", None,
                                     {"Cookie": domain_admin},
                                     timeout=TIME_OUT)
        download = time.monotonic() - t
        names = [line.split(b";")[0].strip(b'"')
                 for line in listing.split(b"\r\n") if line]
        wanted = [str(i).encode() for i in range(FIRST, FIRST + COUNT)]
        listed = [x for x in names if x in set(wanted)]
        if status != 200 or sorted(listed) != sorted(wanted):
            die("the list holds %d of the %d accounts (%d names)" %
                (len(set(listed)), COUNT, len(names)))
        if server.poll() is not None:
            die("the server ended")
        return {"import s": result["import"], "VmHWM before kB": before,
                "VmHWM after kB": after, "download s": download,
                "page wait s": wait}
    finally:
        server.terminate()
        server.wait(30)


def main():
    if len(sys.argv) < 2:
        die(__doc__)
    if not os.environ.get("DERAVUD_NETNS"):
        os.execvp("unshare", ["unshare", "-n", "--", "env", "DERAVUD_NETNS=1",
                              sys.executable] + sys.argv)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    deravud = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    figures = []
    for n in range(runs):
        f = one_run(deravud, n)
        print("run %d: " % (n + 1) + ", ".join(
            "%s %s" % (k, round(v, 3) if isinstance(v, float) else v)
            for k, v in f.items()))
        figures.append(f)
    for key in figures[0]:
        values = [f[key] for f in figures]
        print("%s: %s .. %s" % (key, round(min(values), 3),
                                round(max(values), 3)))
    print("passed")


if __name__ == "__main__":
    main()

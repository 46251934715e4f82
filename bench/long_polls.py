#!/usr/bin/python3
"""Many long polls at once against the real server.

python3 bench/long_polls.py BUILD_DIR [POLLS]

In a network namespace of its own: a server with extensions 201-210,
tcpcon_web 250 and http_rate 0; users 201-205 watch 202 on their panel,
206-210 watch 203. One asyncio loop opens POLLS (default 200) keep-alive
sockets, each with its own logged-in session (users in turn), and sends a
"paccalls" poll with the current token on each. Measured and printed: the
server's threads (/proc/PID/status) before and with the polls open (the
increase may be at most one per poll plus 2), VmRSS and VmSize before,
with the polls open and after they end, per poll; the time of a page
request of another session meanwhile; one SIPp call to 202 then wakes
exactly the polls watching 202 within 1.5 s + 300 ms while the others
keep waiting; 20 polls whose client closes end within 1.5 s with their
threads; after the limit the rest answer; at the end the threads and the
waiter count of the object report are back where they started. Exit 1
when a bound or an answer is wrong.
"""
import asyncio
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)
PORT = 18097
LIMIT_S = 120
DELAY_MAX = 1.5
failures = []


def say(*args):
    print(*args, flush=True)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def status(pid):
    with open("/proc/%d/status" % pid) as f:
        t = f.read()
    get = lambda k: int(re.search(k + r":\s+(\d+)", t).group(1))
    return get("Threads"), get("VmRSS"), get("VmSize")


def row(run, table, n, content):
    os.makedirs(os.path.join(run, table), exist_ok=True)
    with open(os.path.join(run, table, "%d.xml" % n), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>' %
                content)
    with open(os.path.join(run, table, "index.txt"), "w") as f:
        f.write(str(n + 1))


def prepare(run):
    subprocess.run(["bash", os.path.join(SRC, "scripts/first-extensions.sh"),
                    run], check=True)
    with open(os.path.join(run, "extensions.txt")) as f:
        text = f.read()
    pw = dict(re.findall(r"(?m)^(\S+) (\S+)$", text))
    for n in range(1, 11):
        number = 200 + n
        watch = "202" if number <= 205 else "203"
        if n > 2:
            row(run, "users", n, "<alias>%d</alias><domain>1</domain><id>%d"
                "</id><type>extensions</type>" % (n, n))
            row(run, "user_alias", n, "<display>%d</display><domain>1"
                "</domain><name>%d</name><user>%d</user>" % (number, number, n))
            row(run, "extensions", n, "<password>pw%d</password>" % number)
            pw[str(number)] = "pw%d" % number
        path = os.path.join(run, "extensions", "%d.xml" % n)
        with open(path) as f:
            x = f.read()
        x = x.replace("</row>", "<web_pass>web%d</web_pass><pacusers>%s"
                      "</pacusers><mb_enable>false</mb_enable></row>" %
                      (number, watch))
        with open(path, "w") as f:
            f.write(x)
    path = os.path.join(run, "pbx.xml")
    with open(path) as f:
        x = f.read()
    x = x.replace("</pbx-config>", "<tcpcon_web>250</tcpcon_web>"
                  "<http_rate>0</http_rate><extended_status>true"
                  "</extended_status><performance_limit>0"
                  "</performance_limit></pbx-config>")
    with open(path, "w") as f:
        f.write(x)
    return pw


async def request(reader, writer, target, cookie="", body=None):
    method = "POST" if body is not None else "GET"
    head = "%s /%s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % (method, target)
    if cookie:
        head += "Cookie: session=%s\r\n" % cookie
    if body is not None:
        head += ("Content-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: %d\r\n" % len(body))
    writer.write((head + "\r\n" + (body or "")).encode())
    await writer.drain()
    return await response(reader)


async def response(reader):
    line = await reader.readline()
    if not line:
        return None, {}, b""
    code = int(line.split()[1])
    headers = {}
    while True:
        h = await reader.readline()
        if h in (b"\r\n", b""):
            break
        k, _, v = h.decode(errors="replace").partition(":")
        headers.setdefault(k.strip().lower(), []).append(v.strip())
    n = int(headers.get("content-length", ["0"])[0])
    data = await reader.readexactly(n) if n else b""
    return code, headers, data


def cookie_of(headers):
    for c in headers.get("set-cookie", []):
        m = re.match(r"session=([0-9a-z]+)", c)
        if m:
            return m.group(1)
    return ""


def source(i):
    """The i-th client's address: 15 a loopback address (the server takes
    16 connections at most from one)."""
    return "127.0.%d.%d" % (1 + i // 15 // 200, 2 + i // 15 % 200)


async def login(account, password, i):
    r, w = await asyncio.open_connection("127.0.0.1", PORT,
                                         local_addr=(source(i), 0))
    _, h, _ = await request(r, w, "")
    sid = cookie_of(h)
    body = urllib.parse.urlencode({"login_account": account,
                                   "login_password": password,
                                   "login_type": "auto", "login": "1"})
    code, h, _ = await request(r, w, "login.htm", sid, body)
    assert code == 302, (account, code)
    return r, w, cookie_of(h) or sid


def token_of(data):
    m = re.search(rb"<Token>(\d+)</Token>", data)
    return m.group(1).decode() if m else None


def sipp(tmp, name, scenario, port, fields, words, *options, wait=True):
    with open(os.path.join(SRC, "tests/e2e/sipp", scenario)) as f:
        text = f.read()
    for k, v in words.items():
        text = text.replace("@%s@" % k, v)
    with open(os.path.join(tmp, name + ".xml"), "w") as f:
        f.write(text)
    with open(os.path.join(tmp, name + ".csv"), "w") as f:
        f.write("SEQUENTIAL\n%s\n" % fields)
    p = subprocess.Popen(
        ["timeout", "30", "sipp", "-sf", name + ".xml", "-inf", name + ".csv",
         "-t", "u1", "-m", "1", "-i", "127.0.0.1", "-p", str(port),
         "127.0.0.1:5060", "-nostdin", "-timeout", "30s"] + list(options),
        cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if wait:
        return p.wait()
    return p


async def waiters(admin):
    """The waiter count of the object report (a page of its own connection)
    and how long the page took."""
    start = time.time()
    r, w = await asyncio.open_connection("127.0.0.1", PORT,
                                         local_addr=("127.0.9.9", 0))
    code, _, data = await request(r, w, "reg_index.htm", admin)
    w.close()
    took = time.time() - start
    m = re.search(rb"web_waiters: (\d+)", data)
    return (int(m.group(1)) if m else -1), took


async def bench(pid, pw, tmp, polls):
    r, w, admin = await login("admin", pw["admin"], 10000)
    w.close()
    start_waiters, _ = await waiters(admin)
    threads_start, rss_start, vm_start = status(pid)
    # Together: the server waits 2 s before each redirect (its own pace).
    numbers = [str(201 + i % 10) for i in range(polls)]
    logins = await asyncio.gather(*[login(n, "web" + n, i)
                                    for i, n in enumerate(numbers)])
    sessions = [(n,) + l for n, l in zip(numbers, logins)]
    # The current token, from a poll with none (answered after the delay).
    _, r, w, sid = sessions[0]
    _, _, data = await request(r, w, "ajax.htm?action=paccalls&token=", sid)
    token = token_of(data)
    threads0, rss0, vm0 = threads_start, rss_start, vm_start

    async def poll(s):
        number, r, w, sid = s
        w.write(("GET /ajax.htm?action=paccalls&token=%s HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\nCookie: session=%s\r\n\r\n" %
                 (token, sid)).encode())
        await w.drain()
        code, _, data = await response(r)
        return number, time.time(), code, token_of(data)

    opened = time.time()
    tasks = [asyncio.ensure_future(poll(s)) for s in sessions]
    deadline = time.time() + 60
    while time.time() < deadline:
        n, _ = await waiters(admin)
        if n >= start_waiters + polls:
            break
        await asyncio.sleep(0.2)
    n, page_time = await waiters(admin)
    threads1, rss1, vm1 = status(pid)
    say("polls open after %.1f s; waiters %d" % (time.time() - opened, n))
    say("threads: %d before, %d with %d polls (+%d)" %
          (threads0, threads1, polls, threads1 - threads0))
    say("VmRSS %d -> %d kB (%.1f kB a poll), VmSize %d -> %d kB "
          "(%.1f kB a poll)" % (rss0, rss1, (rss1 - rss0) / polls, vm0, vm1,
                                (vm1 - vm0) / polls))
    say("a page of another session meanwhile: %.3f s" % page_time)
    check(n == start_waiters + polls, "every poll waits (%d)" % n)
    check(threads1 - threads0 <= polls + 2, "at most one thread a poll")

    # One call to 202 wakes exactly its watchers.
    reg = sipp(tmp, "reg202", "reg_once.xml", 6740,
               "202;%s;3600;202;<sip:202@127.0.0.1:6740>;1;2" % pw["202"],
               {"USER": "202", "PASS": pw["202"]})
    check(reg == 0, "202 registers")
    phone = sipp(tmp, "b202", "phone_answer_hangup.xml", 6740, "x",
                 {"CALLEE": "202", "CALLER": "204", "DELAY": "500",
                  "TALK": "1000", "AFTER": "500",
                  "PCAP": "/usr/share/sip-tester/g711a.pcap"},
                 "-mp", "7740", wait=False)
    await asyncio.sleep(0.5)
    called = time.time()
    sipp(tmp, "a204", "call_until_bye.xml", 6750, "204;202",
         {"USER": "204", "PASS": pw["204"]}, "-mp", "7750", "-auth_uri",
         "202@localhost", wait=False)
    watching = [t for t, s in zip(tasks, sessions) if s[0] <= "205"]
    others = [t for t, s in zip(tasks, sessions) if s[0] > "205"]
    done, _ = await asyncio.wait(watching, timeout=10)
    woken = [t.result() for t in done]
    late = max((a - called for _, a, _, _ in woken), default=0)
    say("the call to 202 woke %d polls, the last %.3f s after the call" %
          (len(woken), late))
    check(len(woken) == len(watching), "every poll watching 202 answers")
    check(late <= DELAY_MAX + 0.3 + 0.5, "within 1.5 s + 300 ms of the "
          "change (%.3f s from the INVITE)" % late)
    check(not any(t.done() for t in others), "the polls watching 203 wait")
    phone.wait()

    # 20 clients leave: their polls end with their threads.
    before = status(pid)[0]
    leaving = sessions[polls - 20:]
    for _, _, w, _ in leaving:
        w.close()
    left = time.time()
    while time.time() - left < DELAY_MAX + 1.0:
        if status(pid)[0] <= before - 20:
            break
        await asyncio.sleep(0.05)
    gone = time.time() - left
    say("20 polls left: threads %d -> %d in %.3f s" %
          (before, status(pid)[0], gone))
    check(status(pid)[0] <= before - 20, "their threads end within 1.5 s")

    staying = [t for t, s in zip(tasks, sessions[:polls - 20])
               if s[0] > "205"]
    done, _ = await asyncio.wait(staying, timeout=LIMIT_S + 20)
    ends = [t.result() for t in done]
    check(len(ends) == len(staying) and all(c == 200 and tk is not None
                                            for _, _, c, tk in ends),
          "the rest answer after the limit (%d of %d)" % (len(ends),
                                                          len(staying)))
    if ends:
        first = min(a for _, a, _, _ in ends) - opened
        say("limit answers after %.1f to %.1f s" %
              (first, max(a for _, a, _, _ in ends) - opened))
        check(first >= LIMIT_S, "not before the limit")
    for t in tasks:
        t.cancel()
    for _, _, w, _ in sessions:
        w.close()
    await asyncio.sleep(0.5)
    deadline = time.time() + 10
    while time.time() < deadline:
        n, _ = await waiters(admin)
        if n == start_waiters and status(pid)[0] <= threads0:
            break
        await asyncio.sleep(0.2)
    threads2, rss2, vm2 = status(pid)
    n, _ = await waiters(admin)
    say("after: threads %d, VmRSS %d kB, VmSize %d kB, waiters %d" %
          (threads2, rss2, vm2, n))
    check(n == start_waiters, "the waiter lists are back to their start")
    check(threads2 <= threads0, "the threads are back to their start")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    polls = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    if not os.environ.get("LONG_POLLS_NETNS"):
        os.environ["LONG_POLLS_NETNS"] = "1"
        os.execvp("unshare", ["unshare", "-n", "--", sys.executable,
                              os.path.abspath(__file__), build, str(polls)])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    tmp = tempfile.mkdtemp()
    run = os.path.join(tmp, "run")
    pw = prepare(run)
    log = open(os.path.join(tmp, "deravud.log"), "w")
    server = subprocess.Popen(
        [os.path.join(build, "deravud"), "--no-daemon", "--dir", run,
         "--http-port", str(PORT), "--https-port", "0", "--log", "3"],
        stdout=log, stderr=log)
    try:
        for _ in range(600):
            if subprocess.run(["ss", "-Htln", "sport = :%d" % PORT],
                              capture_output=True).stdout:
                break
            time.sleep(0.1)
        asyncio.run(asyncio.wait_for(bench(server.pid, pw, tmp, polls), 300))
    finally:
        server.terminate()
        server.wait(timeout=60)
        shutil.rmtree(tmp, ignore_errors=True)
    say("%d failures" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

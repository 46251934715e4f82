#!/usr/bin/python3
"""The long polls of ajax.htm against the real server (long_polls.sh).

Args: base URL, server pid, scratch folder (SIPp traces, the report).
The phones are SIPp runs of the shell's exported sipp_call.
"""
import datetime
import os
import re
import socket
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

import requests

base, server_pid, tmp = sys.argv[1], sys.argv[2], sys.argv[3]
report = open(os.path.join(tmp, "report.txt"), "w")
failures = []
DELAY_MIN, DELAY_MAX = 1.0, 1.5


def say(text):
    print(text)
    report.write(text + "\n")
    report.flush()


def check(ok, what):
    say(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def login(account, password):
    s = requests.Session()
    s.get(base, allow_redirects=False)
    r = s.post(base + "login.htm", data={
        "login_account": account, "login_password": password,
        "login_type": "auto", "login": "1"}, allow_redirects=False)
    assert r.status_code == 302, (account, r.status_code, r.text[:200])
    return s


def ajax(s, query, timeout=200):
    start = time.time()
    r = s.get(base + "ajax.htm?" + query, timeout=timeout)
    return r, time.time() - start


def parse(text):
    return ET.fromstring(text.encode())


def threads():
    with open("/proc/%s/status" % server_pid) as f:
        return int(re.search(r"Threads:\s+(\d+)", f.read()).group(1))


def phone(name, scenario, port, fields, *words):
    """A SIPp run in the background (the shell's sipp_call)."""
    cmd = "sipp_call %s %s %d '%s' %s" % (name, scenario, port, fields,
                                          " ".join(words))
    return subprocess.Popen(["bash", "-c", cmd])


def trace_time(name, first_line):
    """Wall-clock time of the first message in the trace starting so."""
    stamp = None
    with open(os.path.join(tmp, name + ".msg"), errors="replace") as f:
        for line in f:
            m = re.match(r"-+ (\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d\.\d+)", line)
            if m:
                stamp = datetime.datetime.fromisoformat(
                    m.group(1) + " " + m.group(2))
            elif stamp and line.startswith(first_line):
                return stamp.timestamp()
    return None


class Poll(threading.Thread):
    def __init__(self, s, query):
        super().__init__(daemon=True)
        self.s, self.query = s, query
        self.reply = None
        self.answered = None

    def run(self):
        r, _ = ajax(self.s, self.query)
        self.answered = time.time()
        self.reply = r


def wait_for(predicate, limit):
    end = time.time() + limit
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


# ---- paccalls --------------------------------------------------------------
s201 = login("201", "web201")
r, took = ajax(s201, "action=paccalls&token=")
x = parse(r.text)
token = x.findtext("Token")
say("paccalls, stale token: %.3f s" % took)
check(DELAY_MIN <= took <= DELAY_MAX + 0.2, "a stale token is answered after "
      "the delay alone (%.3f s)" % took)
check(token is not None and token.isdigit(), "the reply carries the token")
check([e.findtext("Account") for e in x.findall("Ex")] == ["202"],
      "the panel lists the watched extension only: %r" % r.text)
check(x.findtext("Me") == "0/0", "own state 0/0")

# A call of two unwatched extensions does not end a poll with the token.
poll = Poll(s201, "action=paccalls&token=" + token)
poll.start()
time.sleep(0.5)
unwatched = phone("unwatched", "call_refused.xml", 6630, "203;204",
                  "USER=203", "PASS=" + os.environ["pass203"], "CODE=480",
                  "-auth_uri", "204@localhost")
unwatched.wait(timeout=30)
time.sleep(DELAY_MAX + 1.0)
check(poll.reply is None, "a call of unwatched extensions leaves the poll "
      "waiting")

# A call to the watched 202 ends it within the delay of its first change.
reg = subprocess.run(["bash", "-c", "sipp_register 202 \"$(awk '$1 == 202 "
                      "{ print $2 }' \"$run/extensions.txt\")\" 6640"])
check(reg.returncode == 0, "202 registers")
answer = phone("b202", "phone_answer_hangup.xml", 6640, "x", "CALLEE=202",
               "CALLER=203", "DELAY=800", "TALK=1500", "AFTER=500",
               "PCAP=/usr/share/sip-tester/g711a.pcap")
time.sleep(0.5)
caller = phone("a203", "call_until_bye.xml", 6650, "203;202", "USER=203",
               "PASS=" + os.environ["pass203"], "-auth_uri", "202@localhost")
check(wait_for(lambda: poll.reply is not None, 20), "the watched call ends "
      "the poll")
answer.wait(timeout=30)
caller.wait(timeout=30)
rang = trace_time("b202", "INVITE ")
if poll.reply is not None and rang is not None:
    late = poll.answered - rang
    say("paccalls, watched call: answered %.3f s after 202 rang" % late)
    check(late <= DELAY_MAX + 0.2, "answered within 1.5 s + 200 ms of the "
          "change (%.3f s)" % late)
    x = parse(poll.reply.text)
    check(int(x.findtext("Token")) > int(token), "a new token")
    check(x.find("Ex/Calls/Call") is not None, "202's call is listed: %r"
          % poll.reply.text)

# ---- call_list -------------------------------------------------------------
with open(os.path.join(tmp, "run", "extensions.txt")) as f:
    admin_pw = re.search(r"(?m)^admin (\S+)", f.read()).group(1)
sadmin = login("admin", admin_pw)
for flag in ("", "&domain=true"):
    r, took = ajax(sadmin, "action=call_list&token=stale" + flag)
    x = parse(r.text)
    check(x.findtext("Token", "").isdigit() and x.find("Calls") is not None,
          "call_list%s: token and Calls after %.3f s" % (flag, took))
    check(DELAY_MIN <= took <= DELAY_MAX + 0.2, "call_list%s: the delay "
          "alone (%.3f s)" % (flag, took))

# ---- wait_for_im -----------------------------------------------------------
s202 = login("202", "web202")
poll = Poll(s201, "action=wait_for_im")
poll.start()
time.sleep(0.5)
sent = time.time()
r, _ = ajax(s202, "action=sendim&im_dest=201&im_msg=" +
            requests.utils.quote("1 < 2 & \"3\""))
check(r.status_code == 200, "sendim is answered")
check(wait_for(lambda: poll.reply is not None, 5), "the message ends the "
      "poll")
if poll.reply is not None:
    check(parse(poll.reply.text).findtext("IM") == "1 < 2 & \"3\"",
          "the text arrives as sent: %r" % poll.reply.text)
    say("wait_for_im: answered %.3f s after sendim" % (poll.answered - sent))

# None within the limit, and one whose session logs out while it waits: both
# answer an empty IM after 120 s; a poll whose client leaves ends at once.
quiet = Poll(s201, "action=wait_for_im")
s201b = login("201", "web201")
gone = Poll(s201b, "action=wait_for_im")
start = time.time()
quiet.start()
gone.start()
time.sleep(0.5)
s201b.get(base + "logout.htm")
before = threads()
left = socket.create_connection(("127.0.0.1", int(base.split(":")[2][:-1])))
left.sendall(("GET /ajax.htm?action=wait_for_im HTTP/1.1\r\nHost: x\r\n"
              "Cookie: session=%s\r\n\r\n" % s201.cookies["session"]).encode())
check(wait_for(lambda: threads() == before + 1, 10),
      "the poll holds one connection thread")
left.close()
closed = time.time()
check(wait_for(lambda: threads() == before, 1.5 + 0.5),
      "the left poll's thread ends within a second and a half")
say("left poll: its thread ended %.3f s after the close" %
    (time.time() - closed))
check(wait_for(lambda: quiet.reply is not None and gone.reply is not None,
               125), "the waiting polls answer after the limit")
for name, p in (("no message", quiet), ("logged out", gone)):
    if p.reply is None:
        continue
    took = p.answered - start
    say("wait_for_im, %s: %.1f s" % (name, took))
    check(120 + DELAY_MIN - 0.6 <= took <= 120 + DELAY_MAX + 1.0,
          "%s: after the limit (%.1f s)" % (name, took))
    x = parse(p.reply.text)
    check(x.find("IM") is not None and not x.findtext("IM"),
          "%s: an empty IM" % name)

say("%d failures" % len(failures))
sys.exit(1 if failures else 0)

#!/usr/bin/python3
"""The calls of bench/office_day_soak.sh and its checks at the end.

Calls arrive at random (exponential gaps) at 2,000 an hour: the 1,000 calls
of an 8-hour day of a 50-person office, times 16. Each is one SIPp run from
the caller's namespace, named soak-N. After the load the script waits for
the calls to end and the server to settle, then checks the bounds below and
prints the figures. Exit status 0 when every check holds.
"""
import argparse
import email
import email.policy
import glob
import os
import random
import re
import subprocess
import sys
import time

CALLS_PER_HOUR = 1000 / 8 * 16
ROADS = [("extension", 35), ("outside", 30), ("voicemail", 10),
         ("transfer", 10), ("conference", 8), ("queue", 7)]
CALLERS = range(1, 41)  # SIPp phones 201..240 place the calls
CALLEES = [200 + n for n in CALLERS] + [249, 250]
TARGETS = [246, 247, 248]
MAILBOXES = [251, 252, 253, 254, 255]
# Bounds between the first minute and the settled end.
RSS_GROWTH_KB = 16 * 1024
FD_GROWTH = 4


def server_figures(pid):
    rss = 0
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


class Load:
    def __init__(self, args):
        self.a = args
        self.ns = dict(l.split() for l in open(f"{args.tmp}/namespaces"))
        self.passwords = dict(l.split() for l in open(f"{args.tmp}/passwords"))
        self.running = {}
        self.done = {}  # call number -> (road, sipp exit status)
        self.scenarios = {}
        self.rng = random.Random(20260101)

    def scenario(self, base, user, **words):
        key = (base, user, tuple(sorted(words.items())))
        if key in self.scenarios:
            return self.scenarios[key]
        text = open(f"{self.a.tmp}/soak_{base}").read()
        words.update(USER=user, PASS=self.passwords[user])
        for k, v in words.items():
            text = text.replace(f"@{k}@", v)
        path = f"{self.a.tmp}/s{len(self.scenarios)}_{base}"
        open(path, "w").write(text)
        self.scenarios[key] = path
        return path

    def place(self, number, road):
        n = self.rng.choice(CALLERS)
        user = str(200 + n)
        hold = self.rng.randint(4000, 12000)
        extra = []
        if road == "extension":
            callee = str(self.rng.choice([c for c in CALLEES if c != 200 + n]))
            scen = self.scenario("extension_call_uac.xml", user)
            extra = ["-d", str(hold)]
        elif road == "outside":
            callee = "9212555%04d" % self.rng.randint(0, 9999)
            scen = self.scenario("extension_call_uac.xml", user)
            extra = ["-d", str(hold)]
        elif road in ("conference", "queue"):
            callee = "300" if road == "conference" else "400"
            scen = self.scenario("extension_call_uac.xml", user)
            extra = ["-d", str(hold)]
        elif road == "voicemail":
            callee = str(self.rng.choice(MAILBOXES))
            scen = self.scenario("mailbox_call.xml", user, PT="8",
                                 RTPMAP="a=rtpmap:8 PCMA/8000",
                                 PCAP=f"{self.a.tmp}/tone.pcap", TALK="6000")
        else:
            callee = str(self.rng.choice([c for c in CALLEES
                                          if c != 200 + n and c < 241]))
            target = self.rng.choice(TARGETS)
            scen = self.scenario("call_transfer.xml", user, TALK="2000",
                                 REFERTO=f"<sip:{target}@localhost>")
        csv = f"{self.a.tmp}/c{number}.csv"
        open(csv, "w").write(f"SEQUENTIAL\n{user};{callee};{number}\n")
        slot = number % 4000
        cmd = ["nsenter", "-t", self.ns[str(n)], "-n", "sipp", "-sf", scen,
               "-inf", csv, f"10.90.{n}.1:5060", "-i", f"10.90.{n}.2",
               "-p", str(20000 + slot), "-mp", str(30000 + 4 * slot),
               "-m", "1", "-nostdin", "-timeout", "120s",
               "-cid_str", f"soak-{number}-%u@%s",
               "-auth_uri", f"{callee}@localhost", "-trace_err",
               "-error_file", f"{self.a.tmp}/c{number}.err"] + extra
        p = subprocess.Popen(cmd, cwd=self.a.tmp, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.running[number] = (road, p)

    def reap(self):
        for number, (road, p) in list(self.running.items()):
            if p.poll() is not None:
                self.done[number] = (road, p.returncode)
                del self.running[number]

    def run(self):
        seconds = self.a.minutes * 60
        start = time.monotonic()
        first_minute = None
        samples = []
        next_call = start
        number = 0
        names = [r for r, _ in ROADS]
        weights = [w for _, w in ROADS]
        while time.monotonic() - start < seconds:
            now = time.monotonic()
            if now >= next_call:
                number += 1
                self.place(number, self.rng.choices(names, weights)[0])
                next_call += self.rng.expovariate(CALLS_PER_HOUR / 3600)
            self.reap()
            elapsed = now - start
            if first_minute is None and elapsed >= min(60, seconds / 3):
                first_minute = server_figures(self.a.server)
            if len(samples) < elapsed // 60:
                samples.append(server_figures(self.a.server))
            time.sleep(0.05)
        deadline = time.monotonic() + 180
        while self.running and time.monotonic() < deadline:
            self.reap()
            time.sleep(0.2)
        for road, p in self.running.values():
            p.kill()
        self.reap()
        return number, first_minute, samples

    def settle(self):
        """Waits up to 60 s for the calls table to empty; its rows left."""
        rows = call_rows()
        for _ in range(120):
            if rows == 0:
                break
            time.sleep(0.5)
            rows = call_rows()
        time.sleep(5)  # the last records and mails on their way
        return call_rows()

    def records(self):
        """Records per call number, from the record files."""
        per_call = {}
        for path in glob.glob(f"{self.a.run}/cdr/**/*.csv", recursive=True):
            for line in open(path, errors="replace"):
                for found in set(re.findall(r"soak-(\d+)-", line)):
                    per_call[int(found)] = per_call.get(int(found), 0) + 1
        return per_call


def call_rows():
    """The rows of the calls table, read from the server's SNMP agent."""
    out = subprocess.run(
        ["snmpget", "-v1", "-c", "vortal", "-Oqv", "-t", "2", "-r", "2",
         "127.0.0.1:161", "1.3.6.1.4.1.32473.1.9.0"],
        capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else -1


def mails(sink):
    """The voicemail and missed-call mails the sink holds."""
    voicemail = missed = 0
    for path in glob.glob(f"{sink}/*.eml"):
        m = email.message_from_binary_file(open(path, "rb"),
                                           policy=email.policy.default)
        subject = str(m["Subject"])
        voicemail += subject.startswith("New voicemail from")
        missed += subject.startswith("Missed call from")
    return voicemail, missed


def wait_for_mails(sink, want, limit):
    got = mails(sink)
    for _ in range(limit * 2):
        if got[0] >= want:
            break
        time.sleep(0.5)
        got = mails(sink)
    return got


def main():
    p = argparse.ArgumentParser()
    for name in ("tmp", "run", "sink", "server"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--minutes", type=float, default=30)
    a = p.parse_args()
    load = Load(a)
    began = server_figures(a.server)
    placed, first_minute, samples = load.run()
    left = load.settle()
    end = server_figures(a.server)
    per_call = load.records()
    ok = True

    print(f"calls placed {placed} in {a.minutes:g} min "
          f"({CALLS_PER_HOUR:.0f}/h)")
    for road, _ in ROADS:
        mine = [s for r, s in load.done.values() if r == road]
        print(f"  {road}: {len(mine)} calls, {mine.count(0)} completed")
    failed = [n for n, (_, s) in load.done.items() if s != 0]
    print(f"server RSS kB / fds: idle {began[0]}/{began[1]}, first minute "
          f"{first_minute[0]}/{first_minute[1]}, settled end {end[0]}/{end[1]}")
    print("per minute: " + " ".join(f"{r}/{f}" for r, f in samples))
    if end[0] - first_minute[0] > RSS_GROWTH_KB:
        ok = False
        print(f"FAIL: RSS grew {end[0] - first_minute[0]} kB "
              f"(bound {RSS_GROWTH_KB} kB)")
    if end[1] - began[1] > FD_GROWTH:
        ok = False
        print(f"FAIL: {end[1] - began[1]} more descriptors (bound {FD_GROWTH})")
    counts = [per_call.get(n, 0) for n in range(1, placed + 1)]
    wrong = [(n, c) for n, c in zip(range(1, placed + 1), counts) if c != 1]
    print(f"records: {sum(counts)} for {placed} calls, "
          f"{len(wrong)} calls without exactly one")
    if wrong:
        ok = False
        roads = {n: load.done.get(n, ("?", None))[0] for n, _ in wrong}
        print("FAIL: records per call " + " ".join(
            f"soak-{n}({roads[n]})={c}" for n, c in wrong[:20]))
    print(f"call rows left: {left}")
    if left:
        ok = False
        print("FAIL: calls left in the table")
    messages = [n for n, (r, s) in load.done.items()
                if r == "voicemail" and s == 0]
    voicemail, missed = wait_for_mails(a.sink, len(messages), 120)
    print(f"voicemail mails: {voicemail} for {len(messages)} messages left "
          f"(and {missed} missed-call mails)")
    if voicemail != len(messages):
        ok = False
        print("FAIL: not every message reached the sink")
    if failed:
        print(f"SIPp runs not completed: {len(failed)} "
              f"(e.g. soak-{failed[0]}: {a.tmp}/c{failed[0]}.err)")
        ok = False
    print("PASS" if ok else "FAIL")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

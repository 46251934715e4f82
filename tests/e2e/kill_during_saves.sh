#!/usr/bin/env bash
# kill -9 while rows are being rewritten: a SOAP client rewrites one row
# (a 200-KB column, new text each time) and adds a row with each rewrite,
# as fast as the server answers; the server is killed at a random moment,
# eight times, and started again. After each start every row file is
# whole XML, the rewritten row holds the last text answered or a later
# one, every added row that was answered is there, nothing was set aside
# as damaged and no temporary file of a rewrite is left.
# Args: path of deravud.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
w=$dir/w
mkdir -p "$w"
# The Python part starts the server again and writes its pid to $w/pid.
trap 'kill -KILL "$(cat "$w/pid" 2>/dev/null)" 2>/dev/null || true
      rm -rf "$dir"' EXIT
start_server "$w" --http-port 18080 --https-port 0 --log 5
echo "$server_pid" >"$w/pid"
DERAVUD=$deravud timeout 600 /usr/bin/python3 - "$w" <<'PY' || fail "see above"
import glob, os, random, re, signal, subprocess, sys, threading, time
import xml.etree.ElementTree as ET
import requests

work = sys.argv[1]
url = "http://127.0.0.1:18080/"
pad = "x" * 200000


def post(body):
    envelope = "<Envelope><Body>%s</Body></Envelope>" % body
    return requests.post(url, data=envelope.encode(), timeout=30,
                         headers={"Content-Type": "text/xml"})


def server_pid():
    return int(open(os.path.join(work, "pid")).read())


def alive(pid):
    """Running (a zombie, not reaped by its parent yet, is not)."""
    try:
        stat = open("/proc/%d/stat" % pid).read()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


def wait_up(limit=60):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            if post("<DBIndex><Table>hoots</Table></DBIndex>").ok:
                return True
        except requests.RequestException:
            pass
        time.sleep(0.1)
    return False


def check_rows(answered, added):
    exts = set()
    for path in glob.glob(os.path.join(work, "hoots", "*")):
        name = os.path.basename(path)
        if not re.fullmatch(r"\d+\.xml", name):
            continue
        root = ET.parse(path).getroot()  # raises on a cut-off file
        exts.add(root.findtext("ext") or "")
        if name == "1.xml":
            display = root.findtext("display") or ""
            n = int(display.split(" ")[0])
            assert n >= answered, "row 1 went back: %d < %d" % (n, answered)
            assert display == "%d %s" % (n, pad), "row 1 not whole"
    lost = [n for n in added if str(n) not in exts]
    assert not lost, "answered rows lost: %r" % lost[:10]
    left = [n for n in os.listdir(os.path.join(work, "hoots"))
            if ".tmp" in n or ".bad" in n]
    assert not left, "left in the table folder: %r" % left


def one_round(number, answered, added):
    stop = threading.Event()
    state = {"answered": answered, "sent": answered}

    def writer():
        while not stop.is_set():
            n = state["sent"] + 1
            state["sent"] = n
            try:
                r = post("<DBSet><Table>hoots</Table><Index>1</Index><Column>"
                         "<Name>display</Name><Value>%d %s</Value></Column>"
                         "</DBSet>" % (n, pad))
                if r.ok and b"DBSetResponse" in r.content:
                    state["answered"] = n
                r = post("<DBSet><Table>hoots</Table><Column><Name>ext</Name>"
                         "<Value>%d</Value></Column></DBSet>" % n)
                if r.ok and b"DBSetResponse" in r.content:
                    added.append(n)
            except requests.RequestException:
                return

    t = threading.Thread(target=writer)
    t.start()
    time.sleep(random.uniform(0.3, 1.5))
    pid = server_pid()
    os.kill(pid, signal.SIGKILL)
    stop.set()
    t.join()
    while alive(pid):
        time.sleep(0.05)
    p = subprocess.Popen(["/bin/sh", "-c", 'exec "$0" --no-daemon --dir "$1" '
                          '--http-port 18080 --https-port 0 --log 5 '
                          '2>>"$1/stderr.txt" >/dev/null',
                          os.environ["DERAVUD"], work])
    with open(os.path.join(work, "pid"), "w") as f:
        f.write(str(p.pid))
    assert wait_up(), "no start after kill %d" % number
    check_rows(state["answered"], added)
    print("kill %d: %d rewrites answered, rows whole" % (number,
                                                        state["answered"]))
    return state["answered"]


assert post("<DBSet><Table>hoots</Table><Index>1</Index><Column><Name>"
            "display</Name><Value>0 %s</Value></Column></DBSet>" % pad).ok
answered, added = 0, []
for number in range(8):
    answered = one_round(number, answered, added)
assert answered > 8, "too few rewrites answered: %d" % answered
log = open(os.path.join(work, "stderr.txt"), "rb").read().decode("latin-1")
for bad in ("is cut off", "cannot be parsed", "moved aside", "is incomplete",
            "kept as"):
    assert bad not in log, "log: " + bad
PY
echo "PASS kill_during_saves"

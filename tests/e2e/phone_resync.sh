#!/usr/bin/env bash
# Phones told to resynchronise through the web: 201 registers twice (two
# contacts, line-a and line-b, of one SIPp phone) and 202 once on the same
# phone; 201 saves its personal button profile on the portal and each of
# its registrations gets one NOTIFY "check-sync;reboot=false", line a
# first (registration row order), 202's none; "checksync" naming 202's
# registration sends nothing, naming 201's line a sends it "check-sync".
# Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
/usr/bin/python3 -c "import requests" 2>/dev/null ||
  { echo "python3-requests not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; [ -n "${sink:-}" ] && kill "$sink" 2>/dev/null; [ -n "${KEEP_DIR:-}" ] && cp -r "$dir" "$KEEP_DIR"; rm -rf "$dir"' EXIT
w=$dir/run tmp=$dir scen=$src/tests/e2e/sipp run=$w
bash "$src/scripts/first-extensions.sh" "$w"
for r in 1 2; do
  sed -i 's|<password>\([^<]*\)</password>|<password>\1</password><web_pass>\1</web_pass>|' "$w/extensions/$r.xml"
done
# A page of the test that lists the session's registrations with their
# check-sync links (registrations live in memory only).
mkdir -p "$w/html"
printf '{ssi permission user}<html><body>{ssi registrations Name Name Name Name Name Status}</body></html>' >"$w/html/regs.htm"
. "$src/tests/e2e/lib/phones.sh"
port=18097
start_server "$w" --http-port $port --https-port 0 --log 5
p201=$(extension_password 201)
p202=$(extension_password 202)
phone=6401
sipp_scenario sink notify_sink.xml QUIET=60000
(cd "$tmp" && exec timeout 120 sipp -sf "$tmp/sink.xml" -t u1 -m 1 -i 127.0.0.1 \
  -p $phone 127.0.0.1:5060 -nostdin -bg -trace_msg -message_file "$tmp/sink.msg" \
  >"$tmp/sink.out" 2>&1) || true
sink=$(sed -n 's/.*PID=\[\([0-9]*\)\].*/\1/p' "$tmp/sink.out")
[ -n "$sink" ] || fail "the phone did not start: $(cat "$tmp/sink.out")"
wait_udp_port $phone || fail "the phone listens"
reg() {  # reg USER PASS FROM-PORT LINE
  sipp_scenario "reg$3" reg_once.xml USER="$1" PASS="$2"
  sipp_once "reg$3" "$3" "$1;$2;3600;$1;<sip:line-$4@127.0.0.1:$phone>;1;2" 10 &&
    [ "$(sipp_codes "reg$3")" = "401 200 " ] || fail "$1 line $4 registers: $(sipp_codes "reg$3")"
}
reg 201 "$p201" 6411 a
reg 202 "$p202" 6412 c
reg 201 "$p201" 6413 b
timeout 120 /usr/bin/python3 - "$port" "$p201" "$p202" "$tmp/sink.msg" <<'PY' || fail "the resync"
import re, sys, time
import requests
port, pw, pw202, trace = sys.argv[1:5]
base = "http://127.0.0.1:%s/" % port

def notifies():
    """(line, event) of every NOTIFY the phone got, in order."""
    try:
        text = open(trace, errors="replace").read()
    except FileNotFoundError:
        return []
    out = []
    for block in re.split(r"\n(?=-{20,})", text):
        if "message received" not in block:
            continue
        m = re.search(r"^NOTIFY sip:line-(\w)@", block, re.M)
        if m:
            e = re.search(r"^Event:\s*(\S+)", block, re.M | re.I)
            out.append((m[1], e[1] if e else ""))
    return out

def wait_for(count):
    deadline = time.monotonic() + 30
    while len([n for n in notifies() if n[1].startswith("check-sync")]) < count:
        assert time.monotonic() < deadline, "NOTIFYs: %s" % notifies()
        time.sleep(0.1)
    return [n for n in notifies() if n[1].startswith("check-sync")]

def login(account, password):
    s = requests.Session()
    s.get(base + "login.htm", timeout=30)
    s.post(base + "login.htm", timeout=30, data={
        "login": "1", "login_account": account, "login_password": password,
        "login_type": "auto"})
    assert "session" in s.cookies, account
    return s

def registration(session, line):
    """The row of the session's registration of that line, from its list."""
    page = session.get(base + "regs.htm", timeout=30).text
    m = re.search(r"line-%s@.*?checksync=(\d+)" % line, page, re.S)
    assert m, page
    return int(m[1])

s = login("201@localhost", pw)
row_c = registration(login("202@localhost", pw202), "c")
s.post(base + "usr_index.htm", data={"savebutton": "1"}, timeout=30)
got = wait_for(2)
assert got == [("a", "check-sync;reboot=false"), ("b", "check-sync;reboot=false")], got
print("the personal save: check-sync;reboot=false to line a, then line b")
# checksync: 202's registration gets nothing; 201's own line a does.
s.get(base + "usr_index.htm?checksync=%d" % row_c, timeout=30)
s.get(base + "usr_index.htm?checksync=%d" % registration(s, "a"), timeout=30)
got = wait_for(3)
assert got[2] == ("a", "check-sync"), got
assert all(line != "c" for line, _ in notifies()), notifies()
print("checksync: nothing to another account's phone, check-sync to its own")
PY
alive "$server_pid" || fail "the server ended"
echo "phone resync: passed"

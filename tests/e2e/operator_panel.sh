#!/usr/bin/env bash
# The operator panel under calls. 201 watches 202 to 205 ("pacusers") and
# opens the built-in pac_user.htm in headless Chromium through the second
# form of login.htm (pac_login.htm). SIPp phones: 206 calls 202 and 207
# calls 203, each answered and hung up by the caller after 5 s, 20 calls in
# all; 208 calls 209, which 201 does not watch. The page's DOM is watched
# through the DevTools protocol (a MutationObserver records when a call
# shows and goes, by Chromium's clock); the SIP events are the callers'
# INVITE and BYE in SIPp's traces (the same host clock). Each change shows
# within 2.5 s of its event (the long poll's 1.0 to 1.5 s, the request and
# the render), the unwatched call never shows, and the page has no script
# or console error. An instant message from 202's portal shows as text.
# Prints the delays (median, maximum).
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_PANEL_INNER:-}" != 1 ]; then
  for tool in sipp python3 curl; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -x /usr/bin/chromium ] || { echo "chromium not installed: skipped"; exit 0; }
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_PANEL_INNER=1 exec timeout 300 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=5
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces operator_panel' EXIT
http_port=18095

bash "$src/scripts/first-extensions.sh" "$run"
first_start
for row in 1 2; do set_column extensions $row mb_enable false; done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
set_column extensions 1 web_pass "$pass201"
set_column extensions 2 web_pass "$pass202"
set_column extensions 1 pacusers "202 203 204 205"
row=3
for n in 203 204 205 206 207 208 209 210; do
  add_row extensions $row "<password>pw$n</password><mb_enable>false</mb_enable>"
  account $row extensions $row $n
  row=$((row + 1))
done
port_of() { echo $((6000 + 10 * ($1 - 200))); }
password_of() { case $1 in 202) echo "$pass202" ;; *) echo "pw$1" ;; esac; }

start_web() {
  "$deravud" --no-daemon --dir "$run" --http-port $http_port --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060 || return 1
  local i
  for i in $(seq 600); do
    ss -H -tln | grep -q ":$http_port " && return 0
    sleep 0.1
  done
  return 1
}
must "the server starts" start_web
for n in 202 203 209; do
  must "$n registers" sipp_register $n "$(password_of $n)" "$(port_of $n)"
done

# The panel, its recorder and the calls: the Python driver starts the
# browser, then runs the calls itself (one shell helper per call) and
# compares the times.
cat >"$tmp/call.sh" <<EOF
#!/usr/bin/env bash
# call.sh TAG CALLER CALLEE: the callee's phone answers, the caller talks
# 5 s and hangs up; both traces in \$tmp.
set -u
tmp=$tmp run=$run src=$src scen=$scen server_log_level=$server_log_level
. "$src/tests/e2e/lib/phones.sh"
port_of() { echo \$((6000 + 10 * (\$1 - 200))); }
tag=\$1 caller=\$2 callee=\$3
sipp_scenario "p\$tag" phone_answer.xml CALLEE=\$callee CALLER=\$caller DELAY=200 PCAP=$pcap
sipp_once "p\$tag" "\$(port_of \$callee)" "x" 30 -mp \$((\$(port_of \$callee) + 1000)) &
phone=\$!
wait_udp_port "\$(port_of \$callee)" || exit 1
sipp_scenario "c\$tag" call_answered.xml USER=\$caller PASS=pw\$caller PCAP=$pcap TALK=5000
sipp_once "c\$tag" "\$(port_of \$caller)" "\$caller;\$callee" 30 -mp \$((\$(port_of \$caller) + 1000)) \
  -auth_uri \$callee@localhost || exit 1
wait \$phone
EOF
panel() {
  PYTHONPATH=$src/tests/e2e/lib timeout 240 /usr/bin/python3 - "$http_port" "$pass201" "$tmp" "$pass202" <<'PY'
import datetime, re, statistics, subprocess, sys, time
from browser import Browser
port, pw, tmp, pw202 = sys.argv[1:5]
base = "http://127.0.0.1:%s/" % port

def trace_times(name, pattern):
    """Times (epoch seconds) of the messages of a SIPp trace whose first
    line matches the pattern."""
    out, stamp = [], None
    for line in open("%s/%s.msg" % (tmp, name), errors="replace"):
        m = re.match(r"-+ (\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d\.\d+)", line)
        if m:
            stamp = datetime.datetime.fromisoformat(m.group(1) + " " + m.group(2))
            continue
        if stamp and line.strip() and not re.match(r"(UDP|TCP) message", line):
            if re.search(pattern, line):
                out.append(stamp.timestamp())
            stamp = None
    return out

# Records, per watched extension row, the times at which it starts and stops
# showing a call, and every call of the unwatched extensions it shows.
RECORDER = r"""
(function () {
  window.__changes = [];
  window.__foreign = [];
  var shown = {};
  function scan() {
    var now = Date.now() / 1000;
    document.querySelectorAll("#panel tr[id^=ex_]").forEach(function (row) {
      var n = row.id.substring(3), has = row.querySelectorAll(".call").length > 0;
      if ((shown[n] || false) !== has) {
        shown[n] = has;
        window.__changes.push([n, has, now]);
      }
    });
    // A call of the unwatched extensions shows nowhere.
    document.querySelectorAll("#panel .call").forEach(function (c) {
      if (c.dataset.to === "208" || c.dataset.to === "209")
        window.__foreign.push(c.parentNode.parentNode.id);
    });
  }
  new MutationObserver(scan).observe(document.getElementById("panel"),
                                     {childList: true, subtree: true});
  scan();
})();
"""

with Browser(timeout=30) as b:
    b.goto(base + "login.htm")
    b.fill("#panel_account", "201@localhost")
    b.fill("#panel_password", pw)
    b.submit("#panel_login")
    b.wait_for(lambda: b.url().endswith("/pac_user.htm"))
    assert b.url().endswith("/pac_user.htm"), b.url()
    assert b.wait_for(lambda: b.evaluate(
        "document.querySelectorAll('#panel tr[id^=ex_]').length") == 4), b.html()
    b.evaluate(RECORDER)
    # The unwatched call first, then ten rounds of two calls at once.
    assert subprocess.run(["bash", tmp + "/call.sh", "u", "208", "209"],
                          timeout=60).returncode == 0, "call 208 to 209"
    start = time.monotonic()
    for i in range(10):
        assert time.monotonic() - start < 120, "the calls took over 120 s"
        runs = [subprocess.Popen(["bash", tmp + "/call.sh", "%s%d" % (who, i),
                                  caller, callee])
                for who, caller, callee in (("a", "206", "202"), ("b", "207", "203"))]
        for r in runs:
            assert r.wait(timeout=60) == 0, "a call failed"
        # The panel has shown both ends before the next round.
        b.wait_for(lambda: not b.evaluate(
            "document.querySelectorAll('#ex_202 .call, #ex_203 .call').length"),
            timeout=10)
    changes = b.evaluate("window.__changes")
    foreign = b.evaluate("window.__foreign")
    # An instant message from 202's portal session reaches the panel's
    # waiting poll and shows as text. One sent while no poll waits is
    # lost, so it is sent again until it shows.
    message = "<b>x</b> & y"
    with Browser() as other:
        other.goto(base + "login.htm")
        other.fill("#login_account", "202@localhost")
        other.fill("#login_password", pw202)
        other.submit("#login")
        assert other.wait_for(lambda: "usr_index.htm" in other.url()), other.url()
        for attempt in range(3):
            other.evaluate("fetch('ajax.htm?action=sendim&im_dest=201&im_msg=' + "
                           "encodeURIComponent(%r))" % message)
            if b.wait_for(lambda: b.evaluate(
                    "document.getElementById('message').textContent") == message,
                    timeout=5):
                break
        assert b.evaluate("document.getElementById('message').textContent") == message
        assert b.evaluate("document.querySelectorAll('#message b').length") == 0
    b.drain(0.5)
    errors = list(b.errors)

assert not errors, errors
assert not foreign, foreign
delays = []
for who, ext in (("a", "202"), ("b", "203")):
    shows = [t for n, has, t in changes if n == ext and has]
    goes = [t for n, has, t in changes if n == ext and not has]
    assert len(shows) == 10 and len(goes) == 10, (ext, changes)
    for i in range(10):
        invite = trace_times("c%s%d" % (who, i), r"^INVITE sip:")[0]
        bye = trace_times("c%s%d" % (who, i), r"^BYE sip:")[0]
        for event, shown in ((invite, shows[i]), (bye, goes[i])):
            d = shown - event
            assert -0.1 <= d <= 2.5, (ext, i, d)
            delays.append(d)
for ext in ("204", "205"):
    assert not [c for c in changes if c[0] == ext and c[1]], (ext, changes)
print("panel delays over %d changes: median %.2f s, maximum %.2f s"
      % (len(delays), statistics.median(delays), max(delays)))
PY
}
must "the panel shows each call within 2.5 s and nothing else" panel
grep "^panel delays" "$tmp/out"
exit $fail

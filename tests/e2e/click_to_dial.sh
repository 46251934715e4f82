#!/usr/bin/env bash
# Click-to-dial on the real server: the test build click_to_dial_probe
# (the server with a file trigger on its application event thread) starts
# a click-to-dial call of 201 to 202. 201's phone rings (its INVITE from
# 201 to 202, the call it is about to make), answers and presses 1 (RFC
# 4733); then 202 rings with 201 as the caller, answers, talks and hangs up, and 201's phone gets the BYE. The
# variant that connects at once rings 202 within a second of 201's answer,
# without a key. A program's web request with 201's web password starts
# the variant that connects at once; a wrong password gets 401; a page of
# another site in Chromium cannot use 201's session. SIPp plays the phones on loopback in a network namespace
# of its own; a failed run keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
keys=/usr/share/sip-tester
probe=$build/click_to_dial_probe
if [ "${DERAVUD_C2D_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -x "$probe" ] || { echo "no $probe: skipped"; exit 0; }
  [ -f "$keys/dtmf_2833_1.pcap" ] || { echo "no RFC 4733 captures: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_C2D_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces click_to_dial' EXIT

a_port=6510 b_port=6530 c_port=6540
b_media=$((b_port + 1000)) c_media=$((c_port + 1000))
pcap=$keys/g711a.pcap

bash "$src/scripts/first-extensions.sh" "$run"
must "the prompt set is copied in before the first start" \
  bash "$src/scripts/make-prompts.sh" "$build/prompts" "$run"
first_start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
for row in 1 2; do set_column extensions $row mb_enable false; done
set_column extensions 1 web_pass "$pass201"
http_port=18093

wait_tcp_port() {
  local i
  for i in $(seq 600); do
    ss -H -tln | grep -q ":$1 " && return 0
    sleep 0.1
  done
  return 1
}
start_probe() {
  "$probe" --no-daemon --dir "$run" --http-port $http_port --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060 && wait_tcp_port $http_port
}
# Asks the probe for a click-to-dial call: click MODE FIRST SECOND (of 201's
# account, users row 1).
click() {
  local before i
  before=$(grep -c "Test build: click-to-dial" "$tmp/deravud.log")
  echo "$1 1 $2 $3" >"$run/click-to-dial.tmp"
  mv "$run/click-to-dial.tmp" "$run/click-to-dial.txt"
  for i in $(seq 50); do
    [ "$(grep -c "Test build: click-to-dial" "$tmp/deravud.log")" -gt "$before" ] && return 0
    sleep 0.1
  done
  return 1
}

must "the test build starts" start_probe
must "201 registers" sipp_register 201 "$pass201" $a_port
must "202 registers" sipp_register 202 "$pass202" $b_port

# --- c2d: 201 answers, presses 1, then 202 rings.
sipp_call aclick phone_answer_key.xml $a_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  WAIT=1500 KEYPCAP="$keys/dtmf_2833_1.pcap" &
a=$!
sipp_call bclick phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (c2d)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "the click-to-dial call starts" click c2d 201 202
must "202 rang with 201 as the caller, answered, talked and hung up" wait $b
must "201's phone rang from 201 to 202, answered, pressed 1, got the BYE" wait $a
rang_after_key() {
  local key rang
  key=$(trace_time aclick "^ACK ") && rang=$(trace_time bclick "^INVITE ") || return 1
  python3 -c "import sys; d = $rang - $key; print(d); sys.exit(not d >= 1.4)"
}
must "202 rang only after 201's key" rang_after_key

# --- c2d2: 202 rings as soon as 201 answers.
sipp_call aclick2 phone_answer.xml $a_port "x" CALLEE=202 CALLER=201 DELAY=300 PCAP="$pcap" &
a=$!
sipp_call bclick2 phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (c2d2)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "the connect-at-once call starts" click c2d2 201 202
must "202 rang with 201 as the caller, answered, talked and hung up (c2d2)" wait $b
must "201's phone rang from 201 to 202, answered, got the BYE (c2d2)" wait $a
rang_at_once() {
  local answered rang
  answered=$(trace_time aclick2 "^SIP/2.0 200 ") && rang=$(trace_time bclick2 "^INVITE ") || return 1
  python3 -c "import sys; d = $rang - $answered; print(d); sys.exit(not 0 <= d < 1)"
}
must "202 rang within a second of 201's answer" rang_at_once

# --- The web request of a program: Basic with the bare number (one
# domain), "connect" true: 202 rings as soon as 201 answers.
web_call() {  # web_call CREDENTIAL ARGS: the HTTP status
  curl -s -o "$tmp/web_call.out" -D "$tmp/web_call.head" -w '%{http_code}' \
    -u "$1" "http://127.0.0.1:$http_port/remote_call.htm?$2"
}
sipp_call aweb phone_answer.xml $a_port "x" CALLEE=202 CALLER=201 DELAY=300 PCAP="$pcap" &
a=$!
sipp_call bweb phone_answer_hangup.xml $b_port "x" CALLEE=202 CALLER=201 DELAY=300 \
  TALK=2000 AFTER=2000 PCAP="$pcap" &
b=$!
pids="$pids $a $b"
must "the phones listen (web)" eval "wait_udp_port $a_port && wait_udp_port $b_port"
must "the web request with the right password gets the page" \
  eval '[ "$(web_call "201:$pass201" "user=201@localhost&dest=202&connect=true")" = 200 ]'
must "202 rang with 201 as the caller, answered, talked and hung up (web)" wait $b
must "201's phone rang, answered, got the BYE (web)" wait $a
must "a wrong password gets 401 with the domain as realm" \
  eval '[ "$(web_call "201:wrong" "user=201@localhost&dest=202")" = 401 ] &&
        grep -qi "^Www-Authenticate: Basic REALM=\"localhost\"" "$tmp/web_call.head"'

# --- A page of another site (another port of the same host) that makes the
# logged-in user's browser ask for the call: the session's cookie travels,
# the origin check refuses it before any call is made.
cross_site() {
  PYTHONPATH=$src/tests/e2e/lib timeout 90 /usr/bin/python3 - "$http_port" "$pass201" "$tmp" <<'PY'
import http.server, socketserver, sys, threading, time
from browser import Browser
port, pw, tmp = sys.argv[1:4]
base = "http://127.0.0.1:%s/" % port
target = base + "remote_call.htm?dest=202"
page = ('<html><body><img src="%s"></body></html>' % target).encode()
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(page)
    def log_message(self, *args):
        pass
site = socketserver.TCPServer(("127.0.0.1", 0), Page)
threading.Thread(target=site.serve_forever, daemon=True).start()
def log():
    return open(tmp + "/deravud.log", errors="replace").read()
with Browser() as b:
    b.goto(base + "login.htm")
    b.fill("#login_account", "201@localhost")
    b.fill("#login_password", pw)
    b.submit("#login")
    b.wait_for(lambda: "usr_index.htm" in b.url())
    assert "usr_index.htm" in b.url(), b.url()
    # The image's 401 asks for credentials, so the page never ends loading.
    b.call("Page.navigate", url="http://127.0.0.1:%d/" % site.server_address[1])
    deadline = time.monotonic() + 30
    # The refusal of the session comes before any call is made; the request
    # then has no credential and gets 401 (whose prompt Chromium holds).
    while "Click-to-dial from another site refused" not in log():
        assert time.monotonic() < deadline, "no refusal logged"
        time.sleep(0.2)
site.shutdown()
PY
}
if [ -x /usr/bin/chromium ]; then
  must "a page of another site starts no call from the user's session" cross_site
else
  echo "chromium not installed: the cross-site request skipped"
fi

exit $fail

#!/usr/bin/env bash
# An agent queue (300) with a routing server: a Python HTTP server on
# 127.0.0.1 records every POST and answers ACDRoute for the caller 205
# with Destination 209. With every agent logged out, 204 and then 205 call:
# each change of the waiting callers gives one POST (SOAPAction IvrInput,
# text/xml, a body xmllint reads), 205 is sent to 209 (record cs "soap"),
# 204 hangs up while it waits (cs "hw") and the last POST lists no caller.
# Then the server answers 500: the queue logs the code and its caller keeps
# waiting, and 207 (the queue's im) gets a queue-status message when the
# caller comes and when it leaves. Folder from scripts/first-extensions.sh plus extensions 203 to
# 209; loopback in a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
captures=/usr/share/sip-tester
if [ "${DERAVUD_ACD_INNER:-}" != 1 ]; then
  for tool in sipp xmllint python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$captures/dtmf_2833_star.pcap" ] || { echo "no DTMF captures: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_ACD_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/acd_routing"
    mkdir -p "$build/acd_routing"
    cp -r "$tmp"/*.msg "$tmp"/*.out "$tmp"/deravud*.log "$tmp/posts" \
      "$build/acd_routing/" 2>/dev/null
    echo "traces kept in $build/acd_routing"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  grep "ACD\|HTTP" "$tmp/deravud.log" | tail -40
  exit 1
}

# The routing server: each POST to POSTS/N.head and POSTS/N.body; "/acd"
# answers ACDRoute for a listed call whose From is 205, "/fail" 500.
mkdir -p "$tmp/posts"
cat >"$tmp/router.py" <<'EOF'
import http.server, re, sys
posts = sys.argv[1]
count = [0]
class Router(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        count[0] += 1
        n = count[0]
        open("%s/%d.head" % (posts, n), "w").write(
            "SOAPAction: %s\nContent-Type: %s\n" % (self.headers.get("SOAPAction"),
                                                   self.headers.get("Content-Type")))
        open("%s/%d.body" % (posts, n), "wb").write(body)
        if self.path == "/fail":
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        text = body.decode("utf-8", "replace")
        routes = ""
        for call, sender in re.findall(r"<CallID>([^<]*)</CallID><From>([^<]*)</From>", text):
            if "sip:205@" in sender:
                routes += ("<ACDRoute><CallID>%s</CallID><Destination>209</Destination>"
                           "</ACDRoute>" % call)
        reply = ('<?xml version="1.0"?><env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/">'
                 "<env:Body>%s</env:Body></env:Envelope>" % routes).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", 8090), Router).serve_forever()
EOF
(exec python3 "$tmp/router.py" "$tmp/posts") &
pids="$pids $!"

bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
for n in 3 4 5 6 7 8 9; do
  add_row extensions $n "<password>pw20$n</password><mb_enable>false</mb_enable><agent_login>false</agent_login>"
  account $n extensions $n 20$n
done
for n in 1 2; do set_column extensions $n agent_login false; done
pass() { echo "pw$1"; }
port_of() { echo $((6000 + ($1 - 200) * 10)); }
queue() {  # queue URL: the queue 300 (users row 10, acds row 1) and a start
  add_row acds 1 "<agents>201 202 203</agents><delay>1</delay><soap_welcome>$1</soap_welcome>"
  account 10 acds 1 300
  must "the server starts" start
}
caller() {  # caller N HOLD_MS: calls the queue, presses "*" and hangs up
  sipp_call "c$1" call_key.xml "$(port_of $1)" "$1;300" USER=$1 PASS="$(pass $1)" \
    WAIT=300 KEYPCAP="$captures/dtmf_2833_star.pcap" HOLD=$2 -auth_uri 300@localhost &
  pids="$pids $!"
  eval "caller_$1=$!"
}
records() {  # "cs" per cdr row of the queue, in row order
  local f
  for f in $(ls "$run/cdr" 2>/dev/null | grep '\.xml$' | sort -n); do
    grep -q "<iu>10</iu>" "$run/cdr/$f" || continue
    grep -o "<cs>[^<]*</cs>" "$run/cdr/$f" | sed 's|</\?cs>||g' || echo -
  done
}
wait_records() {
  local i
  for i in $(seq 50); do [ "$(records | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done
  records
  return 1
}
posts() { ls "$tmp/posts" | grep -c '\.body$'; }

queue "http://127.0.0.1:8090/acd"
must "209 registers" sipp_register 209 pw209 "$(port_of 209)"
sipp_call p209 agent_answer.xml "$(port_of 209)" x CALLEE=209 DELAY=200 TALK=500 \
  AFTER=100 PCAP="$captures/g711a.pcap" &
phone=$!
pids="$pids $phone"
caller 204 6000
sleep 1
caller 205 6000
must "209 took the caller 205 by the routing server's answer" wait $phone
must "209's call came from 205" grep -q "^From: <sip:205@" "$tmp/p209.msg"
must "204 hung up while it waited" wait $caller_204
must "two records" wait_records 2
must "205 left with soap, 204 with hw" test "$(records | tr '\n' ' ')" = "soap hw "
n=$(posts)
must "one POST per change of the waiting callers (204; 204 205; 204; none)" test "$n" = 4
for i in $(seq "$n"); do
  must "POST $i: SOAPAction IvrInput, text/xml" \
    test "$(cat "$tmp/posts/$i.head")" = "$(printf 'SOAPAction: IvrInput\nContent-Type: text/xml')"
  must "POST $i: xmllint reads the body" xmllint --noout "$tmp/posts/$i.body"
done
must "the second POST lists both callers" test "$(grep -o '<CallID>' "$tmp/posts/2.body" | wc -l)" = 2
must "the last POST lists nobody" test "$(grep -c '<CallID>' "$tmp/posts/$n.body")" = 0
stop

rm -rf "$run/cdr" "$tmp/posts"/*
queue "http://127.0.0.1:8090/fail</soap_welcome><im>207"
must "207 registers" sipp_register 207 pw207 "$(port_of 207)"
sipp_scenario m207 message_receiver.xml
sipp_once m207 "$(port_of 207)" x 20 -m 2 &
receiver=$!
pids="$pids $receiver"
caller 206 2500
must "206 stayed until it hung up" wait $caller_206
must "207 got two queue-status messages" wait $receiver
must "the first: one caller waiting" grep -q "^Queue 300 (10): 1 waiting" "$tmp/m207.msg"
must "its line: the queue, the caller's From and the seconds waited" \
  grep -qE "^300 <sip:206@localhost> [0-9]+.?$" "$tmp/m207.msg"
must "the second: the queue is empty" grep -q "^Queue 300 (10) is empty." "$tmp/m207.msg"
must "as text/plain" test "$(grep -ci '^Content-Type: text/plain' "$tmp/m207.msg")" = 2
must "the queue logged the server's 500" grep -q "ACD: Received http code 500" "$tmp/deravud.log"
must "206 left waiting (hw)" wait_records 1
must "cs hw" test "$(records | tr '\n' ' ')" = "hw "
stop

exit $fail

#!/usr/bin/env bash
# Busy-lamp fan-out: WATCHERS SIPp watchers (one SIPp process, one call per
# watcher of tests/e2e/sipp/dialog_watcher.xml, all as 203) subscribe to
# the dialog state of 202; then 201 calls 202, which answers, is held and
# resumed, and the call ends, ROADS times, in a network namespace of its
# own; then the same against Kamailio (presence, presence_dialoginfo, pua,
# pua_dialoginfo, dialog; db_text tables in a scratch folder;
# blf_fanout_kamailio.cfg beside this script) on the same port once the
# server has stopped, ended by its PID. For each state change (the
# watchers' common version number) it
# prints the spread from the first to the last NOTIFY of that version,
# and overall the NOTIFYs per second, the server's CPU time, and whether
# every watcher got every version exactly once (the pass condition).
# Args: path of deravud, build dir, watchers (default 500), roads
# (default 10).
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
watchers=${3:-500}
roads=${4:-10}
src=$(cd "$(dirname "$0")/.." && pwd)
here=$src/bench
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${FANOUT_INNER:-}" != 1 ]; then
  FANOUT_INNER=1 exec timeout 900 unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"

a_port=6510 b_port=6520 w_port=6540
bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
pass203=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<password>$pass203</password>"
add_row users 3 "<alias>3</alias><domain>1</domain><id>3</id><type>extensions</type>"
add_row user_alias 3 "<display>203</display><domain>1</domain><name>203</name><user>3</user>"
first_start
# CPU seconds (ticks) of the process and its children.
cpu() {
  local total=0 p
  for p in "$1" $(pgrep -P "$1"); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo $total
}

# fan_out NAME PID: the watchers of 202 and the roads against the server
# on port 5060 (PID for its CPU time), then the figures.
fan_out() {
  local name=$1 pid=$2
  echo "== $name"
  sipp_scenario watch dialog_watcher.xml FROM=203 TO=202 PASS="$pass203" QUIET=30000 \
    EVENT=dialog ACCEPT=application/dialog-info+xml SUPPORTED=timer
  printf 'SEQUENTIAL\nx\n' >"$tmp/watch.csv"
  rm -f "$tmp/watch.msg"
  (cd "$tmp" && sipp -sf watch.xml -inf watch.csv -t u1 -m "$watchers" -l "$watchers" \
    -r 200 -i 127.0.0.1 -p $w_port 127.0.0.1:5060 -nostdin -timeout 600s \
    -auth_uri 202@localhost -trace_msg -message_file watch.msg >watch.out 2>&1) &
  local watch=$!
  for i in $(seq 600); do
    n=$(grep -c '^NOTIFY ' "$tmp/watch.msg" 2>/dev/null)
    [ "${n:-0}" -ge "$watchers" ] && break
    sleep 0.1
  done
  sipp_register 202 "$pass202" $b_port || { echo "202 does not register"; return 1; }
  local cpu_before cpu_after road phone
  cpu_before=$(cpu "$pid")
  for road in $(seq "$roads"); do
    sipp_call "b$road" phone_answer_stay.xml $b_port "x" CALLEE=202 CALLER=201 \
      DELAY=1000 GAP=500 PCAP="$pcap" &
    phone=$!
    wait_udp_port $b_port
    sipp_call "a$road" call_hold.xml $a_port "201;202" USER=201 PASS="$pass201" \
      HOLD=1000 -auth_uri 202@localhost || echo "road $road: the call failed"
    wait $phone
  done
  cpu_after=$(cpu "$pid")
  wait $watch
  python3 - "$tmp/watch.msg" "$watchers" $((cpu_after - cpu_before)) "$(getconf CLK_TCK)" <<'PY'
import collections, datetime, re, sys
path, watchers, cpu, ticks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
seen = collections.defaultdict(list)   # version -> [(time, call-id)]
stamp = None
text = open(path, errors="replace").read()
for block in re.split(r"\n(?=-{20,} )", "\n" + text):
    m = re.match(r"\s*-+ (\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d\.\d+)", block)
    if not m or "message received" not in block:
        continue
    stamp = datetime.datetime.fromisoformat(m.group(1) + " " + m.group(2)).timestamp()
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if not msg.startswith("NOTIFY "):
        continue
    cid = re.search(r"^Call-ID:\s*(\S+)", msg, re.M | re.I).group(1)
    v = re.search(r'<dialog-info[^>]* version="(\d+)"', msg)
    if v:
        seen[int(v.group(1))].append((stamp, cid))
versions = sorted(seen)
exact = all(len(seen[v]) == watchers and len({c for _, c in seen[v]}) == watchers for v in versions)
spreads = []
for v in versions[1:]:
    times = sorted(t for t, _ in seen[v])
    spreads.append(times[-1] - times[0])
    print("version %d: %d NOTIFYs, first to last %.1f ms" % (v, len(times), 1000 * (times[-1] - times[0])))
total = sum(len(seen[v]) for v in versions[1:])
span = sum(spreads)
print("changes %d, NOTIFYs %d, NOTIFYs per second while fanning out %.0f" % (len(spreads), total, total / span if span else 0))
if spreads:
    s = sorted(spreads)
    print("spread per change: min %.1f ms, median %.1f ms, max %.1f ms" % (1000 * s[0], 1000 * s[len(s) // 2], 1000 * s[-1]))
print("server CPU during the roads: %.2f s" % (cpu / ticks))
print("every watcher got every version exactly once:", "yes" if exact else "NO")
sys.exit(0 if exact else 1)
PY
}

start
fan_out deravud "$server"
status=$?
stop

# The peer: Kamailio with its presence, presence_dialoginfo, pua and
# pua_dialoginfo modules, db_text tables in a scratch folder, on the same
# port after the server has stopped, ended by its PID.
kamailio_run() {
  local db=$tmp/kamailio_db mod=/usr/lib/x86_64-linux-gnu/kamailio/modules
  mkdir -p "$db"
  for t in version subscriber presentity active_watchers watchers pua location dialog dialog_vars xcap; do
    cp /usr/share/kamailio/dbtext/kamailio/$t "$db/"
  done
  printf '1:201:localhost:%s:x:x\n2:202:localhost:%s:x:x\n3:203:localhost:%s:x:x\n' \
    "$pass201" "$pass202" "$pass203" >>"$db/subscriber"
  kamailio -f "$here/blf_fanout_kamailio.cfg" -DD -E -A "DBURL=\"text://$db\"" \
    >"$tmp/kamailio.log" 2>&1 &
  local kam=$!
  wait_udp_port 5060 || { tail -20 "$tmp/kamailio.log"; kill $kam; return 1; }
  fan_out kamailio "$kam"
  local st=$?
  kill $kam 2>/dev/null
  wait $kam 2>/dev/null
  return $st
}
if command -v kamailio >/dev/null && [ -f /usr/lib/x86_64-linux-gnu/kamailio/modules/pua_dialoginfo.so ]; then
  kamailio_run || echo "kamailio: the run failed (figures above are incomplete)"
else
  echo "kamailio or its presence modules not installed: the peer is skipped"
fi
stop_all
rm -rf "$tmp"
exit $status

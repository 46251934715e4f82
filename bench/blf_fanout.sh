#!/usr/bin/env bash
# Busy-lamp fan-out: WATCHERS SIPp watchers (one SIPp process, one call per
# watcher of tests/e2e/sipp/dialog_watcher.xml, all as 203) subscribe to
# the dialog state of 202; then 201 calls 202, which answers, is held and
# resumed, and the call ends, ROADS times, in a network namespace of its
# own. For each state change (the watchers' common version number) it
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
start
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }

# The watchers stay until 30 s pass without a NOTIFY.
sipp_scenario watch dialog_watcher.xml FROM=203 TO=202 PASS="$pass203" QUIET=30000 \
  EVENT=dialog ACCEPT=application/dialog-info+xml SUPPORTED=timer
printf 'SEQUENTIAL\nx\n' >"$tmp/watch.csv"
(cd "$tmp" && sipp -sf watch.xml -inf watch.csv -t u1 -m "$watchers" -l "$watchers" \
  -r 200 -i 127.0.0.1 -p $w_port 127.0.0.1:5060 -nostdin -timeout 600s \
  -auth_uri 202@localhost -trace_msg -message_file watch.msg >watch.out 2>&1) &
watch=$!
for i in $(seq 600); do
  [ "$(grep -c '^NOTIFY ' "$tmp/watch.msg" 2>/dev/null)" -ge "$watchers" ] && break
  sleep 0.1
done
sipp_register 202 "$pass202" $b_port || { echo "202 does not register"; exit 1; }
cpu_before=$(cpu)
for road in $(seq "$roads"); do
  sipp_call "b$road" phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 \
    DELAY=1000 PCAP="$pcap" &
  phone=$!
  wait_udp_port $b_port
  sipp_call "a$road" call_hold.xml $a_port "201;202" USER=201 PASS="$pass201" \
    HOLD=1000 -auth_uri 202@localhost || echo "road $road: the call failed"
  wait $phone
done
cpu_after=$(cpu)
wait $watch
ticks=$(getconf CLK_TCK)
python3 - "$tmp/watch.msg" "$watchers" $((cpu_after - cpu_before)) "$ticks" <<'PY'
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
status=$?
stop_all
rm -rf "$tmp"
exit $status

#!/usr/bin/env bash
# Load of many trunks on the core's work thread: 100 trunks register with
# one Kamailio (max_expires 20, so each refreshes every 10 s, each with a
# CRLF keep-alive every 5 s through its outbound proxy) for 60 s, in a
# network namespace of its own. Prints the server's CPU and its busiest
# thread's over the window, how late the refreshes and keep-alives left
# (against 10 s after the 200 and 5 s after the previous keep-alive: p50,
# p99, maximum; the keep-alives all leave one socket, so theirs is paired
# by time, an estimate) and the REGISTERs per second sustained.
# Args: path of deravud, build dir. Needs kamailio, tshark and root.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
trunks=${TRUNKS:-100}
window=${WINDOW:-60}
for tool in kamailio tshark; do
  command -v $tool >/dev/null || { echo "$tool not installed"; exit 1; }
done
if [ -z "${TRUNK_LOAD_NS:-}" ]; then
  TRUNK_LOAD_NS=1 exec unshare -n -m -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=3
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
trap 'for p in $pids; do kill $p 2>/dev/null; done; kill $(cat $tmp/kam/pid) 2>/dev/null; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT

mkdir -p "$tmp/kam/db"
printf 'table_name(string) table_version(int)\nsubscriber:7\n' >"$tmp/kam/db/version"
{
  echo 'id(int,auto) username(string) domain(string) password(string) ha1(string) ha1b(string)'
  for i in $(seq "$trunks"); do echo "$i:t$i:127.0.0.1:p$i:x:x"; done
} >"$tmp/kam/db/subscriber"
cat >"$tmp/kam/kamailio.cfg" <<CFG
#!KAMAILIO
debug=1
log_stderror=yes
children=4
listen=udp:127.0.0.1:5090
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "db_text.so"
loadmodule "auth.so"
loadmodule "auth_db.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "max_expires", 20)
modparam("auth_db", "db_url", "text://$tmp/kam/db")
modparam("auth_db", "calculate_ha1", 1)
modparam("auth_db", "password_column", "password")
modparam("auth_db", "load_credentials", "")
request_route {
  if (is_method("REGISTER")) {
    if (!auth_check("\$fd", "subscriber", "0")) { auth_challenge("\$fd", "1"); exit; }
    if (!save("location")) sl_reply_error();
    exit;
  }
  sl_send_reply("405", "Not here");
}
CFG
kamailio -f "$tmp/kam/kamailio.cfg" -DD -E -P "$tmp/kam/pid" -w "$tmp/kam" \
  >"$tmp/kam.log" 2>&1 &

first_start
for i in $(seq "$trunks"); do
  add_row trunks "$i" "<name>t$i</name><type>register</type><domain>$domain_row</domain><reg_account>t$i</reg_account><reg_registrar>127.0.0.1:5090</reg_registrar><reg_pass>p$i</reg_pass><expires>3600</expires><outbound_proxy>sip:127.0.0.1:5090;keepalive=crlf;interval=5</outbound_proxy>"
done
tshark -q -i lo -w "$tmp/lo.pcap" -f "udp port 5090" >/dev/null 2>&1 &
pids="$pids $!"
sleep 1
start
sleep 12  # every trunk registered once
ticks() {  # utime+stime of the process and of each thread
  awk '{print $14 + $15}' "/proc/$server/stat"
  for t in /proc/$server/task/*; do awk '{print $14 + $15}' "$t/stat"; done | sort -n | tail -1
}
read -r p0 t0 < <(ticks | tr '\n' ' ')
begin=$(date +%s.%N)
sleep "$window"
read -r p1 t1 < <(ticks | tr '\n' ' ')
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
stop
sleep 1
python3 - "$tmp/lo.pcap" "$begin" "$end" "$p0" "$p1" "$t0" "$t1" "$hz" <<'PY'
import subprocess, sys, collections
pcap, begin, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
p0, p1, t0, t1, hz = map(float, sys.argv[4:9])
span = end - begin
out = subprocess.run(["tshark", "-r", pcap, "-T", "fields", "-E", "separator=|",
    "-e", "frame.time_epoch", "-e", "udp.srcport", "-e", "sip.Call-ID",
    "-e", "sip.Method", "-e", "sip.Status-Code", "-e", "sip.Authorization",
    "-e", "data.data"], capture_output=True, text=True).stdout
last_ok = {}
crlfs = []
refresh_late, keep_late = [], []
registers = 0
for line in out.splitlines():
    f = line.split("|")
    if len(f) < 7:
        continue
    t, sport, cid, method, code, auth, data = float(f[0]), f[1], f[2], f[3], f[4], f[5], f[6]
    if data == "0d0a":
        crlfs.append(t)
        continue
    if method == "REGISTER":
        if begin <= t <= end:
            registers += 1
        if auth and cid in last_ok and begin <= t <= end:
            refresh_late.append(t - last_ok[cid] - 10)
    elif code == "200" and cid:
        last_ok[cid] = t
# Every trunk's keep-alives leave from the one SIP socket, so a keep-alive
# is paired with the nearest one 5 s before it (an estimate that can only
# err towards less lateness).
import bisect
crlfs.sort()
for t in crlfs:
    if not begin <= t <= end:
        continue
    i = bisect.bisect_right(crlfs, t - 5)
    # A keep-alive due while its trunk's refresh is under way is left out,
    # so a trunk's previous one may be 10 s back: pair within half a second.
    if i > 0 and t - crlfs[i - 1] - 5 < 0.5:
        keep_late.append(t - crlfs[i - 1] - 5)
def q(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p * len(v)))] * 1000 if v else float("nan")
print("window %.1f s, %d trunks" % (span, len(last_ok)))
print("server CPU %.1f %% of one core, busiest thread %.1f %%" % (
    100 * (p1 - p0) / hz / span, 100 * (t1 - t0) / hz / span))
for name, v in (("refresh", refresh_late), ("keep-alive", keep_late)):
    print("%s lateness ms: p50 %.1f p99 %.1f max %.1f (%d samples)" % (
        name, q(v, .5), q(v, .99), max(v) * 1000 if v else float("nan"), len(v)))
print("REGISTERs per second %.1f, keep-alives per second %.1f" % (
    registers / span, sum(1 for t in crlfs if begin <= t <= end) / span))
PY

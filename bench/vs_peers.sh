#!/usr/bin/env bash
# Side by side on one machine, in one run: deravud against Kamailio with one
# and with four UDP workers, in a network namespace of its own (loopback
# only). Each side in turn listens on 127.0.0.1:5060 and gets the same load
# from 4 SIPp instances in parallel, in steps of SECONDS at rising rates:
#   - stateless OPTIONS (bench/sipp_options.xml);
#   - new REGISTER with digest over the same 2,000 extensions (10000 to
#     11999, password "secret"; bench/vs_peers_register.xml: REGISTER, 401,
#     REGISTER with credentials, 200; one injection file of users and
#     passwords per instance).
# A step is clean when at least 99.9 % of its calls succeeded and SIPp
# had to retransmit no more than 0.1 % of them (a lost or late answer is
# retransmitted until it comes, so failures alone hide an overload); a
# ladder stops at its first step that is not. The server's CPU (user and system
# time of all its processes and threads, from /proc) is read around each
# step, and so are the namespace's UDP receive-buffer drops. Prints one line per step, then one table: measure, deravud, peer,
# ratio (for rates higher is better, for CPU lower is better).
#
#   bash bench/vs_peers.sh BUILD_DIR [SECONDS]
#
# Then RTP: rtpengine in user space (no kernel module, 4 threads), driven
# over its ng control protocol by bench/rtpengine_relay.py, relays 50, 256
# and 500 calls of 20-ms G.711 both ways for SECONDS (loss, delay p50/p99,
# CPU per packet); deravud's relay is measured in the same run by
# bench_rtp_relay (its RTP thread relaying 256 bridged pairs at 25,600
# packets/s, and the relay delay beside seven SIP parser threads).
#
# Then calls: bench/vs_peers_calls.sh, the extension road against Kamailio
# as proxy and registrar with rtpengine relaying the media, with one and
# two registrations of the callee.
#
# OPTIONS_RATES and REGISTER_RATES (totals per second) override the
# ladders; RTP=0 leaves the RTP part out, CALLS=0 the calls. Installs kamailio, sip-tester and
# rtpengine-daemon from Debian when missing. A benchmark, not a test: note
# the machine's load beside its figures.
set -u
build=$(cd "$1" && pwd)
seconds=${2:-10}
options_rates=${OPTIONS_RATES:-5000 10000 15000 20000 30000 40000 60000}
register_rates=${REGISTER_RATES:-1000 2000 3000 4000 5000 6000 8000 12000}
src=$(cd "$(dirname "$0")/.." && pwd)
extensions=2000
first_extension=10000
instances=4

if [ "${VS_PEERS_INNER:-}" != 1 ]; then
  missing=()
  command -v kamailio >/dev/null || missing+=(kamailio)
  command -v sipp >/dev/null || missing+=(sip-tester)
  command -v rtpengine >/dev/null || missing+=(rtpengine-daemon)
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends "${missing[@]}" >/dev/null || exit 1
  fi
  echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  VS_PEERS_INNER=1 exec unshare -n -- bash "$0" "$@"
fi

ip link set lo up
tmp=$(mktemp -d)
server=""
stop_server() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=""
}
trap 'stop_server; rm -rf "$tmp"' EXIT
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
ticks_per_s=$(getconf CLK_TCK)

wait_port() {
  for _ in $(seq 200); do
    ss -H -uln | grep -q "127.0.0.1:5060 \|0.0.0.0:5060 \|\*:5060 " && return 0
    sleep 0.1
  done
  echo "nothing listens on 5060" >&2
  return 1
}

# CPU ticks of the server: its own process and, for Kamailio, its workers.
server_ticks() {
  local pids total=0 p
  pids="$server $(pgrep -P "$server" 2>/dev/null)"
  for p in $pids; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
  done
  echo "$total"
}

# Injection files: the extensions split over the instances.
for i in $(seq 0 $((instances - 1))); do
  {
    echo SEQUENTIAL
    for n in $(seq $((first_extension + i)) $instances \
      $((first_extension + extensions - 1))); do
      echo "$n;[authentication username=$n password=secret]"
    done
  } >"$tmp/users$i.csv"
done

# Datagrams the namespace's UDP dropped for a full receive buffer (server
# and SIPp alike).
udp_receive_drops() {
  awk '/^Udp:/ { n++; if (n == 2) print $6 }' /proc/net/snmp
}

# step SCENARIO RATE: one step of 4 SIPp instances; prints
# "made ok failed retrans cpu_ms receive_buffer_drops".
step() {
  local scenario=$1 rate=$2 each calls i before after
  each=$((rate / instances))
  calls=$((each * seconds))
  drops_before=$(udp_receive_drops)
  before=$(server_ticks)
  for i in $(seq 0 $((instances - 1))); do
    mkdir -p "$tmp/step$i"
    rm -f "$tmp/step$i"/*.csv
    (cd "$tmp/step$i" && sipp -sf "$scenario" -t u1 -i 127.0.0.1 \
      -p $((7000 + 10 * i)) -mp $((20000 + 10 * i)) -r "$each" -m "$calls" -l $((each * 4)) \
      -inf "$tmp/users$i.csv" -auth_uri "127.0.0.1:5060" \
      -timeout $((seconds + 20)) -timer_resol 1 -nostdin -trace_stat -fd 1 \
      -max_socket 15000 127.0.0.1:5060 </dev/null >/dev/null 2>&1) &
  done
  wait
  after=$(server_ticks)
  python3 - "$tmp" "$instances" $(((after - before) * 1000 / ticks_per_s)) \
    $(($(udp_receive_drops) - drops_before)) <<'PY'
import csv, glob, sys
tmp, n, cpu_ms, drops = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
made = ok = failed = retrans = 0
for i in range(n):
    stats = [f for f in glob.glob(f"{tmp}/step{i}/*.csv")]
    if not stats:
        print(f"instance {i}: no statistics", file=sys.stderr)
        continue
    rows = list(csv.reader(open(stats[0]), delimiter=";"))
    if len(rows) < 2:
        continue
    head, last = rows[0], rows[-1]
    col = lambda name: int(last[head.index(name)]) if name in head else 0
    made += col("TotalCallCreated")
    ok += col("SuccessfulCall(C)")
    failed += col("FailedCall(C)")
    retrans += col("Retransmissions(C)")
print(made, ok, failed, retrans, cpu_ms, drops)
PY
}

# ladder SIDE KIND SCENARIO RATES...: writes SIDE.KIND.clean (the highest
# clean rate) and SIDE.KIND.RATE.cpu (CPU ms per 1,000 calls).
ladder() {
  local side=$1 kind=$2 scenario=$3 rate made ok failed retrans cpu drops
  shift 3
  echo 0 >"$tmp/$side.$kind.clean"
  for rate in "$@"; do
    read -r made ok failed retrans cpu drops < <(step "$scenario" "$rate")
    local want=$(((rate / instances) * instances * seconds))
    printf "%-10s %-9s %6d/s made %7d ok %7d failed %6d retrans %6d cpu %6d ms rcvbuf drops %d\n" \
      "$side" "$kind" "$rate" "$made" "$ok" "$failed" "$retrans" "$cpu" "$drops"
    [ "$ok" -gt 0 ] && echo $((cpu * 1000 / ok)) >"$tmp/$side.$kind.$rate.cpu"
    if [ $((ok * 1000)) -ge $((want * 999)) ] && [ $((retrans * 1000)) -le "$want" ]; then
      echo "$rate" >"$tmp/$side.$kind.clean"
    else
      break
    fi
    sleep 2
  done
}

run_side() {
  local side=$1
  ladder "$side" options "$src/bench/sipp_options.xml" $options_rates
  ladder "$side" register "$src/bench/vs_peers_register.xml" $register_rates
}

# ---- deravud: the README's server on a folder with the 2,000 extensions.
run=$tmp/deravud
mkdir -p "$run"
start_deravud() {
  "$build/deravud" --no-daemon --dir "$run" --http-port 0 --https-port 0 \
    --log 1 >>"$tmp/deravud.log" 2>&1 &
  server=$!
  wait_port
}
start_deravud || exit 1
stop_server
sed -i -e 's|<performance_limit>[^<]*</performance_limit>|<performance_limit>0</performance_limit>|' \
  "$run/pbx.xml"
domain=$(basename "$(grep -l "<name>localhost</name>" "$run"/domains/*.xml | head -1)" .xml)
python3 - "$run" "$domain" "$first_extension" "$extensions" <<'PY'
import os, sys
run, domain, first, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
head = '<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>'
def put(table, row, content):
    os.makedirs(f"{run}/{table}", mode=0o700, exist_ok=True)
    with open(f"{run}/{table}/{row}.xml", "w") as f:
        f.write(head % content)
# Rows above the folder's own.
base = 1000
for k in range(count):
    row, number = base + k, first + k
    put("extensions", row, "<password>secret</password>")
    put("users", row, f"<alias>{row}</alias><domain>{domain}</domain>"
        f"<id>{row}</id><type>extensions</type>")
    put("user_alias", row, f"<display>{number}</display><domain>{domain}</domain>"
        f"<name>{number}</name><user>{row}</user>")
for table in ("extensions", "users", "user_alias"):
    with open(f"{run}/{table}/index.txt", "w") as f:
        f.write(str(base + count))
PY
start_deravud || exit 1
run_side deravud
stop_server

# ---- Kamailio: stateless OPTIONS, registrar with digest over db_text.
db=$tmp/kamailio-db
mkdir -p "$db"
printf 'table_name(str) table_version(int)\nsubscriber:7\n' >"$db/version"
{
  echo 'id(int,auto) username(str) domain(str) password(str)'
  for k in $(seq 0 $((extensions - 1))); do
    echo "$((k + 1)):$((first_extension + k)):localhost:secret"
  done
} >"$db/subscriber"
modules=$(dirname "$(dpkg -L kamailio | grep '/modules/sl.so$' | head -1)")
kamailio_cfg() {  # kamailio_cfg WORKERS
  cat <<CFG
#!KAMAILIO
debug=0
log_stderror=yes
children=$1
listen=udp:127.0.0.1:5060
disable_tcp=yes
auto_aliases=no
mpath="$modules/"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "db_text.so"
loadmodule "auth.so"
loadmodule "auth_db.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
modparam("usrloc", "db_mode", 0)
modparam("auth_db", "db_url", "text://$db")
modparam("auth_db", "calculate_ha1", yes)
modparam("auth_db", "password_column", "password")
modparam("auth_db", "use_domain", 0)
modparam("auth_db", "load_credentials", "")

request_route {
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (is_method("OPTIONS")) { sl_send_reply("200", "OK"); exit; }
  if (is_method("REGISTER")) {
    if (!www_authorize("\$td", "subscriber")) { www_challenge("\$td", "0"); exit; }
    if (!save("location")) sl_reply_error();
    exit;
  }
  sl_send_reply("404", "Not Found");
}
CFG
}
for workers in 1 4; do
  kamailio_cfg "$workers" >"$tmp/kamailio$workers.cfg"
  kamailio -f "$tmp/kamailio$workers.cfg" -DD -E -m 256 -M 32 \
    >>"$tmp/kamailio$workers.log" 2>&1 &
  server=$!
  wait_port || { tail -20 "$tmp/kamailio$workers.log"; exit 1; }
  run_side "kamailio$workers"
  stop_server
done

# ---- The table.
python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
def value(name):
    try:
        return int(open(f"{tmp}/{name}").read().split()[0])
    except (OSError, ValueError, IndexError):
        return None
rows = []
def row(measure, ours, theirs):
    ratio = f"{ours / theirs:.2f}" if ours is not None and theirs else "-"
    show = lambda v: "-" if v is None else f"{v:,}"
    rows.append((measure, show(ours), show(theirs), ratio))
for peer, label in (("kamailio1", "Kamailio 1 worker"), ("kamailio4", "Kamailio 4 workers")):
    row(f"OPTIONS, highest clean rate /s (vs {label})",
        value("deravud.options.clean"), value(f"{peer}.options.clean"))
    row(f"new REGISTER with digest, highest clean rate /s (vs {label})",
        value("deravud.register.clean"), value(f"{peer}.register.clean"))
for peer, label in (("kamailio1", "Kamailio 1 worker"), ("kamailio4", "Kamailio 4 workers")):
    row(f"CPU ms per 1,000 OPTIONS at 10,000/s (vs {label})",
        value("deravud.options.10000.cpu"), value(f"{peer}.options.10000.cpu"))
    row(f"CPU ms per 1,000 registrations at 2,000/s (vs {label})",
        value("deravud.register.2000.cpu"), value(f"{peer}.register.2000.cpu"))
w = max(len(r[0]) for r in rows)
print()
print(f"| {'measure':<{w}} | deravud | peer | ratio |")
print(f"|{'-' * (w + 2)}|---------|------|-------|")
for r in rows:
    print(f"| {r[0]:<{w}} | {r[1]} | {r[2]} | {r[3]} |")
PY
# ---- RTP: rtpengine beside deravud's relay.
if [ "${RTP:-1}" = 1 ]; then
  echo
  for calls in 50 256 500; do
    rtpengine --interface=127.0.0.1 --listen-ng=127.0.0.1:22222 \
      --port-min=30000 --port-max=50000 --table=-1 --foreground \
      --log-stderr --log-level=3 --num-threads=4 >>"$tmp/rtpengine.log" 2>&1 &
    server=$!
    sleep 1
    echo "rtpengine: $(python3 "$src/bench/rtpengine_relay.py" 22222 "$calls" \
      "$seconds" "$server")"
    stop_server
  done
  "$build/bench_rtp_relay" \
    --benchmark_filter='bm_thread_relay/[01]/25600/0|bm_relay_beside_parsers/[07]/1' \
    2>/dev/null | grep -E '^bm_' | sed 's/^/deravud: /'
fi
# ---- Calls: the extension road beside Kamailio + rtpengine.
if [ "${CALLS:-1}" = 1 ]; then
  echo
  VS_CALLS_INNER= bash "$src/bench/vs_peers_calls.sh" "$build" "$seconds"
fi
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"

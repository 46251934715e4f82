#!/usr/bin/env bash
# Scale-out through the Kamailio front (tests/e2e/front/kamailio.cfg): the
# set-up of tests/e2e/exchanges_behind_front.sh (tests/e2e/front/
# exchanges.sh), with exchange 1 holding both a.test and b.test and
# exchange 2 b.test. Per run, side by side:
#   - one exchange: the front sends both domains to exchange 1;
#   - two exchanges: a.test to exchange 1, b.test to exchange 2;
# each with, for both domains at once, new REGISTERs with digest (a new
# Call-ID each: the policy of the application, the challenge, the answer
# tested; the binding then replaced) as fast as the streams of accounts
# go, then calls (INVITE, challenge, 200, ACK, BYE; records into the shared
# MariaDB) the same way; and the front's added latency: the time from the
# INVITE with credentials to its 200 at 10 calls a second, through the
# front and straight to exchange 1. Prints every figure of every run, then min-max
# of the runs and the ratios two/one.
# Args: path of deravud, runs (default 3), seconds per load (default 10),
# load streams per domain (default 8): each its own account and SIPp, with
# one registration or 8 calls open at a time.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${2:-3}
seconds=${3:-10}
streams=${4:-8}
scen=$src/tests/e2e/sipp
if [ -z "${FRONT_BENCH_NS:-}" ]; then
  for tool in sipp kamailio nft nsenter; do
    command -v $tool >/dev/null || { echo "$tool not installed"; exit 1; }
  done
  FRONT_BENCH_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=1
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/mariadb.sh"
. "$src/tests/e2e/front/exchanges.sh"
cleanup() {
  exchange_stop 1
  exchange_stop 2
  # shellcheck disable=SC2086
  signal_own TERM $pids
  mariadb_stop
  # shellcheck disable=SC2086
  signal_own KILL $holders
  [ -n "${KEEP_TMP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

# exchange_second_domain: b.test also on exchange 1 (domain row 2, its
# accounts 301 on with exchange 2's passwords).
exchange_second_domain() {
  local dir=$tmp/ex1 i number
  sed 's|<name>a.test</name>|<name>b.test</name>|' "$dir/domains/1.xml" >"$dir/domains/2.xml"
  echo 3 >"$dir/domains/index.txt"
  run=$dir add_row domain_alias 2 "<domain>2</domain><name>b.test</name>"
  for i in $(seq $accounts); do
    number=$((300 + i)) row=$((accounts + i))
    run=$dir add_row extensions $row "<password>$(ex_password 2 $number)</password><mb_enable>false</mb_enable>"
    run=$dir add_row users $row "<alias>$row</alias><domain>2</domain><id>$row</id><type>extensions</type>"
    run=$dir add_row user_alias $row "<display>$number</display><domain>2</domain><name>$number</name><user>$row</user>"
    echo "$number $(ex_password 2 $number)" >>"$dir/passwords.txt"
  done
}

# owner_table NAME SET-OF-B: a db_text folder where a.test is set 1's.
owner_table() {
  mkdir -p "$tmp/$1"
  cp "$src/tests/e2e/front/db/version" "$tmp/$1/"
  printf '%s\n' 'id(int,auto) key_name(string) key_type(int) value_type(int) key_value(string) expires(int)' \
    '1:a.test:0:0:1:0' "2:b.test:0:0:$2:0" >"$tmp/$1/owner"
}

front_stop() {
  [ -n "${front_pid:-}" ] || return 0
  signal_own TERM "$front_pid"
  local i
  for i in $(seq 300); do kill -0 "$front_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$front_pid" 2>/dev/null
  front_pid=""
}

# flood NAME J SCENARIO CSV-LINE OPEN [options]: load stream J (from
# 198.51.100.101 to .110, port 5100+J), SIPp as fast as OPEN transactions
# at a time allow, for the given seconds (then it ends those).
flood() {
  local name=$1 j=$2
  printf 'SEQUENTIAL\n%s\n' "$4" >"$tmp/$name.csv"
  (cd "$tmp" && timeout $((seconds + 60)) sipp -sf "$tmp/$3.xml" -inf "$tmp/$name.csv" \
    -i "198.51.100.$((101 + j % 10))" -p $((5100 + j)) -mp $((8000 + 10 * j)) \
    "${target:-$front_addr}:5060" -r 100000 -l "$5" -m 100000000 \
    -timeout "$seconds" -nostdin -trace_err -error_file "$tmp/$name.err" "${@:6}" \
    >"$tmp/$name.out" 2>&1)
}

# pair KIND: the loads of both domains at once (reg or call): per domain
# the streams, from its account 5 on (x05...), one registration (the same
# Contact each time, so that each 200 replaces the last binding) or 8 calls
# to x04 open at a time. Prints "a-rate b-rate": answered REGISTERs (the
# 200 to the one with credentials) or answered INVITEs a second.
pair() {
  local kind=$1 d ex user j=0 k waits=""
  for d in 2 3; do
    ex=$((d - 1))
    for k in $(seq "$streams"); do
      j=$((j + 1))
      user=$((d * 100 + 4 + k))
      if [ "$kind" = reg ]; then
        sipp_scenario "$kind$user" ../front/register.xml USER="$user" \
          PASS="$(ex_password "$ex" "$user")" DOMAIN="$(domain_of $d)"
        flood "$kind$user" $j "$kind$user" \
          "$user;<sip:$user@198.51.100.$((101 + j % 10)):$((5100 + j))>" 1 \
          -auth_uri "$(domain_of $d)" &
      else
        sipp_scenario "$kind$user" ../front/call.xml USER="$user" \
          PASS="$(ex_password "$ex" "$user")" DOMAIN="$(domain_of $d)" TALK=0 PLAY=""
        flood "$kind$user" $j "$kind$user" "$user;$((d * 100 + 4))" 8 \
          -auth_uri "$((d * 100 + 4))@$(domain_of $d)" &
      fi
      waits="$waits $!"
    done
  done
  # shellcheck disable=SC2086
  wait $waits
  python3 - "$tmp" "$kind" "$seconds" <<'PY'
import glob, re, sys
tmp, kind, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
rates = {"2": 0.0, "3": 0.0}
for name in glob.glob("%s/%s[23]*.out" % (tmp, kind)):
    text = open(name, errors="replace").read()
    # The last screen of the scenario's counts.
    if "Messages  Retrans" in text:
        text = text[text.rfind("Messages  Retrans"):]
    oks = [int(n) for n in re.findall(r"^\s+200 <-+\s+(?:E-RTD1\s+)?(\d+)", text, re.M)]
    if not oks:
        continue
    # REGISTER: the second 200 row answers the credentials; a call: the
    # first 200 is the INVITE's. Over the load's seconds (the few open at
    # the end finish after them).
    ok = oks[1] if kind == "reg" and len(oks) > 1 else oks[0]
    rates[name[len(tmp) + 1 + len(kind)]] += ok / seconds
print("%.0f %.0f" % (rates["2"], rates["3"]))
PY
}
domain_of() { [ "$1" = 2 ] && echo a.test || echo b.test; }

# latency VIA: the median ms from the INVITE with credentials to its 200,
# from SIPp's message trace (microseconds), at 10 calls a second for 5 s
# from a.test's 203, through the front or straight to exchange 1.
latency() {
  local target=$front_addr
  [ "$1" = straight ] && target=198.51.100.11
  sipp_scenario lat ../front/call.xml USER=203 PASS="$(ex_password 1 203)" DOMAIN=a.test TALK=0 PLAY=""
  printf 'SEQUENTIAL\n203;204\n' >"$tmp/lat.csv"
  rm -f "$tmp/lat.msg"
  (cd "$tmp" && timeout 60 sipp -sf lat.xml -inf lat.csv -i 198.51.100.107 -p 5007 \
    -mp 7007 "$target:5060" -r 10 -m 50 -nostdin -auth_uri 204@a.test \
    -trace_msg -message_file "$tmp/lat.msg" >"$tmp/lat.out" 2>&1)
  python3 - "$tmp/lat.msg" <<'PY'
import datetime, re, statistics, sys
sent, took = {}, []
text = open(sys.argv[1], errors="replace").read()
for block in re.split(r"\n(?=-{20,} \d{4}-)", text):
    m = re.match(r"-+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+)\n(UDP message \w+)", block)
    cid = re.search(r"^Call-ID: *(\S+)", block, re.M | re.I)
    if not m or not cid or not re.search(r"^CSeq: *2 INVITE", block, re.M):
        continue
    t = datetime.datetime.fromisoformat(m.group(1)).timestamp()
    if "sent" in m.group(2) and "\nINVITE " in block:
        sent.setdefault(cid.group(1), t)
    elif "received" in m.group(2) and "\nSIP/2.0 200" in block and cid.group(1) in sent:
        took.append((t - sent.pop(cid.group(1))) * 1000)
print("%.2f" % statistics.median(took) if took else "none")
PY
}

# ---- Set-up ------------------------------------------------------------------
front_network
mariadb_start "$tmp/db" 3306 || exit 1
records_database || exit 1
forward_database 3306 || exit 1
accounts=$((streams + 4))
exchange_folders $accounts
exchange_second_domain
for n in 1 2; do
  set_setting "$tmp/ex$n" performance_limit 0
done
owner_table one 1
owner_table two 2
exchange_start 1 || exit 1
exchange_start 2 || exit 1

# mode NAME: the front with that owner table, the callees registered anew
# (their phones answer every call), then the loads.
mode() {
  front_stop
  front_start "$src/tests/e2e/front/dispatcher.list" "$tmp/$1" 3000 || exit 1
  phone_register 5 204 "$(ex_password 1 204)" a.test 8 || { echo "204: $(codes reg5)"; exit 1; }
  phone_register 6 304 "$(ex_password 2 304)" b.test 10 || { echo "304: $(codes reg6)"; exit 1; }
}
for port in 8 10; do
  (cd "$tmp" && exec sipp -sf "$src/bench/extension_call_uas.xml" \
    -i "198.51.100.$((100 + port))" -p $((5000 + port)) -mp $((7000 + port)) -nostdin \
    >/dev/null 2>&1) &
  pids="$pids $!"
done

: >"$tmp/results"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
  for m in ${MODES:-one two}; do
    mode $m
    read -r ra rb < <(pair reg)
    read -r ca cb < <(pair call)
    echo "run $r, $m exchange(s): REGISTER/s a.test $ra b.test $rb; calls/s a.test $ca b.test $cb"
    echo "$r $m reg $((ra + rb)) call $((ca + cb))" >>"$tmp/results"
  done
  through=$(latency front)
  direct=$(latency straight)
  echo "run $r: INVITE to 200 p50 $through ms through the front, $direct ms straight"
  echo "$r lat $through $direct" >>"$tmp/results"
done

python3 - "$tmp/results" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1])]
def span(values):
    return "%s-%s" % (min(values), max(values))
for kind in ("reg", "call"):
    one = {r[0]: float(r[r.index(kind) + 1]) for r in rows if r[1] == "one"}
    two = {r[0]: float(r[r.index(kind) + 1]) for r in rows if r[1] == "two"}
    ratios = ["%.2f" % (two[k] / one[k]) for k in one if one[k]]
    name = "new REGISTERs with digest/s" if kind == "reg" else "calls/s"
    print("%s: one exchange %s, two %s, two/one %s" % (
        name, span([int(v) for v in one.values()]), span([int(v) for v in two.values()]),
        span(ratios)))
lat = [r for r in rows if r[1] == "lat" and r[2] != "none" and r[3] != "none"]
if lat:
    added = ["%.2f" % (float(r[2]) - float(r[3])) for r in lat]
    print("INVITE to 200 p50: through the front %s ms, straight %s ms, added %s ms" % (
        span([r[2] for r in lat]), span([r[3] for r in lat]), span(added)))
PY
echo "machine: load average $(cut -d" " -f1-3 /proc/loadavg) at the end"

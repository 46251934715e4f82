#!/usr/bin/env bash
# Calls to an outside number side by side, in one run: deravud's whole
# outside road (bench/outside_call_load.sh: the caller's digest, the dial
# plan's entry "9*" on a trunk, early media, the record) against Kamailio
# as the proxy (digest over a text database, the leading 9 stripped and the
# call relayed to the gateway, record-routed) with rtpengine relaying the
# media (user space, ng control protocol). The same SIPp scenarios on both
# sides: 201 dials 95551234 with digest at rising rates, each call held
# 1 s; the gateway on 127.0.0.3:5063 answers at once. A rate is clean when
# at least 99.9 % of its calls succeeded. Prints one line per rate and
# side, then the table: highest clean rate and the INVITE-to-200 p99 at it.
# deravud's clean rate is bounded by its table of 512 call ports: each call
# holds at least two (the caller's leg and the trunk leg) for its length,
# and a new INVITE finding no free port gets 503 with Retry-After.
#
#   bash bench/vs_peers_outside.sh BUILD_DIR [SECONDS] [RATES]
#
# A benchmark, not a test: note the machine's load beside its figures.
set -u
build=$(cd "$1" && pwd)
seconds=${2:-10}
rates=${3:-50 100 200 300 400 600}
src=$(cd "$(dirname "$0")/.." && pwd)
here=$src/bench

if [ "${VS_OUTSIDE_INNER:-}" != 1 ]; then
  echo "load before the calls: $(cut -d' ' -f1-3 /proc/loadavg)"
  VS_OUTSIDE_INNER=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap 'stop_all; [ -n "${KEEP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

wait_udp() {
  for _ in $(seq 100); do
    ss -H -uln | grep -q ":$1 " && return 0
    sleep 0.1
  done
  return 1
}

# ---- deravud: the outside road, as bench/outside_call_load.sh runs it.
deravud_side() {
  bash "$here/outside_call_load.sh" "$build/deravud" "$seconds" "$rates" outside 2>&1 |
    grep '^outside rate ' | sed -e 's|^outside ||' -e 's| records [0-9]*$||' -e 's|^|deravud |'
}

# ---- Kamailio + rtpengine.
db=$tmp/kamailio-db
mkdir -p "$db"
printf 'table_name(str) table_version(int)\nsubscriber:7\n' >"$db/version"
printf 'id(int,auto) username(str) domain(str) password(str)\n1:201:localhost:secret201\n' \
  >"$db/subscriber"
modules=$(dirname "$(dpkg -L kamailio | grep '/modules/sl.so$' | head -1)")
cat >"$tmp/kamailio.cfg" <<CFG
#!KAMAILIO
debug=0
log_stderror=yes
children=4
listen=udp:127.0.0.1:5060
disable_tcp=yes
auto_aliases=no
alias="localhost"
mpath="$modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "db_text.so"
loadmodule "auth.so"
loadmodule "auth_db.so"
loadmodule "rtpengine.so"
modparam("auth_db", "db_url", "text://$db")
modparam("auth_db", "calculate_ha1", yes)
modparam("auth_db", "password_column", "password")
modparam("auth_db", "use_domain", 0)
modparam("auth_db", "load_credentials", "")
modparam("rtpengine", "rtpengine_sock", "udp:127.0.0.1:22222")

request_route {
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (has_totag()) {
    # SIPp's caller sends its ACK and BYE to the gateway's Contact without
    # the Route set: relayed all the same.
    loose_route();
    if (uri == myself) { if (t_check_trans()) t_relay(); exit; }
    if (is_method("BYE")) rtpengine_delete();
    else if (has_body("application/sdp")) rtpengine_manage("replace-origin replace-session-connection");
    t_relay();
    exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  t_check_trans();
  if (is_method("INVITE")) {
    if (!www_authorize("localhost", "subscriber")) { www_challenge("localhost", "0"); exit; }
    consume_credentials();
    # The dial plan: 9 and a number go to the provider's gateway.
    if (!(\$rU =~ "^9[0-9]+\$")) { sl_send_reply("404", "Not Found"); exit; }
    strip(1);
    \$du = "sip:127.0.0.3:5063";
    record_route();
    rtpengine_manage("replace-origin replace-session-connection");
    t_on_reply("MANAGE_REPLY");
    t_relay();
    exit;
  }
  sl_send_reply("405", "Method Not Allowed");
}
onreply_route[MANAGE_REPLY] {
  if (has_body("application/sdp")) rtpengine_manage("replace-origin replace-session-connection");
}
CFG

sed -e "s|@USER@|201|g" -e "s|@PASS@|secret201|g" "$here/extension_call_uac.xml" >"$tmp/uac.xml"
printf 'SEQUENTIAL\n201;95551234\n' >"$tmp/uac.csv"

# rate_line RATE CSV: the line outside_call_load.sh prints for a rate.
rate_line() {
  local rate=$1 stats=$2 header last rtt n p50 p99
  last=$(tail -n 1 "$stats")
  header=$(head -n 1 "$stats")
  col() { echo "$header" | tr ';' '\n' | grep -nF -x -- "$1" | cut -d: -f1; }
  val() { echo "$last" | cut -d';' -f"$(col "$1")"; }
  rtt=$(cat "$tmp"/*rtt.csv 2>/dev/null | awk -F';' 'NR>1 && $2+0>0 {print $2}' | sort -n)
  n=$(echo "$rtt" | grep -c . || true)
  p50=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.50+0.5){print; exit}')
  p99=$(echo "$rtt" | awk -v n="$n" 'NR==int(n*0.99+0.5){print; exit}')
  echo "rate $rate/s: calls $(val TotalCallCreated) ok $(val 'SuccessfulCall(C)')" \
    "failed $(val 'FailedCall(C)') retransmissions $(val 'Retransmissions(C)')" \
    "invite_to_200_ms p50 ${p50:-?} p99 ${p99:-?}"
  rm -f "$tmp"/*rtt.csv
}

kamailio_side() {
  local rate
  rtpengine --interface=127.0.0.1 --listen-ng=127.0.0.1:22222 \
    --port-min=30000 --port-max=50000 --table=-1 --foreground \
    --log-stderr --log-level=3 --num-threads=4 >>"$tmp/rtpengine.log" 2>&1 &
  pids+=($!)
  wait_udp 22222 || { tail -20 "$tmp/rtpengine.log"; return 1; }
  kamailio -f "$tmp/kamailio.cfg" -DD -E -m 256 -M 32 >>"$tmp/kamailio.log" 2>&1 &
  pids+=($!)
  wait_udp 5060 || { tail -20 "$tmp/kamailio.log"; return 1; }
  (cd "$tmp" && exec sipp -sf "$here/extension_call_uas.xml" -i 127.0.0.3 -p 5063 \
    -mi 127.0.0.3 -mp 7220 -nostdin >/dev/null 2>&1) &
  pids+=($!)
  wait_udp 5063
  for rate in $rates; do
    (cd "$tmp" && rm -f "k_rate_$rate.csv" && timeout $((seconds + 60)) sipp -sf uac.xml \
      -inf uac.csv 127.0.0.1:5060 -i 127.0.0.1 -p 6210 -mp 7210 -r "$rate" -d 1000 \
      -m $((rate * seconds)) -nostdin -auth_uri 95551234@localhost \
      -timeout $((seconds + 50)) -trace_stat -stf "k_rate_$rate.csv" -trace_rtt \
      -rtt_freq 1 -trace_err -error_file "k_err_$rate.log" >/dev/null 2>&1)
    sleep 2
    echo "kamailio $(rate_line "$rate" "$tmp/k_rate_$rate.csv")"
    sleep 3
  done
  stop_all
}

deravud_side | tee -a "$tmp/lines.txt"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
kamailio_side | tee -a "$tmp/lines.txt"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$tmp/lines.txt" "$seconds" <<'PY'
import re, sys
seconds = int(sys.argv[2])
best = {}
pat = re.compile(r"^(\w+) rate (\d+)/s: calls (\d+) ok (\d+) failed (\d+) "
                 r"retransmissions (\d+) invite_to_200_ms p50 (\S+) p99 (\S+)")
for line in open(sys.argv[1]):
    m = pat.match(line)
    if not m:
        continue
    side, rate, ok, p99 = m[1], int(m[2]), int(m[4]), m[8]
    if ok * 1000 >= rate * seconds * 999 and rate > best.get(side, (0, "-"))[0]:
        best[side] = (rate, p99)
ours, theirs = best.get("deravud", (0, "-")), best.get("kamailio", (0, "-"))
ratio = f"{ours[0] / theirs[0]:.2f}" if theirs[0] else "-"
print()
print("| measure | deravud | Kamailio + rtpengine | ratio |")
print("|---|---|---|---|")
print(f"| calls to an outside number: highest clean rate /s | {ours[0]} | {theirs[0]} | {ratio} |")
print(f"| INVITE to 200 p99 ms at that rate | {ours[1]} | {theirs[1]} | |")
PY

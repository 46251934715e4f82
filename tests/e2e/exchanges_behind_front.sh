#!/usr/bin/env bash
# Two exchanges behind Kamailio's dispatcher, one MariaDB for the call
# records of both. The script's own network namespace holds a bridge with
# the front 198.51.100.1 (Kamailio with tests/e2e/front/kamailio.cfg and its
# tables as they are in the repository; MariaDB, whose 127.0.0.1 port the
# bridge address forwards), and the SIPp phones 198.51.100.101 to .110; two
# namespaces of its own hold the exchanges 198.51.100.11 (domain "a.test")
# and 198.51.100.12 ("b.test"), each with its own working folder, both with
# "sql:198.51.100.1:3306" as the records' destination.
#   - Phones of both domains register through the front; each digest is
#     the owning exchange's (its realm, its password).
#   - 201 calls 202 in a.test with audio both ways through the exchange's
#     relay; BYE along the front's route set; one row with domain and
#     parties. The same for 301 and 302 in b.test.
#   - 201 dials 9301: out of a.test's trunk "to-b" straight to b.test's
#     trunk "from-a", answered by 301; one row on each side, each naming
#     its trunk.
#   - A domain no exchange owns: 404 from the front, for REGISTER and INVITE.
#   - Wrong passwords for 202 through the front slow 202's refusals only:
#     201 still registers at once through the same front address.
#   - Calls on both exchanges at once while MariaDB is killed (SIGKILL) and
#     started again: every exchange's cdr row is one row of the shared
#     table, none twice.
#   - With the a.test exchange stopped, b.test phones register and call;
#     a REGISTER for a.test gets 503 from the front within its timer.
# A failed run keeps the logs and traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
front=$src/tests/e2e/front
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ -z "${FRONT_EXCHANGES_NS:-}" ]; then
  for tool in sipp kamailio tshark nft nsenter; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -x /usr/sbin/mariadbd ] || { echo "mariadb-server not installed: skipped"; exit 0; }
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no namespaces: skipped"; exit 0; }
  FRONT_EXCHANGES_NS=1 exec timeout 280 unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=5
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/mariadb.sh"
. "$src/tests/e2e/front/exchanges.sh"
cleanup() {
  local n
  for n in 1 2; do exchange_stop $n; done
  # shellcheck disable=SC2086
  signal_own TERM $pids
  mariadb_stop
  # shellcheck disable=SC2086
  signal_own KILL $holders
  if [ "$fail" != 0 ]; then
    rm -rf "$build/exchanges_behind_front"
    mkdir -p "$build/exchanges_behind_front"
    cp "$tmp"/*.log "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.pcap \
      "$build/exchanges_behind_front/" 2>/dev/null
    cp "$tmp/db/server.log" "$build/exchanges_behind_front/mariadb.log" 2>/dev/null
    echo "traces kept in $build/exchanges_behind_front"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# ---- Network, database, front ---------------------------------------------
front_network
check "MariaDB starts" mariadb_start "$tmp/db" 3306
check "the shared records table" records_database
# The exchanges reach it at the bridge address.
check "the database port forwarded" forward_database 3306
[ "$fail" = 0 ] || exit 1

# ---- Exchanges ------------------------------------------------------------
# The template's first start binds 5060 here: before the front does.
exchange_folders
check "Kamailio starts with the repository's configuration" \
  front_start "$front/dispatcher.list" "$front/db"
pass201=$(ex_password 1 201) pass202=$(ex_password 1 202)
pass203=$(ex_password 1 203) pass204=$(ex_password 1 204)
pass301=$(ex_password 2 301) pass302=$(ex_password 2 302)
pass303=$(ex_password 2 303) pass304=$(ex_password 2 304)
check "exchange 1 (a.test) starts" exchange_start 1
check "exchange 2 (b.test) starts" exchange_start 2
[ "$fail" = 0 ] || exit 1

# parties_of CALL-ID CALLING CALLED: the row of that call names them.
parties_of() {
  local got
  # A record's Call-ID is the caller's, "#" and its From tag.
  got=$(shared_sql "SELECT calling, called FROM cdr WHERE call_id LIKE '$1#%';")
  [ "$got" = "$2	$3" ] || { echo "row of $1: '$got'"; shared_sql "SELECT * FROM cdr;"; return 1; }
}
# trunk_rows: the last row of a.test goes out on to-b, b.test's comes in
# on from-a.
trunk_rows() {
  local a b
  a=$(shared_sql "SELECT calling, orig_trunk, dest_trunk FROM cdr WHERE domain='a.test' ORDER BY n DESC LIMIT 1;")
  b=$(shared_sql "SELECT called, orig_trunk, dest_trunk FROM cdr WHERE domain='b.test' ORDER BY n DESC LIMIT 1;")
  echo "a.test: $a; b.test: $b"
  [[ "$a" == "201@a.test"*"to-b"* ]] && [[ "$b" == "301@b.test"*"from-a"* ]]
}

# ---- Registrations --------------------------------------------------------
# registered PHONE USER PASS DOMAIN REALM: 401 with the owner's realm, 200.
registered() {
  phone_register "$1" "$2" "$3" "$4" || { echo "codes: $(codes "reg$1")"; return 1; }
  grep -q "realm=\"$5\"" "$tmp/reg$1.msg" || { echo "no realm $5"; return 1; }
}
check "201 registers through the front (a.test's digest)" registered 1 201 "$pass201" a.test a.test
check "202 registers through the front" registered 2 202 "$pass202" a.test a.test
check "301 registers through the front (b.test's digest)" registered 3 301 "$pass301" b.test b.test
check "302 registers through the front" registered 4 302 "$pass302" b.test b.test
wrong_exchange() {  # a.test's password for b.test's 301 is refused
  phone_register 5 301 "$pass201" b.test && return 1
  [ "$(codes reg5)" = "401 401 " ] || { echo "codes: $(codes reg5)"; return 1; }
}
check "another exchange's password does not register 301" wrong_exchange

# ---- Calls within a domain -------------------------------------------------
# domain_call TAG DOMAIN CALLER PASS CALLEE EXCHANGE-ADDRESS A B: the
# callee's phone B answers, both it and the caller's phone A play audio; RTP
# reaches each phone only from the exchange; one row of the domain with the
# parties.
domain_call() {
  local tag=$1 domain=$2 caller=$3 pass=$4 callee=$5 ex=$6 a=$7 b=$8
  local before cid
  before=$(rows_of "$domain")
  capture_start "$tag"
  sipp_scenario "$tag-b" phone_answer.xml CALLEE="$callee" "CALLER=[^@]*" \
    DELAY=300 PCAP="$pcap"
  phone_run "$tag-b" "$b" "" 30 -mp $((7000 + b)) &
  local callee_pid=$!
  pids="$pids $callee_pid"
  wait_udp_port "$((5000 + b))" >/dev/null
  phone_call "$tag-a" "$a" "$domain" "$caller" "$pass" "$callee" 2500 play ||
    { echo "caller: $(codes "$tag-a")"; return 1; }
  wait "$callee_pid" || { echo "callee failed"; return 1; }
  capture_stop
  relayed_only "$tag" "$ex" $((7000 + a)) $((7000 + b)) || return 1
  cid=$(first_call_id "$tag-a")
  row_appears "$domain" "$((before + 1))" || return 1
  parties_of "$cid" "$caller@$domain" "$callee@$domain"
}
check "201 calls 202 through the front, audio relayed, one row" \
  domain_call a a.test 201 "$pass201" 202 198.51.100.11 1 2
check "301 calls 302 through the front, audio relayed, one row" \
  domain_call b b.test 301 "$pass301" 302 198.51.100.12 3 4

# The callee hangs up: the exchange's BYE to the caller goes along the
# route set, through the front.
hung_up() {
  sipp_scenario hang-b phone_answer_hangup.xml CALLEE=301 "CALLER=[^@]*" \
    DELAY=200 PCAP="$pcap" TALK=1000 AFTER=0
  phone_run hang-b 3 "" 30 -mp 7003 &
  local callee_pid=$!
  pids="$pids $callee_pid"
  wait_udp_port 5003 >/dev/null
  sipp_scenario hang-a ../front/call_hung_up.xml DOMAIN=b.test USER=302 \
    PASS="$pass302" FRONT="$front_addr"
  phone_run hang-a 4 "302;301" 30 -mp 7004 -auth_uri 301@b.test ||
    { echo "caller: $(codes hang-a)"; return 1; }
  wait "$callee_pid" || { echo "callee failed"; return 1; }
}
check "301 hangs up on 302: the exchange's BYE reaches 302 through the front" hung_up

# ---- A trunk call from a.test to b.test ------------------------------------
trunk_call() {
  local a_before b_before
  a_before=$(rows_of a.test) b_before=$(rows_of b.test)
  sipp_scenario trunk-b phone_answer.xml CALLEE=301 "CALLER=[^@]*" DELAY=200 \
    PCAP="$pcap"
  phone_run trunk-b 3 "" 30 -mp 7003 &
  local callee_pid=$!
  pids="$pids $callee_pid"
  wait_udp_port 5003 >/dev/null
  phone_call trunk-a 1 a.test 201 "$pass201" 9301 1000 ||
    { echo "caller: $(codes trunk-a)"; return 1; }
  wait "$callee_pid" || { echo "callee failed"; return 1; }
  row_appears a.test $((a_before + 1)) && row_appears b.test $((b_before + 1)) ||
    return 1
  trunk_rows
}
check "201 dials 9301: a.test's trunk to b.test's, one row on each side" trunk_call

# ---- Domains nobody owns ---------------------------------------------------
unknown_domain() {
  phone_register 6 201 x c.test
  [ "$(codes reg6)" = "404 " ] || { echo "REGISTER: $(codes reg6)"; return 1; }
  phone_call unknown 6 c.test 201 x 202 0
  # Stateless: each retransmission (no ACK follows) gets its 404.
  [[ "$(codes unknown)" == "404 "* ]] || { echo "INVITE: $(codes unknown)"; return 1; }
  # The exchanges' answers name them in User-Agent.
  ! grep -q "^User-Agent: deravud" "$tmp/reg6.msg" "$tmp/unknown.msg"
}
check "a domain no exchange owns: 404 from the front itself" unknown_domain

# ---- Guessing through the front ---------------------------------------------
guessing_one_account() {
  local i took
  for i in 1 2 3 4 5 6 7; do
    phone_register 5 202 "wrong$i" a.test
  done
  grep -q "does not match" "$tmp/reg5.msg" || { echo "no refusal"; return 1; }
  took=$(timed phone_register 1 201 "$pass201" a.test) || return 1
  echo "201 registered in $took s after 7 wrong answers for 202"
  python3 -c "import sys; sys.exit(not $took < 2)"
}
check "wrong answers for 202 hold back 201 through the same front in nothing" \
  guessing_one_account

# ---- Both exchanges write while MariaDB is killed ---------------------------
check "204 waits for calls (a.test)" load_phone 8 204 "$pass204" a.test
check "304 waits for calls (b.test)" load_phone 10 304 "$pass304" b.test
records_survive_kill() {
  load_calls loada 7 a.test 203 "$pass203" 204 &
  local la=$!
  load_calls loadb 9 b.test 303 "$pass303" 304 &
  local lb=$!
  pids="$pids $la $lb"
  wait_rows_total $(($(server_rows 1) + $(server_rows 2) + 20)) || return 1
  echo "MariaDB killed at $(rows_total) rows"
  mariadb_kill
  wait_for_text "$tmp/ex1.log" 60 "SQL client: Connection to 198.51.100.1:3306 failed" ||
    { echo "exchange 1 saw no failure"; return 1; }
  mariadb_restart || return 1
  wait $la || echo "a.test load: $(tail -3 "$tmp/loada.out")"
  wait $lb || echo "b.test load: $(tail -3 "$tmp/loadb.out")"
  rows_match
}
check "MariaDB killed and started again under two writers: no row lost or doubled" \
  records_survive_kill
cat "$tmp/out"

# ---- One exchange stopped ----------------------------------------------------
one_down() {
  exchange_stop 1
  phone_register 3 301 "$pass301" b.test || { echo "301: $(codes reg3)"; return 1; }
  load_calls single 9 b.test 303 "$pass303" 304 1 || { echo "call: $(tail -5 "$tmp/single.out")"; return 1; }
  local took
  took=$(timed phone_register 1 201 "$pass201" a.test)
  [ "$(codes reg1)" = "503 " ] || { echo "a.test: $(codes reg1)"; return 1; }
  echo "a.test REGISTER answered 503 after $took s"
  python3 -c "import sys; sys.exit(not 2.5 <= $took < 15)"
}
check "exchange 1 stopped: b.test registers and calls, a.test gets 503" one_down
cat "$tmp/out"
exit $fail

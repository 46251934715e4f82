#!/usr/bin/env bash
# An incoming call on the wire: 101 and 102 register; 101's INVITE to 102
# gets one 100 and the digest challenge, and with its password reaches the
# attendant for 102; a wrong password is challenged again with a Warning;
# an unknown caller, a domain without room, an extension without a free
# line and a hunt group as the caller are refused, each ACKed. SIPp plays
# the phones, in a network namespace of its own.
# Not yet one of the CTest scripts (tests/e2e/*.sh): the call ports do not
# take incoming INVITEs yet. By hand: bash incoming_call.sh DERAVUD BUILD.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_INCOMING_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_INCOMING_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
run=$tmp/run
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    tail -30 "$tmp/out"
    fail=1
  fi
}
wait_port() {
  for i in $(seq 100); do ss -H -uln | grep -q "0.0.0.0:5060 " && return 0; sleep 0.1; done
  return 1
}
start() {
  "$deravud" --no-daemon --dir "$run" --http-port 0 --https-port 0 \
    --log 9 >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_port
}
stop() {
  kill "$server" 2>/dev/null
  for i in $(seq 50); do kill -0 "$server" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$server" 2>/dev/null
}

mkdir -p "$run"
check "first start" start
stop
domain=$(grep -l "<name>localhost</name>" "$run"/domains/*.xml | head -1)
domain_row=$(basename "$domain" .xml)
add_row() {  # add_row TABLE ROW CONTENT
  mkdir -p "$run/$1"
  printf '<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>' "$3" \
    >"$run/$1/$2.xml"
  echo $(($2 + 1)) >"$run/$1/index.txt"
}
account() {  # account ROW TYPE ID NAME
  add_row users "$1" "<alias>$1</alias><domain>$domain_row</domain><id>$3</id><type>$2</type>"
  add_row user_alias "$1" "<display>$4</display><domain>$domain_row</domain><name>$4</name><user>$1</user>"
}
add_row extensions 1 "<password>secret101</password>"
add_row extensions 2 "<password>secret102</password>"
add_row hunts 1 "<display>Group</display>"
account 1 extensions 1 101
account 2 extensions 2 102
account 3 hunts 1 300
check "start with the accounts" start

sipp_run() {  # sipp_run NAME SCENARIO PORT FIELDS USER PASS [CODE]
  local name=$1 scenario=$2 port=$3 fields=$4 user=$5 pass=$6 code=${7:-}
  printf 'SEQUENTIAL\n%s\n' "$fields" >"$tmp/$name.csv"
  sed -e "s|@USER@|$user|g" -e "s|@PASS@|$pass|g" -e "s|@CODE@|$code|g" \
    "$scen/$scenario" >"$tmp/$name.xml"
  (cd "$tmp" && timeout 20 sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -t u1 -m 1 -i 127.0.0.1 -p "$port" -mp $((port + 1000)) 127.0.0.1:5060 \
    -nostdin -timeout 10s -trace_msg -message_file "$tmp/$name.msg" \
    >"$tmp/$name.out" 2>&1)
}
codes() { grep -E "^SIP/2.0 [0-9]+" "$tmp/$1.msg" | awk '{print $2}' | tr '\n' ' '; }
expect_codes() { [ "$(codes "$1")" = "$2" ] || { echo "got: $(codes "$1")"; return 1; }; }
register() {  # register USER PASS PORT
  sipp_run "reg$1" reg_once.xml "$3" "$1;$2;3600;$1;<sip:$1@127.0.0.1:$3>;1;2" "$1" "$2"
}
challenge_header() {
  grep -E "^WWW-Authenticate:" "$tmp/call.msg" | head -1 |
    grep -Eq '^WWW-Authenticate: Digest realm="localhost",nonce="[0-9a-f]{32}",domain="sip:102@localhost",algorithm=MD5'
}
attendant_started() {
  for i in $(seq 30); do
    grep -q "Stand-in attendant::start: .* 2 0" "$tmp/deravud.log" && return 0
    sleep 0.1
  done
  return 1
}
warning_header() {
  grep -Eq '^Warning: 399 localhost "?Password does not match' "$tmp/wrong.msg"
}

check "101 registers" register 101 secret101 6101
check "102 registers" register 102 secret102 6102
check "101 calls 102 with its password" \
  sipp_run call invite_challenged.xml 6101 "101;102" 101 secret101
check "one 100, then 401 once" expect_codes call "100 401 "
check "the challenge names realm, nonce, domain and MD5" challenge_header
check "the attendant rings 102" attendant_started
check "a wrong password" \
  sipp_run wrong invite_challenged_refused.xml 6101 "101;102" 101 wrong 401
check "the second 401 carries the Warning" warning_header
check "an unknown caller without trunk" \
  sipp_run unknown invite_refused.xml 6103 "999;102" 999 x 404
check "404 for the unknown caller" expect_codes unknown "100 404 "
check "a hunt group as the caller" \
  sipp_run group invite_refused.xml 6104 "300;102" 300 x 404
check "404 for the hunt group" expect_codes group "100 404 "
stop
sed -i 's|</row>|<max_calls>0</max_calls></row>|' "$domain"
check "restart with max_calls 0" start
check "a domain without room" \
  sipp_run full invite_challenged_refused.xml 6101 "101;102" 101 secret101 503
check "503 for the full domain" expect_codes full "100 401 503 "
stop
sed -i 's|<max_calls>0</max_calls>||' "$domain"
add_row extensions 1 "<password>secret101</password><lines>0</lines>"
check "restart with no free line for 101" start
check "an extension without a free line" \
  sipp_run busy invite_challenged_refused.xml 6101 "101;102" 101 secret101 503
check "503 for the busy extension" expect_codes busy "100 401 503 "
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -60 "$tmp/deravud.log"
fi
exit $fail

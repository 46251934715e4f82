#!/usr/bin/env bash
# An incoming call on the wire: 101 and 102 register; 101's INVITE to 102
# gets one 100 and the digest challenge, and with its password rings 102 (a
# SIPp phone on its registered port) until 101 cancels; a wrong password is
# challenged again with a Warning; an unknown caller and a hunt group as the
# caller are challenged and refused as a wrong password, a domain without
# room and an extension without a free line are refused, each ACKed, and a
# challenge is never ACKed. After each road the
# server holds the call ports it held before again (its UDP sockets count
# them), the challenged leg that gets no further INVITE included. SIPp
# plays the phones, in a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_INCOMING_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_INCOMING_INNER=1 exec timeout 200 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/pbx.sh"

first_start
add_row extensions 1 "<password>secret101</password>"
add_row extensions 2 "<password>secret102</password>"
add_row hunts 1 "<display>Group</display>"
account 1 extensions 1 101
account 2 extensions 2 102
account 3 hunts 1 300
check "start with the accounts" start
idle=$(udp_sockets)

register() {  # register USER PASS PORT
  sipp_run "reg$1" reg_once.xml "$3" "$1;$2;3600;$1;<sip:$1@127.0.0.1:$3>;1;2"
}
challenge_header() {
  grep -E "^WWW-Authenticate:" "$tmp/call.msg" | head -1 |
    grep -Eq '^WWW-Authenticate: Digest realm="localhost",nonce="[0-9a-f]{32}",domain="sip:102@localhost",algorithm=MD5'
}
warning_header() {
  grep -Eq '^Warning: 399 localhost "?Password does not match' "$tmp/wrong.msg"
}

check "101 registers" register 101 secret101 6101
check "102 registers" register 102 secret102 6102
check "a wrong password" \
  sipp_call wrong invite_challenged_refused.xml 6101 "101;102" USER=101 PASS=wrong CODE=401 -auth_uri 102@localhost
check "the second 401 carries the Warning" warning_header
# A caller that is no account, or no extension, meets the challenge of an
# extension and its answer the refusal of a wrong password.
check "an unknown caller without trunk" \
  sipp_call unknown invite_challenged_refused.xml 6103 "999;102" USER=999 PASS=any CODE=401 -auth_uri 102@localhost
check "challenged, then refused as a wrong password" expect_codes unknown "100 401 401 "
check "a hunt group as the caller" \
  sipp_call group invite_challenged_refused.xml 6104 "300;102" USER=300 PASS=any CODE=401 -auth_uri 102@localhost
check "the hunt group is answered alike" expect_codes group "100 401 401 "
# Nothing follows the second challenge: those legs go 64*T1 after it.
check "the refused legs' ports are free within 40 s" sockets_back "$idle" 40
# 102 rings as a SIPp phone on its registered port until 101 gives up: the
# system cancels 102's leg too, and both ports are free again.
ring_102() {
  sipp_scenario phone phone_rings.xml
  (cd "$tmp" && timeout 30 sipp -sf "$tmp/phone.xml" -i 127.0.0.1 -p 6102 \
    -mp 7102 -m 1 -nostdin -timeout 25s -trace_msg -message_file "$tmp/phone.msg" \
    -trace_err -error_file "$tmp/phone.err" >"$tmp/phone.out" 2>&1)
}
phone_done() { wait "$phone"; }
ring_102 &
phone=$!
wait_udp_port 6102
check "101 calls 102 with its password, then cancels" \
  sipp_call call invite_challenged.xml 6101 "101;102" USER=101 PASS=secret101 -auth_uri 102@localhost
check "one 100, 401 once, 183 while 102 rings, the CANCEL's 200 and 487" \
  expect_codes call "100 401 183 200 487 "
check "the challenge names realm, nonce, domain and MD5" challenge_header
check "102 was rung and cancelled" phone_done
check "102's INVITE comes from 101" grep -q "^From: .*sip:101@" "$tmp/phone.msg"
check "both legs' ports are free" sockets_back "$idle"
stop

sed -i 's|</row>|<max_calls>0</max_calls></row>|' "$domain"
check "restart with max_calls 0" start
idle=$(udp_sockets)
check "a domain without room" \
  sipp_call full invite_challenged_refused.xml 6101 "101;102" USER=101 PASS=secret101 CODE=503 -auth_uri 102@localhost
check "503 for the full domain" expect_codes full "100 401 503 "
check "the full domain's refusal frees the port" sockets_back "$idle"
stop

sed -i 's|<max_calls>0</max_calls>||' "$domain"
add_row extensions 1 "<password>secret101</password><lines>0</lines>"
check "restart with no free line for 101" start
idle=$(udp_sockets)
check "an extension without a free line" \
  sipp_call busy invite_challenged_refused.xml 6101 "101;102" USER=101 PASS=secret101 CODE=503 -auth_uri 102@localhost
check "503 for the busy extension" expect_codes busy "100 401 503 "
# The caller never acknowledges its challenge: the leg is freed by the
# challenge's time-out.
check "a challenge never ACKed" sipp_call noack invite_no_ack.xml 6106 "999;102" CODE=401
check "401 to the silent caller" expect_codes noack "100 401 "
check "the silent caller's port is free within 40 s" sockets_back "$idle" 40
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -60 "$tmp/deravud.log"
fi
exit $fail

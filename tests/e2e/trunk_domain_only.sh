#!/usr/bin/env bash
# Callers known only by a trunk's domain never reach outside numbers. Trunk
# C has no outbound proxy, so it takes a request by its domain from its
# registrar's address (127.0.0.4) alone, an address anybody can put on a UDP
# datagram. SIPp plays the forger on that address and the gateways of
# trunks A (127.0.0.2:5062) and B (127.0.0.3:5063), whose outbound proxies
# make those addresses trusted:
#  - the forger dials 912125551234 (C's calls are 204's, whose plan sends
#    9... over A): 403 and a log line, and A sees no INVITE;
#  - the forger calls 202, whose calls are all forwarded to 912125551234:
#    the forward is refused and logged, A sees no INVITE;
#  - the same call from B's trusted address is forwarded out over A, and
#    the log names the trunk call going out at the default level.
# All in a network namespace of its own; a failed run keeps its traces.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_DOMAIN_ONLY_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_DOMAIN_ONLY_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/gateways.sh"
. "$src/tests/e2e/lib/transfer.sh"
trap 'keep_traces trunk_domain_only' EXIT

# provider PORT NAME ADDRESS [KEY=VALUE...]: one INVITE from ADDRESS:PORT,
# ended by its final answer.
provider() {
  local port=$1 name=$2 address=$3
  shift 3
  sipp_scenario "$name" provider_call_final.xml "$@"
  (cd "$tmp" && timeout 20 sipp -sf "$tmp/$name.xml" -t u1 -m 1 -i "$address" \
    -p "$port" -mi "$address" -mp 7100 127.0.0.1:5060 -nostdin -timeout 20s \
    -trace_msg -message_file "$tmp/$name.msg" -trace_err -error_file "$tmp/$name.err" \
    >"$tmp/$name.out" 2>&1)
}
invites() { cat "$tmp/$1.msg" 2>/dev/null | grep -c "^INVITE "; }
log_since() { tail -n +"$1" "$tmp/deravud.log" | grep -q "$2"; }

first_start
outside_setup
add_row trunks 3 "<name>C</name><domain>$domain_row</domain><reg_registrar>127.0.0.4:5064</reg_registrar><reg_account>2125550100</reg_account><glob>nanpa</glob><from_user>204</from_user>"
set_column extensions 2 cfa 912125551234
must "the server starts" start

# --- Direct: the forger dials an outside number.
gateway gwA1 127.0.0.2:5062 gateway_refuse.xml -m 1
gwA1=$gw
m=$(wc -l <"$tmp/deravud.log")
must "the forger on C's registrar address dials 912125551234: answered" \
  provider 5070 direct 127.0.0.4 USER=912125551234 HOST=127.0.0.1 FROM=2125559876
must "the answer is 403" grep -q "^SIP/2.0 403 " "$tmp/direct.msg"
must "the call was C's by its domain" log_since "$m" "Identify trunk (domain name match) 3"
must "the refusal is logged" log_since "$m" "from trunk C by its domain alone: .* refused"
must "A saw no INVITE" eval '[ "$(invites gwA1)" = 0 ]'

# --- Forwarded: the forger calls 202, whose calls go to 912125551234.
m=$(wc -l <"$tmp/deravud.log")
must "the forger calls 202: answered" \
  provider 5071 forward 127.0.0.4 USER=202 HOST=127.0.0.1 FROM=2125559876
must "the forward is refused and logged" log_since "$m" "from trunk C by its domain alone: .* refused"
must "A still saw no INVITE" eval '[ "$(invites gwA1)" = 0 ]'
kill $gwA1 2>/dev/null

# --- The same forward for a call from B's trusted address goes out.
gateway gwA2 127.0.0.2:5062 gateway_refuse.xml -m 1
gwA2=$gw
m=$(wc -l <"$tmp/deravud.log")
must "B's address calls 202: answered" \
  provider 5073 trusted 127.0.0.3 USER=202 HOST=127.0.0.1 FROM=2125559876
must "A got the forwarded INVITE" wait $gwA2
must "the call was B's by its address" log_since "$m" "Identify trunk (IP address.*) 2"
must "the trunk call going out is logged at the default level" \
  log_since "$m" "from trunk B goes out to .*2125551234.* on trunk A"
stop
exit $fail

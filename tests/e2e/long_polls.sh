#!/usr/bin/env bash
# The three long polls of ajax.htm through the real server (long_polls.py,
# Python requests): the operator panel's "paccalls" with a stale token and
# with the current one (a SIPp call to a watched extension ends it, a call
# of unwatched ones does not), "call_list", "wait_for_im" with a message
# from a second session (markup in it), none within the limit, and a
# session logged out while it waits; a poll whose client closes the
# connection ends and its thread goes. SIPp plays the phones, all on
# loopback in a network namespace of its own; a failed run keeps its
# traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_POLLS_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_POLLS_INNER=1 exec timeout 500 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/long_polls"
    mkdir -p "$build/long_polls"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp/deravud.log" "$build/long_polls/" 2>/dev/null
    echo "traces kept in $build/long_polls"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
http_port=18095

bash "$src/scripts/first-extensions.sh" "$run"
first_start
pass203=p203$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<password>$pass203</password>"
account 3 extensions 3 203
add_row extensions 4 "<password>p204-unused</password>"
account 4 extensions 4 204
# Web logins with web_pass; 201 watches 202 on its panel.
for row in 1 2 3; do
  set_column extensions $row web_pass "web20$row"
done
for row in 2 4; do set_column extensions $row mb_enable false; done
set_column extensions 1 pacusers "202 nobody"
set_column domains $domain_row camp_enabled false
sed -i 's|</pbx-config>|<http_rate>0</http_rate><tcpcon_web>40</tcpcon_web></pbx-config>|' "$run/pbx.xml"

"$deravud" --no-daemon --dir "$run" --http-port $http_port --https-port 0 \
  --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
server=$!
pids="$pids $server"
check "the server listens" wait_udp_port 5060

# The phones the Python side starts: sipp_call NAME SCENARIO PORT FIELDS ...
export tmp scen run
export -f sipp_call sipp_scenario sipp_once sipp_register sipp_codes
export pass203
check "the long polls answer as their changes say" \
  timeout 420 /usr/bin/python3 "$src/tests/e2e/long_polls.py" \
  "http://127.0.0.1:$http_port/" "$server" "$tmp"
cat "$tmp/report.txt" 2>/dev/null
exit $fail

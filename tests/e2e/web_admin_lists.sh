#!/usr/bin/env bash
# The administration's list pages in headless Chromium (web_admin_lists.py):
# rows written before the start (markup in every kind of stored text, a
# second domain whose rows never show, a domain of 5,000 extensions beside
# one of 50), every list page reached through the menus as the system
# administrator, a domain administrator and a user, the forms the lists
# open, the AJAX suggestions; two SIPp calls in progress listed by
# reg_status.htm and gone after their BYE; then the answer times of the account list,
# the domain list and the suggestion reply measured with curl (20 requests
# each, the 50-account domain side by side), printed as ranges.
# Screenshots are kept in the build folder. Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
build=${2:-.}
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
[ -x /usr/bin/chromium ] || { echo "chromium not installed: skipped"; exit 0; }
/usr/bin/python3 -c "import websocket" 2>/dev/null ||
  { echo "python3-websocket not installed: skipped"; exit 0; }
enter_netns "$@"
exec 9>&-
dir=$(mktemp -d)
trap 'stop_server; [ -n "${KEEP_DIR:-}" ] && cp -r "$dir" "$KEEP_DIR"; rm -rf "$dir"' EXIT
w=$dir/run
shots=$(cd "$build" && pwd)/web_admin_lists_screenshots
mkdir -p "$shots"
bash "$src/scripts/first-extensions.sh" "$w"
start_server "$w" --http-port 18082 --https-port 0 --log 5
stop_server
# Calls are not refused as overload on a busy machine.
sed -i -e 's|<performance_limit>[^<]*</performance_limit>|<performance_limit>0</performance_limit>|' \
  -e 's|<max_udp_invite>[^<]*</max_udp_invite>|<max_udp_invite>100000</max_udp_invite>|' "$w/pbx.xml"
py() { PYTHONPATH=$src/tests/e2e/lib timeout 250 /usr/bin/python3 "$src/tests/e2e/web_admin_lists.py" "$@"; }
py prepare "$w"
start_server "$w" --http-port 18082 --https-port 0 --log 5
base=http://127.0.0.1:18082/
pw=$(awk '$1 == "admin" { print $2 }' "$w/extensions.txt")
p201=$(awk '$1 == "201" { print $2 }' "$w/extensions.txt")
p202=$(awk '$1 == "202" { print $2 }' "$w/extensions.txt")
py browse "$base" "$w" "$shots" "$pw" "$p201" "$p202" | tee "$dir/browse.log"
grep -q "^passed$" "$dir/browse.log" || fail "the pages"
alive "$server_pid" || fail "the server ended"
cookie="session=$(sed -n 's/^cookie //p' "$dir/browse.log")"

# Two calls in progress (201 to 202 and to 203, SIPp phones): the system's
# call list shows both, and none once they have ended.
call_rows() { curl -s -b "$cookie" "${base}reg_status.htm" | grep -o 'delete_call=' | wc -l; }
pcap=/usr/share/sip-tester/g711a.pcap
if command -v sipp >/dev/null && [ -f "$pcap" ]; then
  scen=$src/tests/e2e/sipp tmp=$dir run=$w
  . "$src/tests/e2e/lib/phones.sh"
  sipp_register 202 "$p202" 6220 || fail "202 registers: $(sipp_codes reg6220)"
  sipp_register 203 pw203-secret 6230 || fail "203 registers: $(sipp_codes reg6230)"
  calls=()
  for callee in 202 203; do
    port=$((6200 + (callee - 200) * 10))
    sipp_scenario "b$callee" phone_answer.xml CALLEE=$callee CALLER=201 DELAY=200 PCAP="$pcap"
    sipp_once "b$callee" "$port" x 60 -mp $((port + 1000)) &
    calls+=($!)
  done
  wait_udp_port 6220 && wait_udp_port 6230 || fail "the phones listen"
  for callee in 202 203; do
    port=$((6210 + callee - 200))
    sipp_scenario "a$callee" call_answered.xml USER=201 PASS="$p201" PCAP="$pcap" TALK=15000
    sipp_once "a$callee" "$port" "201;$callee" 60 -mp $((port + 1000)) -auth_uri "$callee@localhost" &
    calls+=($!)
  done
  for ((i = 0; i < 300; i++)); do [ "$(call_rows)" = 2 ] && break; sleep 0.1; done
  [ "$(call_rows)" = 2 ] || fail "two calls listed: $(call_rows)"
  echo "reg_status.htm lists the two calls"
  for pid in "${calls[@]}"; do wait "$pid" || fail "a call of SIPp failed"; done
  for ((i = 0; i < 100; i++)); do [ "$(call_rows)" = 0 ] && break; sleep 0.1; done
  [ "$(call_rows)" = 0 ] || fail "calls listed after their end: $(call_rows)"
  echo "reg_status.htm lists no call after the BYEs"
else
  echo "sipp or its audio file missing: calls not tested"
fi

# Answer times: 20 requests per case; each answer checked for its rows.
range() {  # range NAME URL EXPECTED-COUNT PATTERN
  local name=$1 url=$2 want=$3 pattern=$4 t n min= max= i
  for ((i = 0; i < 20; i++)); do
    t=$(curl -s -b "$cookie" -o "$dir/answer" -w '%{time_total}' "$base$url")
    n=$(grep -o -- "$pattern" "$dir/answer" | wc -l)
    [ "$want" = - ] || [ "$n" = "$want" ] || fail "$name: $n of $pattern, expected $want"
    min=$(printf '%s\n%s\n' "$t" "${min:-$t}" | sort -g | head -1)
    max=$(printf '%s\n%s\n' "$t" "${max:-$t}" | sort -g | tail -1)
  done
  echo "time $name: $min..$max s"
}
# the floor: a built-in file that no generator writes
range "style.css" "style.css" - '{'
for skip in 0 2500 4975; do
  range "accounts big.test skip=$skip" "dom_accounts.htm?gotodomain=big.test&skip=$skip" 25 'dual_row'
  range "accounts small.test skip=0" "dom_accounts.htm?gotodomain=small.test&skip=0" 25 'dual_row'
done
range "page links big.test" "dom_accounts.htm?gotodomain=big.test&skip=0" 200 '?skip='
names=$(ls "$w"/domain_alias/*.xml | wc -l)
range "domain list ($names names)" "reg_domains.htm" "$names" 'gotodomain='
for d in big.test:5000 small.test:50; do
  curl -s -b "$cookie" -o /dev/null "${base}dom_index.htm?gotodomain=${d%:*}"
  range "suggestions ${d%:*} \"1\"" "ajax.htm?action=search_suggest&extension=1" "${d#*:}" '<L>'
done
size=$(curl -s -b "$cookie" "${base}ajax.htm?action=search_suggest&extension=1" | wc -c)
echo "suggestion reply of small.test: $size bytes"
curl -s -b "$cookie" -o /dev/null "${base}dom_index.htm?gotodomain=big.test"
size=$(curl -s -b "$cookie" "${base}ajax.htm?action=search_suggest&extension=1" | wc -c)
echo "suggestion reply of big.test: $size bytes"
# no session: the AJAX table's own answer, no list
code=$(curl -s -o /dev/null -w '%{http_code}' "${base}ajax.htm?action=search_suggest&extension=1")
[ "$code" != 200 ] || fail "a suggestion without a session"
alive "$server_pid" || fail "the server ended"
echo "web admin lists: passed"

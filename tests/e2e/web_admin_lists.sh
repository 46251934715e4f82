#!/usr/bin/env bash
# The administration's list pages in headless Chromium (web_admin_lists.py):
# rows written before the start (markup in every kind of stored text, a
# second domain whose rows never show, a domain of 5,000 extensions beside
# one of 50), every list page reached through the menus as the system
# administrator, a domain administrator and a user, the forms the lists
# open, the AJAX suggestions; then the answer times of the account list,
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
trap 'stop_server; rm -rf "$dir"' EXIT
w=$dir/run
shots=$(cd "$build" && pwd)/web_admin_lists_screenshots
mkdir -p "$shots"
bash "$src/scripts/first-extensions.sh" "$w"
start_server "$w" --http-port 18082 --https-port 0 --log 5
stop_server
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

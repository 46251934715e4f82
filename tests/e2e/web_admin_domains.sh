#!/usr/bin/env bash
# Domains, accounts, trunks and dial plans made through the administration
# forms in headless Chromium (web_admin_domains.py), then used by SIPp:
#  1. the administrator logs in and creates "tenant.test" (alias
#     "alias.test"), the gateway trunk "Provider" to 127.0.0.1:5070, the
#     dial plan "Out" with the rule 9* over it, extension 301 with a SIP
#     password and attendant 300; bad input is refused or stored as text
#     and shown escaped, no alert and no page error anywhere;
#  2. 301 registers with the password the form set (401, 200), calls 300
#     (the attendant answers, its audio reaches the phone) and 9123456 (the
#     provider gets INVITE sip:123456@..., answers, BYE; one record);
#  3. deleting the domain's host names takes its accounts, their rows and
#     files, the dial plan and its rule, the trunk (gone from the core once)
#     and 301's registration: a REGISTER of 301 is then answered like one
#     of a user that never existed.
# Runs in a network namespace of its own; a failed run keeps the traces and
# the server log in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_WEB_ADMIN_INNER:-}" != 1 ]; then
  for tool in sipp tshark; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -x /usr/bin/chromium ] || { echo "chromium not installed: skipped"; exit 0; }
  /usr/bin/python3 -c "import websocket" 2>/dev/null ||
    { echo "python3-websocket not installed: skipped"; exit 0; }
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_WEB_ADMIN_INNER=1 exec timeout 280 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/gateways.sh"
keep_traces() {
  for p in $pids; do kill $p 2>/dev/null; done
  if [ "$fail" != 0 ]; then
    rm -rf "$build/web_admin_domains"
    mkdir -p "$build/web_admin_domains"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp"/*.log "$tmp"/*.xml \
      "$build/web_admin_domains/" 2>/dev/null
    echo "traces kept in $build/web_admin_domains"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  check "$@"
  [ "$fail" = 0 ] && return 0
  echo "--- deravud log"
  tail -60 "$tmp/deravud.log"
  exit 1
}
# The server with its web port (pbx.sh's start has none).
start() {
  "$deravud" --no-daemon --dir "$run" --http-port 18080 --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060
}
browser() {  # browser PHASE [ARG]: the forms of web_admin_domains.py
  PYTHONPATH=$src/tests/e2e/lib timeout 150 /usr/bin/python3 \
    "$src/tests/e2e/web_admin_domains.py" "$1" http://127.0.0.1:18080/ \
    "$admin" "$run" "$src" "${2:-}" >"$tmp/browser_$1.log" 2>&1
  local rc=$?
  cat "$tmp/browser_$1.log"
  return $rc
}
# A scenario of the folder with the domain "tenant.test" in place of
# "localhost": tenant NAME SCENARIO KEY=VALUE...
tenant() {
  sipp_scenario "$@"
  sed -i 's|@localhost|@tenant.test|g' "$tmp/$1.xml"
}
register_301() {  # register_301 NAME PASSWORD: codes in $tmp/NAME.msg
  tenant "$1" reg_once.xml USER=301 PASS="$2"
  sipp_once "$1" 6301 "301;$2;3600;301;<sip:301@127.0.0.1:6301>;1;2" 10
}
call_from_301() {  # call_from_301 NAME DESTINATION: answered, audio, BYE
  tenant "$1" call_answered.xml USER=301 PASS="$sip_password" PCAP="$pcap" TALK=1500
  sipp_once "$1" 6301 "301;$2" 20 -mp 7301 -auth_uri "$2@tenant.test"
}
row_of() {  # row_of TABLE COLUMN VALUE: the first row file holding it
  grep -l "<$2>$3</$2>" "$run/$1"/*.xml 2>/dev/null | head -1 | xargs -r basename | sed 's/\.xml$//'
}
cdr_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }

# ---- 1: the forms ------------------------------------------------------------
mkdir -p "$run"
bash "$src/scripts/first-extensions.sh" "$run"
admin=$(awk '$1 == "admin" { print $2 }' "$run/extensions.txt")
sip_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
first_start
must "the server starts with its web port" start
must "the forms create the domain, trunk, plan and accounts" browser create "$sip_password"

# The recorded name of 301 and the attendant's prompt, put in place while
# the server is down (the attendant's prompt column has no form yet).
stop
u301=$(row_of user_alias name 301)
u301=$(sed -n 's|.*<user>\([0-9]*\)</user>.*|\1|p' "$run/user_alias/$u301.xml")
u300=$(sed -n 's|.*<user>\([0-9]*\)</user>.*|\1|p' "$run/user_alias/$(row_of user_alias name 300).xml")
att=$(sed -n 's|.*<id>\([0-9]*\)</id>.*|\1|p' "$run/users/$u300.xml")
ext=$(sed -n 's|.*<id>\([0-9]*\)</id>.*|\1|p' "$run/users/$u301.xml")
trunk=$(row_of trunks name Provider)
plan=$(row_of dial_plan name Out)
entry=$(row_of dial_plan_entry id "$plan")
mkdir -p "$run/recordings"
cp "$src/tests/e2e/audio/"*.wav "$tmp/" 2>/dev/null
head -c 8000 /dev/zero >"$run/recordings/name$u301.wav"
head -c 8000 /dev/zero >"$run/recordings/prompt_att$att.wav"
sed -i 's|<row/>|<row></row>|' "$run/attendants/$att.xml"  # a row of empty columns
set_column attendants "$att" wavfile "recordings/prompt_att$att.wav"
must "the attendant has its prompt" grep -q "<wavfile>recordings/prompt_att" "$run/attendants/$att.xml"
must "the extension's password is the one the form set" \
  grep -q "<password>$sip_password</password>" "$run/extensions/$ext.xml"
must "the extension has the plan" grep -q "<dial_plan>$plan</dial_plan>" "$run/users/$u301.xml"

# ---- 2: registration and calls ---------------------------------------------------
must "the server starts again" start
must "301 registers: 401, 200" eval 'register_301 reg1 "$sip_password" && expect_codes reg1 "401 200 "'
tshark -q -i lo -w "$tmp/media.pcap" -f "udp port 7301" >/dev/null 2>"$tmp/shark.err" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark.err" 10 "Capturing on"
must "301 calls 300: the attendant answers" call_from_301 att 300
kill -INT $shark
wait $shark 2>/dev/null
packets=$(tshark -r "$tmp/media.pcap" -Y "udp.dstport == 7301" 2>/dev/null | wc -l)
must "the attendant's audio reached the phone ($packets packets)" test "$packets" -gt 20
cdr_before=$(cdr_rows)
gateway prov 127.0.0.1:5070 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
must "301 calls 9123456: answered through the provider" call_from_301 out 9123456
must "the provider answered and took the BYE" wait $gw
must "the provider's INVITE is for 123456" \
  eval 'first_request_line prov INVITE | grep -q "^INVITE sip:123456@"'
for i in $(seq 50); do [ "$(cdr_rows)" -gt "$cdr_before" ] && break; sleep 0.1; done
must "one record of the outside call" test "$(cdr_rows)" = $((cdr_before + 1))

# ---- 3: deleting the domain -------------------------------------------------------
removed_before=$(grep -c "Trunk $trunk removed$" "$tmp/deravud.log")
must "the forms delete the domain" browser delete
for f in "users/$u301" "users/$u300" "extensions/$ext" "attendants/$att" \
  "trunks/$trunk" "dial_plan/$plan" "dial_plan_entry/$entry"; do
  must "$f is gone" test ! -e "$run/$f.xml"
done
must "no alias of 300 or 301 is left" eval '[ -z "$(row_of user_alias name 301)$(row_of user_alias name 300)" ]'
must "the recorded name is gone" test ! -e "$run/recordings/name$u301.wav"
must "the attendant's prompt is gone" test ! -e "$run/recordings/prompt_att$att.wav"
must "the localhost extensions stay" test -n "$(row_of user_alias name 201)"
must "the core removed the trunk once" \
  test "$(($(grep -c "Trunk $trunk removed$" "$tmp/deravud.log") - removed_before))" = 1
register_301 reg2 "$sip_password"
tenant reg3 reg_once.xml USER=399 PASS="$sip_password"
sipp_once reg3 6303 "399;$sip_password;3600;399;<sip:399@127.0.0.1:6303>;1;2" 10
must "a REGISTER of 301 is challenged like one of an unknown user" \
  eval '[ "$(sipp_codes reg2)" = "$(sipp_codes reg3)" ] && [ "$(sipp_codes reg2 | cut -d" " -f1)" = 401 ]'
must "and is not accepted" eval '! sipp_codes reg2 | grep -q 200'
stop
echo "web admin domains: passed"

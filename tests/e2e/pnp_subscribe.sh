#!/usr/bin/env bash
# The ua-profile SUBSCRIBE of a booting phone (SIPp): 200 with Expires 0 and
# a NOTIFY carrying the URL of its file from the To tag of the 200; the
# requests no entry takes get 404 "Unsupported User-Agent" and no NOTIFY;
# then curl fetches that URL with 201's credentials.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
exec 9>&-
scen=$src/tests/fixtures/sipp
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
sed -i 's|</password>|</password><web_pass>web201</web_pass>|' "$w/extensions/1.xml"
start_server "$w" --http-port 18080 --https-port 0 --log 9

sipp_once() {  # sipp_once NAME SCENARIO [options]
  local name=$1 sc=$2
  shift 2
  (cd "$dir" && timeout 30 sipp 127.0.0.1:5060 -sf "$sc" -i 127.0.0.1 -p 15070 -m 1 \
    -timeout 20 -timeout_error -nostdin -trace_msg "$@" >/dev/null 2>"$dir/$name.err") \
    || fail "$name: $(head -c 1500 "$dir/$name.err")"
}
# With the vendor, model and version; without a vendor the first entry
# with a vendor pattern answers.
printf 'SEQUENTIAL\n;vendor="generic";model="x1";version="1.0"\n' >"$dir/full.csv"
sipp_once notify "$scen/ua_profile.xml" -inf "$dir/full.csv"
# The NOTIFY comes from the subscription the 200 accepted: its From tag is
# the 200's To tag.
python3 - "$dir"/ua_profile_*_messages.log <<'PY' || fail "NOTIFY From tag"
import re, sys
text = open(sys.argv[1]).read()
ok = re.search(r"SIP/2.0 200 Ok.*?\nTo: [^\n]*;tag=([^;\s>]+)", text, re.S)
notify = re.search(r"NOTIFY sip:.*?\nFrom: [^\n]*;tag=([^;\s>]+)", text, re.S)
sys.exit(0 if ok and notify and ok.group(1) == notify.group(1) else 1)
PY
rm -f "$dir"/*_messages.log
printf 'SEQUENTIAL\n;model="x1"\n' >"$dir/novendor.csv"
sipp_once novendor "$scen/ua_profile.xml" -inf "$dir/novendor.csv"
rm -f "$dir"/*_messages.log
echo "ok: 200 and NOTIFY"
i=0
for case in "Contact: <sip:a@127.0.0.1:15070>, <sip:b@127.0.0.1:15070>;generic" \
  "X-No-Contact: none;generic" "Contact: <sip:a@127.0.0.1:15070>;other"; do
  i=$((i + 1))
  printf 'SEQUENTIAL\n%s\n' "$case" >"$dir/case$i.csv"
  sipp_once "refused$i" "$scen/ua_profile_refused.xml" -inf "$dir/case$i.csv"
done
echo "ok: refused"
# With sip_mcast_net "false" the registrar answers (its challenge), and no
# NOTIFY follows.
stop_server
sed -i 's|</pbx-config>|<sip_mcast_net>false</sip_mcast_net></pbx-config>|' "$w/pbx.xml"
start_server "$w" --http-port 18080 --https-port 0 --log 9
printf 'SEQUENTIAL\nContact: <sip:a@127.0.0.1:15070>;generic\n' >"$dir/mcast.csv"
sed 's|<recv response="404">|<recv response="401">|; s|Unsupported User-Agent|WWW-Authenticate|' \
  "$scen/ua_profile_refused.xml" >"$dir/registrar.xml"
sipp_once registrar "$dir/registrar.xml" -inf "$dir/mcast.csv"
echo "ok: sip_mcast_net false"
stop_server
sed -i 's|<sip_mcast_net>false</sip_mcast_net>||' "$w/pbx.xml"
start_server "$w" --http-port 18080 --https-port 0 --log 9
body=$(curl -s -u 201:web201 http://127.0.0.1:18080/provisioning/generic02aabbccddee.xml)
echo "$body" | grep -q "<auth-user>201</auth-user>" || fail "file of the URL: $body"
echo PASS

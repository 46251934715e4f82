#!/usr/bin/env bash
# The number an outside call presents, against a SIPp provider gateway
# (trunk A of lib/gateways.sh, privacy left empty: P-Asserted-Identity):
# with nothing set, 201 leaves as sip:201@ the registrar; the domain's ani
# (the office's number) goes into From and P-Asserted-Identity; an
# extension's own ani entry for the trunk ("A:number") wins over the
# domain's; the trunk's remote_party ("*:number") wins over both. The
# columns are set while the server is down; each case is one call.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${DERAVUD_CALLER_ID_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_CALLER_ID_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/gateways.sh"
trap 'stop_all; if [ "$fail" != 0 ]; then rm -rf "$build/outside_caller_id"; mkdir -p "$build/outside_caller_id"; cp "$tmp"/*.msg "$tmp/deravud.log" "$build/outside_caller_id/" 2>/dev/null; fi; rm -rf "$tmp"' EXIT

first_start
outside_setup

# The value of a header of the first INVITE the gateway received.
invite_header() {  # invite_header TRACE HEADER
  python3 - "$tmp/$1.msg" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read().replace("\r", "")
for block in re.split(r"\n(?=(?:UDP|TCP) message (?:received|sent))", text):
    lines = [l for l in block.split("\n")[1:] if l.strip()]
    if block.startswith("UDP message received") and lines and lines[0].startswith("INVITE "):
        for l in lines:
            if l.lower().startswith(sys.argv[2].lower() + ":"):
                print(l.split(":", 1)[1].strip())
                sys.exit(0)
        sys.exit(1)
sys.exit(1)
PY
}

# caller_id CASE CALLER NUMBER: the caller dials 9 and a number over trunk
# A; the gateway's From and P-Asserted-Identity must name NUMBER.
caller_id() {
  local name=$1 caller=$2 want=$3 from pai
  check "the server starts ($name)" start || return 1
  gateway "gw$name" 127.0.0.2:5062 gateway_early_answer.xml PCAP="$pcap" DELAY=100 -m 1
  local gw_pid=$gw
  check "$caller dials 912125551234 ($name)" \
    sipp_call "out$name" call_with_audio.xml 6301 "$caller;912125551234" USER=$caller \
    PASS=secret$caller PCAP="$pcap" TALK=500 -auth_uri 912125551234@localhost
  wait $gw_pid 2>/dev/null
  stop
  from=$(invite_header "gw$name" From)
  pai=$(invite_header "gw$name" P-Asserted-Identity)
  echo "$name: From $from; P-Asserted-Identity $pai"
  check "From names $want ($name)" eval "[[ \"$from\" == *\"sip:$want@sip.a.example\"* ]]"
  check "P-Asserted-Identity names $want ($name)" eval "[[ \"$pai\" == *\"sip:$want@sip.a.example\"* ]]"
}

caller_id none 201 201
set_column domains "$domain_row" ani 2125550100
caller_id domain 201 2125550100
set_column users 2 ani A:2125550199
caller_id extension 202 2125550199
set_column trunks 1 remote_party '*:2125550111'
caller_id trunk 202 2125550111
exit $fail

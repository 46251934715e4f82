#!/usr/bin/env bash
# A flood of INVITEs without valid credentials cannot keep an extension
# from a call port: 2,000 INVITEs from 60 addresses, none ever answering
# its challenge, while extension 201 calls 202 with its password: the call
# connects (401, 183, 200, BYE answered), and the flood's legs hold no more
# than their share of the ports. With the default INVITE limit per address.
# SIPp plays 201 and 202, in a network namespace of its own; a failed run
# keeps its traces in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
[ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/call_port_flood"
    mkdir -p "$build/call_port_flood"
    cp "$tmp"/*.msg "$tmp"/*.out "$tmp"/*.err "$tmp/deravud.log" \
      "$build/call_port_flood/" 2>/dev/null
    echo "traces kept in $build/call_port_flood"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT

bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
first_start
# The INVITE limit per address back at its default.
sed -i 's|<max_udp_invite>[^<]*</max_udp_invite>|<max_udp_invite>10</max_udp_invite>|' "$run/pbx.xml"
set_column domains 1 camp_enabled false
set_column extensions 2 mb_enable false
start
idle=$(udp_sockets)
check "202 registers" sipp_register 202 "$pass202" 6220

python3 "$src/tests/e2e/lib/invite_flood.py" 2000 60 4 >"$tmp/flood.out" 2>&1 &
flood=$!
pids="$pids $flood"
sleep 1.5
held_in_flood=$(( ($(udp_sockets) - idle) / 4 ))
sipp_call b phone_answer.xml 6220 "x" CALLEE=202 CALLER=201 DELAY=200 PCAP="$pcap" &
phone=$!
pids="$pids $phone"
wait_udp_port 6220
check "201 calls 202 during the flood: 401, 183, 200, BYE answered" \
  sipp_call a call_with_audio.xml 6210 "201;202" USER=201 PASS="$pass201" \
  PCAP="$pcap" TALK=1000 -auth_uri 202@localhost
check "202 answered" wait $phone
wait $flood
cat "$tmp/flood.out"
echo "call ports held by the flood 1.5 s in: $held_in_flood"
check "the flood held at most half the ports" test "$held_in_flood" -le 256
check "the flood was answered with challenges" grep -q " 401:" "$tmp/flood.out"
check "the server is still running" kill -0 "$server"
stop
exit $fail

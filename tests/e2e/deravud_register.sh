#!/usr/bin/env bash
# The server as the README starts it registers phones: a fresh folder gets
# the domain "localhost", the extension 101 is added through the table
# files, then SIPp registers with digest and refreshes, a wrong password is
# challenged again and never accepted, and baresip (when installed)
# registers and refreshes once. In a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_REGISTER_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_REGISTER_INNER=1 exec timeout 150 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

# First start on a fresh folder, then the extension through the table files.
first_start
add_row extensions 1 "<password>secret</password>"
add_row users 1 "<alias>1</alias><domain>$domain_row</domain><id>1</id><type>extensions</type>"
add_row user_alias 1 "<display>101</display><domain>$domain_row</domain><name>101</name><user>1</user>"
check "start with the extension" start

check "sipp registers with digest and refreshes" sipp_run digest reg_digest.xml 6090 "101;secret;3600"
check "401, 200, 200" expect_codes digest "401 200 200 "
check "wrong password" sipp_run wrong reg_once.xml 6091 "101;wrong;3600;101;<sip:101@127.0.0.1:6091>;1;2"
check "401, 401 and never 200" expect_codes wrong "401 401 "
baresip_refresh() {
  mkdir -p "$tmp/bs"
  printf 'sip_listen 127.0.0.1:6200\nnet_interface 127.0.0.1\nmodule_path /usr/lib/baresip/modules\nmodule_app account.so\n' >"$tmp/bs/config"
  echo '<sip:101@127.0.0.1>;auth_pass=secret;regint=3600' >"$tmp/bs/accounts"
  # baresip reports its first 200 only: the refresh of the 30-s flow is
  # counted on the wire, two 200s to baresip's port within 40 s.
  timeout 42 tshark -i lo -n -f "udp and src port 5060 and dst port 6200" \
    -Y "sip.Status-Code == 200" -a duration:40 >"$tmp/oks.txt" 2>/dev/null &
  local shark=$!
  sleep 1
  timeout 40 baresip -f "$tmp/bs" </dev/null >"$tmp/bs.out" 2>&1
  wait $shark
  grep -q "200 Ok" "$tmp/bs.out" || { cat "$tmp/bs.out"; return 1; }
  [ "$(grep -c "Status: 200" "$tmp/oks.txt")" -ge 2 ] || { cat "$tmp/oks.txt"; return 1; }
}
if command -v baresip >/dev/null && command -v tshark >/dev/null; then
  check "baresip registers and refreshes" baresip_refresh
else
  echo "baresip not installed: its check skipped"
fi
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -40 "$tmp/deravud.log"
fi
exit $fail

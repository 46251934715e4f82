#!/usr/bin/env bash
# A number that is no extension (999), called by an extension with its
# password when neither the extension nor its domain has a dial plan: the
# call ends at once with 404 "Not Found", within a second of the INVITE
# with credentials; the caller is never left waiting. SIPp plays the caller, in a network namespace of
# its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_OUTSIDE_INNER:-}" != 1 ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_OUTSIDE_INNER=1 exec timeout 60 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

first_start
add_row extensions 1 "<password>secret101</password>"
account 1 extensions 1 101
check "start with extension 101" start
idle=$(udp_sockets)

check "101 calls 999 with its password" \
  sipp_call out invite_challenged_refused.xml 6101 "101;999" USER=101 PASS=secret101 CODE=404 -auth_uri 999@localhost
check "the challenge, then 404 for the outside number" \
  eval '[[ "$(sipp_codes out)" =~ ^(100 )?401\ (100 )?404\ $ ]]'
check "the 404 came within a second" final_within_a_second out 404
check "the call's port is free again" sockets_back "$idle"
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -60 "$tmp/deravud.log"
fi
exit $fail

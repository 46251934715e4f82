#!/usr/bin/env bash
# Memory under a flood of REGISTERs without credentials: 30,000 of them,
# each under a Call-ID of its own and never answering its challenge, at
# about 3,000 a second. OPTIONS asked every 0.25 s are all answered within
# 2 s, and the server's resident memory stays under 300 MB (the bindings
# that passed no test and the repetition table are bounded). In a network
# namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
count=${FLOOD_COUNT:-30000}
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start
check "$count REGISTERs: every OPTIONS answered" \
  python3 "$src/tests/e2e/lib/register_flood.py" "$count" 3000 "$server"
cat "$tmp/out"
rss=$(awk '/^VmRSS:/ { print int($2 / 1024) }' /proc/$server/status)
echo "resident memory after the flood: $rss MB"
check "resident memory under 300 MB" test "$rss" -lt 300
check "the server still answers" python3 "$src/tests/e2e/sip_peer.py" wait-udp 127.0.0.1 5060
stop
exit $fail

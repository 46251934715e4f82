#!/usr/bin/env bash
# A flood of REGISTERs from one source address and port: 40,000 of them at
# about 2,000 a second from 127.0.2.1:5071, each under a Call-ID of its own
# and never answering its challenge. Every REGISTER is answered (short only
# by datagrams the kernel dropped, which are reported) and OPTIONS from
# another address asked every 0.25 s are all answered within 2 s: the
# bindings of one address are found without scanning them. In a network
# namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
count=${FLOOD_COUNT:-40000}
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start
began=$(date +%s)
check "$count REGISTERs from one port: every one and every OPTIONS answered" \
  python3 "$src/tests/e2e/lib/register_flood.py" "$count" 2000 "$server" \
  --one-port --all-answered
cat "$tmp/out"
echo "flood took $(($(date +%s) - began)) s"
check "the server still answers" python3 "$src/tests/e2e/sip_peer.py" wait-udp 127.0.0.1 5060
stop
exit $fail

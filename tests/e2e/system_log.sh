#!/usr/bin/env bash
# The start-up writes "Starting up" to the system log, before it forks: a
# datagram socket stands in for /dev/log inside a mount namespace of its own.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
if [ -z "${DERAVUD_NETNS:-}" ]; then
  exec unshare -n -m --propagation private -- env DERAVUD_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
dir=$(mktemp -d)
cleanup() {
  stop_server
  # The bind mounts first: rm must never reach the real device nodes.
  umount -R -l /dev 2>/dev/null || true
  for node in "$dir"/dev/*; do umount -l "$node" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# A /dev of our own: the nodes the server needs, and the log socket.
mkdir "$dir/dev"
for node in null zero urandom random; do
  touch "$dir/dev/$node"
  mount --bind "/dev/$node" "$dir/dev/$node"
done
python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
s.settimeout(15)
open(sys.argv[2], "w").close()
data = s.recv(4096)
open(sys.argv[3], "wb").write(data)' "$dir/dev/log" "$dir/ready" "$dir/datagram" &
listener=$!
for _ in $(seq 100); do [ -e "$dir/ready" ] && break; sleep 0.05; done
[ -e "$dir/ready" ] || fail "no log socket"
mount --rbind "$dir/dev" /dev

w=$dir/work
mkdir "$w"
timeout 5 "$deravud" --dir "$w" --pidfile "$w/deravud.pid" >/dev/null 2>&1 || fail "start"
server_pid=$(cat "$w/deravud.pid")
wait "$listener" || fail "no datagram"
grep -aq 'PBX\[' "$dir/datagram" || fail "no ident: $(cat -v "$dir/datagram")"
grep -aq 'Starting up' "$dir/datagram" || fail "no text: $(cat -v "$dir/datagram")"
kill -TERM "$server_pid"
server_pid=
echo "system_log: 1 passed, 0 failed"

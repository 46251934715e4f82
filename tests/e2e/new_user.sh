#!/usr/bin/env bash
# What a new user meets first: --help and -h print the usage with exit code
# 0 (an unknown option exits 1); a busy SIP port ends the start with exit
# code 1 and a line with the system's error text beside its number; the
# temporaries of rewrites cut off by a crash (the settings file, a table's
# index.txt and row files) are gone after the next start, other files stay.
# Args: path of deravud, build dir.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
holder=
trap 'stop_server; [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$dir"' EXIT

for flag in --help -h; do
  out=$("$deravud" $flag) || fail "$flag exits $?"
  grep -q "^Usage: deravud" <<<"$out" || fail "$flag printed: $out"
  grep -q -- "--help, -h" <<<"$out" || fail "$flag does not name itself: $out"
done
rc=0
"$deravud" --bogus >/dev/null || rc=$?
[ "$rc" = 1 ] || fail "an unknown option exits $rc"
echo "ok   --help and -h"

w=$dir/run
mkdir "$w"
start_server "$w" --http-port 0 --https-port 0 --log 5
stop_server
# A crash during rewrites left these behind.
stale="pbx.xml.tmpAb12Cd registrations/index.txt.tmpQw3rTy users/1.xml.tmp0a9B8c"
mkdir -p "$w/registrations" "$w/users"
for f in $stale; do echo partial >"$w/$f"; done
echo keep >"$w/users/notes.txt"
start_server "$w" --http-port 0 --https-port 0 --log 5
for f in $stale; do
  [ ! -e "$w/$f" ] || fail "$f is still there"
  grep -q "Removed the stale temporary file $f" "$w/stderr.txt" || fail "no line for $f"
done
[ -e "$w/users/notes.txt" ] || fail "another file was removed"
stop_server
echo "ok   stale temporaries removed at the start"

# Port 5060 held by another program: exit code 1, the error text logged.
python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 5060))
time.sleep(30)' &
holder=$!
for _ in $(seq 600); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done
rc=0
timeout 20 "$deravud" --no-daemon --dir "$w" --http-port 0 --https-port 0 \
  >/dev/null 2>"$w/busy.txt" || rc=$?
[ "$rc" = 1 ] || fail "a busy port exits $rc: $(cat "$w/busy.txt")"
grep -q "UDP: bind() to port 5060 failed (errno=98, Address already in use)" "$w/busy.txt" ||
  fail "no error text: $(cat "$w/busy.txt")"
echo "ok   a busy port: exit code 1 and the error text"

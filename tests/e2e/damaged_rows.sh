#!/usr/bin/env bash
# A damaged row file never opens an account: extension 101's row file cut
# off, garbage, empty or a folder, and the whole extensions folder replaced
# by a file. Each start logs a level-0 line naming the table and row (or the
# folder), keeps the file aside as 1.xml.bad, and a REGISTER for 101
# without credentials is refused. A row that says its password is empty
# still registers without one, and an intact row is challenged.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${DERAVUD_DAMAGED_INNER:-}" != 1 ]; then
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_DAMAGED_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

# The final status code of a REGISTER for 101 without credentials (sent
# again every 500 ms, up to 4 s); "none" without an answer.
register_code() {
  python3 - <<'PY'
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
msg = ("REGISTER sip:localhost SIP/2.0\r\n"
       f"Via: SIP/2.0/UDP 127.0.0.1:{port};branch=z9hG4bK{time.time_ns()}\r\n"
       "Max-Forwards: 70\r\n"
       "From: <sip:101@localhost>;tag=d1\r\n"
       "To: <sip:101@localhost>\r\n"
       f"Call-ID: damaged{time.time_ns()}@127.0.0.1\r\n"
       "CSeq: 1 REGISTER\r\n"
       f"Contact: <sip:101@127.0.0.1:{port}>\r\n"
       "Expires: 60\r\n"
       "Content-Length: 0\r\n\r\n").encode()
s.settimeout(0.5)
end = time.time() + 4
code = "none"
while time.time() < end and code == "none":
    s.sendto(msg, ("127.0.0.1", 5060))
    try:
        while True:
            data = s.recv(65535).decode(errors="replace")
            c = data.split()[1]
            if c >= "200":
                code = c
                break
    except socket.timeout:
        pass
print(code)
PY
}
refused() {
  local code
  code=$(register_code)
  echo "answer: $code"
  printf '%s ' "$code" >>"$tmp/refusals"
  [ "$code" != none ] && [ "$code" != 200 ]
}
registered() { [ "$(register_code)" = 200 ]; }
logged_level0() { grep -F "$1" "$tmp/deravud.log" | grep -q '\[0\]'; }

first_start
account 1 extensions 1 101
good="<password>secret101</password>"

add_row extensions 1 "$good"
check "start with an intact row" start
check "the intact row is challenged" eval '[ "$(register_code)" = 401 ]'
stop

row=$run/extensions/1.xml
damage() {  # damage KIND: 1.xml made so
  rm -rf "$row" "$row.bad"
  case $1 in
    truncated) printf '<?xml version="1.0" encoding="utf-8"?>\n<row><password>sec' >"$row" ;;
    garbage) head -c 300 /dev/urandom | tr -d '<' >"$row" ;;
    empty) : >"$row" ;;
    folder) mkdir "$row" ;;
  esac
}
for kind in truncated garbage empty folder; do
  damage $kind
  : >"$tmp/deravud.log"
  check "start with a $kind row file" start
  check "$kind: level-0 line with table and row" logged_level0 "Table extensions row 1: the file"
  check "$kind: kept as 1.xml.bad" eval "[ -e '$row.bad' ] && [ ! -e '$row' ]"
  check "$kind: a REGISTER without credentials is refused" refused
  stop
done

rm -rf "$run/extensions"
printf 'not a folder' >"$run/extensions"
: >"$tmp/deravud.log"
check "start with the extensions folder replaced by a file" start
check "folder: level-0 line" logged_level0 "Table extensions: not a folder; the table is empty"
check "folder: a REGISTER without credentials is refused" refused
stop

rm -f "$run/extensions"
add_row extensions 1 "<password></password>"
check "start with a row whose password is empty" start
check "the empty password registers without credentials" registered
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -40 "$tmp/deravud.log"
fi
exit $fail

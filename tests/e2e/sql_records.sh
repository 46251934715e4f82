#!/usr/bin/env bash
# Call records reach MariaDB through the SQL client, exactly once: the
# domain's cdr_adr is "sql:127.0.0.1:13320", a private MariaDB (lib/
# mariadb.sh) holds the table. Load runs of 2,000 calls (50 a second, 2 s
# talk): one plain run, or with the third argument "restart" one run in
# which MariaDB is shut down at about the 700th call and its process killed
# (SIGKILL) at about the 1,400th, each time started again 3 s later on the
# same data (sql_records_restart.sh). Every run ends with as many
# rows as the server's own cdr table holds (one per answered call, at least
# 1,900 of the 2,000), each with its own Call-ID.
# In a network namespace of its own. Args: path of deravud, build dir,
# "plain" (default) or "restart".
set -u
runs=${3:-plain}
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
bench=$src/bench
scen=$src/tests/e2e/sipp
if [ -z "${IN_SQL_NS:-}" ]; then
  command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
  [ -x /usr/sbin/mariadbd ] || { echo "mariadb-server not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no namespaces: skipped"; exit 0; }
  IN_SQL_NS=1 exec timeout 580 unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=3
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/mariadb.sh"
trap 'kill $(jobs -p) 2>/dev/null; stop; mariadb_stop; wait 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 1' TERM INT
ulimit -n "$(ulimit -Hn)" 2>/dev/null
port=13320

# set_setting NAME VALUE: an element of pbx.xml (the server is down).
set_setting() {
  python3 - "$run/pbx.xml" "$1" "$2" <<'PY'
import re, sys
path, name, value = sys.argv[1:]
value = value.replace("&", "&amp;").replace("<", "&lt;")
text = open(path, encoding="utf-8").read()
element = "<%s>%s</%s>" % (name, value, name)
pattern = re.compile(r"<%s>[^<]*</%s>|<%s/>" % (name, name, name))
if pattern.search(text):
    text = pattern.sub(lambda m: element, text, count=1)
else:
    i = text.rindex("</")
    text = text[:i] + element + text[i:]
open(path, "w", encoding="utf-8").write(text)
PY
}

check "MariaDB starts" mariadb_start "$tmp/db" $port
check "the records database" mariadb_setup_records
if [ "$fail" != 0 ]; then
  tail -n 20 "$tmp/db/install.log" "$tmp/db/server.log"
  exit 1
fi
bash "$src/scripts/first-extensions.sh" "$run"
first_start
set_column domains 1 camp_enabled false
set_column domains 1 cdr_adr "sql:127.0.0.1:$port"
set_column extensions 2 mb_enable false
set_setting mysql_user_name cdr
set_setting mysql_password s3cret
set_setting mysql_db_name cdrdb
set_setting mysql_table_name cdr
set_setting cdr_format '$w$e$c$d$i$f$t'
check "start" start
pass201=$(extension_password 201)
pass202=$(extension_password 202)
check "202 registers" sipp_register 202 "$pass202" 6220
(cd "$tmp" && exec sipp -sf "$bench/extension_call_uas.xml" -i 127.0.0.1 -p 6220 \
  -mp 7220 -nostdin -trace_err -error_file uas.err >/dev/null 2>&1) &
check "the phone listens" wait_udp_port 6220
[ "$fail" = 0 ] || exit 1
printf 'SEQUENTIAL\n201;202\n' >"$tmp/uac.csv"

# Rows of the server's own cdr table.
server_rows() { ls "$run/cdr" 2>/dev/null | grep -c '\.xml$'; }
# rows_match BEFORE: the run added at least 1,900 rows to the server's cdr
# table (a loaded machine may fail a few calls), and MariaDB holds as many
# rows as that table, each with a Call-ID of its own.
rows_match() {
  local before=$1 i want counts
  want=$(server_rows)
  for i in $(seq 600); do
    [ "$(mariadb_sql "SELECT COUNT(*) FROM cdr;" cdrdb)" -ge "$want" ] && break
    sleep 0.2
    want=$(server_rows)
  done
  sleep 1
  want=$(server_rows)
  counts=$(mariadb_sql "SELECT COUNT(*), COUNT(DISTINCT call_id) FROM cdr;" cdrdb)
  echo "rows, distinct Call-IDs: $counts; server rows: $want (before: $before)"
  [ "$want" -ge $((before + 1900)) ] && [ "$counts" = "$want	$want" ]
}
sed -e "s|@USER@|201|g" -e "s|@PASS@|$pass201|g" "$bench/extension_call_uac.xml" >"$tmp/uac.xml"

# load MODE: 2,000 calls; with MODE restart MariaDB is shut down at about
# the 700th call and killed (SIGKILL) at about the 1,400th, each time
# started again 3 s later.
load() {
  local mode=$1 before
  before=$(server_rows)
  (cd "$tmp" && timeout 300 sipp -sf uac.xml -inf uac.csv 127.0.0.1:5060 \
    -i 127.0.0.1 -p 6210 -mp 7210 -r 50 -d 2000 -m 2000 -nostdin \
    -auth_uri 202@localhost -timeout 290s -trace_err -error_file "load_$mode.err" \
    >"$tmp/load_$mode.out" 2>&1) &
  local caller=$!
  if [ "$mode" = restart ]; then
    sleep 14
    mariadb_stop
    sleep 3
    mariadb_restart || return 1
    echo "MariaDB shut down and started again"
    sleep 8
    mariadb_kill
    sleep 3
    mariadb_restart || return 1
    echo "MariaDB killed and started again"
  fi
  wait $caller
  rows_match "$before"
}
if [ "$runs" = plain ]; then
  check "2,000 calls: one row each" load plain
else
  check "MariaDB shut down, then killed mid-run: one row each" load restart
  grep -c "SQL client: Connection to 127.0.0.1:$port failed" "$tmp/deravud.log" |
    sed 's/^/lost connections logged: /'
  check "the lost connections are logged" \
    grep -q "SQL client: Connection to 127.0.0.1:$port failed" "$tmp/deravud.log"
fi
stop
if [ $fail != 0 ]; then
  echo "--- deravud log"; grep "SQL" "$tmp/deravud.log" | tail -40
fi
exit $fail

#!/usr/bin/env bash
# The SQL client beside MariaDB's own client, in one run on one private
# MariaDB (tests/e2e/lib/mariadb.sh, in a network namespace of its own):
# the same 20,000 INSERT statements as cdr_sql_insert makes them into the
# same emptied table, three times each, by our client fed through
# sql_enqueue (bench_sql_client_bench --deliver), by the mariadb client
# reading the file (autocommit, one session) and by the mariadb client with
# the file in one transaction. Prints each run's records per second, the
# ranges and the ratios; then the time from sql_enqueue to the commit at 10
# and at 1,000 records a second.
# Args: build dir, statements (default 20,000).
set -u
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${IN_SQL_BENCH_NS:-}" ]; then
  IN_SQL_BENCH_NS=1 exec unshare -n -- bash "$0" "$@"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/mariadb.sh"
trap 'mariadb_stop; rm -rf "$tmp"' EXIT
trap 'exit 1' TERM INT
port=13330
count=${2:-20000}
bench=$build/bench_sql_client_bench
mariadb_start "$tmp/db" $port || { echo "MariaDB did not start"; exit 1; }
mariadb_setup_records || exit 1
"$bench" --statements "$count" "$tmp/inserts.sql"
{ echo "START TRANSACTION;"; cat "$tmp/inserts.sql"; echo "COMMIT;"; } >"$tmp/one.sql"

rate_of() {  # rate_of COMMAND...: records per second of the command
  local start end
  mariadb_sql "TRUNCATE TABLE cdr;" cdrdb
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  [ "$(mariadb_sql "SELECT COUNT(*) FROM cdr;" cdrdb)" = "$count" ] || echo "(rows missing)" >&2
  python3 -c "print(round($count / ($end - $start)))"
}
cli() {
  mariadb --no-defaults -h127.0.0.1 -P$port -ucdr -ps3cret cdrdb <"$1"
}
ours=() auto=() one=()
for run in 1 2 3; do
  ours+=("$(rate_of "$bench" --deliver "$tmp/inserts.sql" 127.0.0.1:$port)")
  auto+=("$(rate_of cli "$tmp/inserts.sql")")
  one+=("$(rate_of cli "$tmp/one.sql")")
  echo "run $run: ours ${ours[-1]}/s, mariadb autocommit ${auto[-1]}/s," \
    "mariadb one transaction ${one[-1]}/s"
done
python3 - "${ours[*]}" "${auto[*]}" "${one[*]}" <<'PY'
import sys
ours, auto, one = ([int(x) for x in a.split()] for a in sys.argv[1:])
print("records/s ours %d-%d, mariadb autocommit %d-%d, mariadb one "
      "transaction %d-%d" % (min(ours), max(ours), min(auto), max(auto),
                             min(one), max(one)))
r1 = [o / a for o, a in zip(ours, auto)]
r2 = [o / t for o, t in zip(ours, one)]
print("ratio ours/autocommit %.2f-%.2f, ours/one transaction %.2f-%.2f"
      % (min(r1), max(r1), min(r2), max(r2)))
PY
mariadb_sql "TRUNCATE TABLE cdr;" cdrdb
"$bench" --latency 10 300 127.0.0.1:$port
"$bench" --latency 1000 10000 127.0.0.1:$port

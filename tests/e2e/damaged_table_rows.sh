#!/usr/bin/env bash
# A damaged row of any table, the domain's included, is set aside on its
# own: for the first row file of every table folder in turn (cut in half),
# a start logs it, keeps it as N.xml.bad, restores no default
# configuration, and leaves every other row file as it was (an extension's
# changed password stays; a table's default row may be made anew). A damaged domains row also logs what the
# operator must do.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${DERAVUD_DAMAGED_TABLES_INNER:-}" != 1 ]; then
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_DAMAGED_TABLES_INNER=1 exec timeout 500 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"

first_start
account 1 extensions 1 101
add_row extensions 1 "<password>changed-secret</password>"
check "a start that settles the folder" start
stop
# Sums of every row file but the one named: sums EXCEPT.
sums() {
  (cd "$run" && find . -name '[0-9]*.xml' -type f ! -path "./$1" | sort | xargs sha256sum)
}
rows=$(cd "$run" && for d in */; do
  f=$(ls "$d" 2>/dev/null | grep -E '^[0-9]+\.xml$' | sort -n | head -1)
  [ -n "$f" ] && echo "$d$f"
done)
echo "row files damaged in turn:" $rows
check "the domain's row is among them" eval "echo '$rows' | grep -q '^domains/'"
cp -a "$run" "$tmp/settled"
for f in $rows; do
  before=$(sums "$f")
  cp "$run/$f" "$tmp/orig.xml"
  head -c $(($(stat -c %s "$run/$f") / 2)) "$tmp/orig.xml" >"$run/$f"
  : >"$tmp/deravud.log"
  check "$f: start" start
  stop
  table=${f%%/*}
  check "$f: the damage logged" grep -q "Table $table row [0-9]*: the file" "$tmp/deravud.log"
  check "$f: kept as .bad" test -e "$run/$f.bad"
  check "$f: no default configuration" eval "! grep -q 'Restoring default configuration' '$tmp/deravud.log'"
  # Rows the start makes anew (a table's default row) may be added.
  check "$f: every other row as it was" eval "(cd '$run' && sha256sum --quiet -c) <<<'$before'"
  if [ "$table" = domains ]; then
    check "domains: the operator is told" grep -q "Configuration: No domain was loaded" "$tmp/deravud.log"
    check "domains: the changed password stays" grep -q "changed-secret" "$run/extensions/1.xml"
  fi
  # The next table starts from the settled folder.
  rm -rf "$run"
  cp -a "$tmp/settled" "$run"
done
if [ $fail != 0 ]; then
  echo "--- deravud log"; tail -40 "$tmp/deravud.log"
fi
rm -rf "$tmp"
exit $fail

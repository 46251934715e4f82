#!/usr/bin/env bash
# First start with a default configuration archive made by GNU tar: the
# archive is restored once, also when it holds no domain (no restore loop).
set -euo pipefail
deravud=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

src=$dir/src
mkdir -p "$src/domains"
printf '<?xml version="1.0"?>\r\n<pbx-config><sys_name>From default</sys_name></pbx-config>' >"$src/pbx.xml"
printf '<?xml version="1.0"?>\r\n<row><name>example.com</name></row>' >"$src/domains/1.xml"
(cd "$src" && tar --format=ustar --no-recursion -cf "$dir/with-domain.tar" pbx.xml domains/1.xml)
(cd "$src" && tar --format=ustar --no-recursion -cf "$dir/no-domain.tar" pbx.xml)

run=$dir/a
mkdir "$run"
cp "$dir/with-domain.tar" "$run/default.tar"
timeout 20 "$deravud" --no-daemon --dir "$run" 2>"$run/stderr.txt" >/dev/null || fail "start: $(cat "$run/stderr.txt")"
grep -q 'Restoring default configuration' "$run/stderr.txt" || fail "no restore line"
grep -q 'Configuration: Successfully loaded configuration' "$run/stderr.txt" || fail "no success line"
grep -q '<name>example.com</name>' "$run/domains/1.xml" || fail "domain not restored"
grep -q '<sys_name>From default</sys_name>' "$run/pbx.xml" || fail "settings not restored"

# A second start finds the domain and restores nothing.
timeout 20 "$deravud" --no-daemon --dir "$run" 2>"$run/stderr2.txt" >/dev/null || fail "second start"
grep -q 'Restoring default configuration' "$run/stderr2.txt" && fail "restored again"

run=$dir/b
mkdir "$run"
cp "$dir/no-domain.tar" "$run/default.tar"
timeout 20 "$deravud" --no-daemon --dir "$run" 2>"$run/stderr.txt" >/dev/null || fail "start without domain"
[ "$(grep -c 'Restoring default configuration' "$run/stderr.txt")" = 1 ] || fail "restored more than once"
grep -q '<sys_name>From default</sys_name>' "$run/pbx.xml" || fail "settings of the domainless archive"
echo "default_restore: 3 passed, 0 failed"

#!/usr/bin/env bash
# First start with a default configuration archive made by GNU tar: the
# archive is restored once, also when it holds no domain (no restore loop),
# and then the domain "localhost" is made.
set -euo pipefail
deravud=$1
. "$(dirname "$0")/lib/server.sh"
enter_netns "$@"
dir=$(mktemp -d)
trap 'stop_server; rm -rf "$dir"' EXIT

src=$dir/src
mkdir -p "$src/domains"
printf '<?xml version="1.0"?>\r\n<pbx-config><sys_name>From default</sys_name></pbx-config>' >"$src/pbx.xml"
printf '<?xml version="1.0"?>\r\n<row><name>example.com</name></row>' >"$src/domains/1.xml"
(cd "$src" && tar --format=ustar --no-recursion -cf "$dir/with-domain.tar" pbx.xml domains/1.xml)
(cd "$src" && tar --format=ustar --no-recursion -cf "$dir/no-domain.tar" pbx.xml)

run=$dir/a
mkdir "$run"
cp "$dir/with-domain.tar" "$run/default.tar"
start_server "$run"
stop_server
grep -q 'Restoring default configuration' "$run/stderr.txt" || fail "no restore line"
grep -q 'Configuration: Successfully loaded configuration' "$run/stderr.txt" || fail "no success line"
grep -q '<name>example.com</name>' "$run/domains/1.xml" || fail "domain not restored"
grep -q '<sys_name>From default</sys_name>' "$run/pbx.xml" || fail "settings not restored"

# A second start finds the domain and restores nothing.
start_server "$run"
stop_server
grep -q 'Restoring default configuration' "$run/stderr.txt" && fail "restored again"
grep -q 'Creating default domain' "$run/stderr.txt" && fail "localhost made beside the domain"

run=$dir/b
mkdir "$run"
cp "$dir/no-domain.tar" "$run/default.tar"
start_server "$run"
stop_server
[ "$(grep -c 'Restoring default configuration' "$run/stderr.txt")" = 1 ] || fail "restored more than once"
grep -q 'Creating default domain' "$run/stderr.txt" || fail "no localhost after a domainless archive"
grep -q '<name>localhost</name>' "$run"/domains/*.xml || fail "no localhost domain"
grep -q '<sys_name>From default</sys_name>' "$run/pbx.xml" || fail "settings of the domainless archive"
echo "default_restore: 3 passed, 0 failed"

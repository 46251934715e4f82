#!/usr/bin/env bash
# Start-up as far as it is built: a fresh working directory gets its settings
# file, the first log lines go to the error stream only with --no-daemon, and
# to the daily log file named by log_filename.
set -euo pipefail
deravud=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$deravud" --no-daemon --dir "$dir" 2>"$dir/stderr.txt" >/dev/null
[ -f "$dir/pbx.xml" ] || fail "no pbx.xml"
[ "$(stat -c %a "$dir/pbx.xml")" = 600 ] || fail "pbx.xml not 0600"
[ "$(xmllint --xpath 'count(/pbx-config/*)' "$dir/pbx.xml")" = 195 ] || fail "pbx.xml count"
grep -Eq '^\[1\] [0-9]{14}: Starting up version 3\.5\.0\.3301$' "$dir/stderr.txt" \
  || fail "no start line on stderr: $(cat "$dir/stderr.txt")"

"$deravud" --dir "$dir" 2>"$dir/stderr2.txt" >/dev/null
grep -q 'Starting up version' "$dir/stderr2.txt" && fail "stderr copy without --no-daemon"

sed -i 's|<log_filename/>|<log_filename>log/pbx-$.txt</log_filename>|' "$dir/pbx.xml"
"$deravud" --dir "$dir" --log 9 >/dev/null 2>&1
today=$(date +%Y-%m-%d)
[ -f "$dir/log/pbx-$today.txt" ] || fail "no log file: $(ls -R "$dir")"
grep -q 'Starting up version 3.5.0.3301' "$dir/log/pbx-$today.txt" || fail "log file lacks start line"
grep -q '<log_filename>log/pbx-\$.txt</log_filename>' "$dir/pbx.xml" || fail "setting lost"

# --config names the settings file. The port override is stored without a
# save of its own; the dictionary load saves the settings file afterwards,
# which then holds the override as well.
"$deravud" --dir "$dir" --http-port 8080 --config other.xml --ipv6 false >/dev/null 2>&1
grep -q '<ip_http_port>8080</ip_http_port>' "$dir/other.xml" || fail "no other.xml with the port"

# A settings file that cannot be used is kept under another name before the
# start-up writes the defaults.
printf '<pbx-config><log_level>3</log_level><sys_name>cut' > "$dir/broken.xml"
cp "$dir/broken.xml" "$dir/expected.xml"
"$deravud" --no-daemon --dir "$dir" --config broken.xml >/dev/null 2>"$dir/stderr3.txt"
cmp -s "$dir/broken.xml.bad" "$dir/expected.xml" || fail "broken settings file not kept"
grep -q 'Settings file broken.xml is incomplete: kept as broken.xml.bad' "$dir/stderr3.txt" \
  || fail "no line about the kept file: $(cat "$dir/stderr3.txt")"
grep -q '<log_level>3</log_level>' "$dir/broken.xml" || fail "cut-off file values lost"

"$deravud" --bogus >/dev/null 2>&1 && fail "unknown option accepted"
"$deravud" --version | grep -qx 'Version: 3.5.0.3301' || fail "version"
echo "startup_log: 1 passed, 0 failed"

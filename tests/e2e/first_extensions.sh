#!/usr/bin/env bash
# The run command's first folder: scripts/first-extensions.sh gives a fresh
# folder the extensions 201 and 202 with random passwords in an owner-only
# file; the server started on it makes the domain "localhost" they belong
# to, and both register with their passwords (and not with each other's);
# a second run of the script changes nothing. SIPp registers, in a network
# namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/phones.sh"
command -v sipp >/dev/null || { echo "sipp not installed: skipped"; exit 0; }
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
enter_netns "$@"
tmp=$(mktemp -d)
run=$tmp/run
trap 'stop_server; rm -rf "$tmp"' EXIT

bash "$src/scripts/first-extensions.sh" "$run"
[ "$(stat -c %a "$run/extensions.txt")" = 600 ] || fail "extensions.txt is not 0600"
for folder in "$run" "$run/users" "$run/user_alias" "$run/extensions"; do
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is not 0700"
done
pass201=$(extension_password 201)
pass202=$(extension_password 202)
[[ "$pass201" =~ ^[0-9a-f]{24}$ ]] && [[ "$pass202" =~ ^[0-9a-f]{24}$ ]] ||
  fail "passwords: $(cat "$run/extensions.txt")"
[ "$pass201" != "$pass202" ] || fail "the same password twice"
grep -q "$pass201" "$run/extensions/1.xml" || fail "201's password not in its row"

bash "$src/scripts/first-extensions.sh" "$run"
[ "$(extension_password 201)" = "$pass201" ] || fail "a second run changed the passwords"

start_server "$run" --http-port 0 --https-port 0 --log 5
wait_udp_port 5060 || fail "no SIP port"
grep -q "<name>localhost</name>" "$run/domains/1.xml" || fail "domain 1 is not localhost"
sipp_register 201 "$pass201" 6201 || fail "201 registers: $(sipp_codes reg6201)"
sipp_register 202 "$pass202" 6202 || fail "202 registers: $(sipp_codes reg6202)"
sipp_register 202 "$pass201" 6203 && fail "202 registered with 201's password"
[ "$(sipp_codes reg6203)" = "401 401 " ] || fail "202 with 201's password: $(sipp_codes reg6203)"

# A folder that holds settings already is left alone.
stop_server
other=$tmp/other
mkdir -p "$other"
echo '<pbx-config/>' >"$other/pbx.xml"
bash "$src/scripts/first-extensions.sh" "$other"
[ ! -e "$other/extensions.txt" ] && [ ! -e "$other/users" ] || fail "a used folder was given extensions"
echo "first_extensions: passed"

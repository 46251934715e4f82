#!/usr/bin/env bash
# The digest uri is compared with the Request-URI as a URI: extension 201
# registers to sip:localhost with uri "sip:LOCALHOST" in its answer and is
# granted; an answer whose uri names another resource gets 400 "Bad
# Request", not a new challenge. In a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start
pass201=$(extension_password 201)

uri_checks() {
  /usr/bin/python3 - "$src/tests/e2e/lib" "$pass201" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import sipclient
password = sys.argv[2]
c = sipclient.client()
sent, ch = c.challenged("REGISTER", "sip:localhost", "201")
assert ch and ch.code == 401, ch and ch.text
sent, ok = c.answer_challenge(sent, ch, password, header_uri="sip:LOCALHOST",
                              uri="sip:LOCALHOST")
assert ok and ok.code == 200, ok and ok.text
for other in ("sip:elsewhere.example", "sip:localhost:5080", "sips:localhost"):
    sent, ch = c.challenged("REGISTER", "sip:localhost", "201")
    assert ch and ch.code == 401, ch and ch.text
    sent, bad = c.answer_challenge(sent, ch, password, header_uri=other,
                                   uri=other)
    assert bad and bad.code == 400 and bad.reason == "Bad Request", \
        (other, bad and bad.text)
    assert bad.header("WWW-Authenticate") is None, bad.text
print("uri checks passed")
PY
}
check "uri sip:LOCALHOST granted, other uris answered 400" uri_checks

# A call from 201 whose answer names another uri: 400, and the log says so
# (not that the caller is unknown).
invite_uri() {
  /usr/bin/python3 - "$src/tests/e2e/lib" "$pass201" <<'PY'
import sys, time
sys.path.insert(0, sys.argv[1])
import sipclient
password = sys.argv[2]
time.sleep(1.1)  # a second of its own for the log's per-source limit
c = sipclient.client()
sent, ch = c.challenged("INVITE", "sip:202@localhost", "201", to_user="202")
assert ch and ch.code == 401, ch and ch.text
sent, bad = c.answer_challenge(sent, ch, password, header_uri="sip:203@localhost",
                               uri="sip:203@localhost")
assert bad and bad.code == 400, bad and bad.text
print("INVITE answered", bad.code)
PY
}
check "an INVITE whose answer names another uri gets 400" invite_uri
told() {
  local i
  for i in $(seq 100); do
    grep -q 'Digest answer for account "201" .* its INVITE' "$tmp/deravud.log" && break
    sleep 0.1
  done
  ! grep -q "without trunk information" "$tmp/deravud.log" &&
    grep -q 'Digest answer for account "201" from 127.0.0.1:[0-9]* over UDP names another URI than its INVITE: 400 Bad Request' "$tmp/deravud.log"
}
check "the log says the answer named another uri" told
stop
exit $fail

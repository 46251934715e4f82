#!/usr/bin/env bash
# An account that does not exist is answered as one that does: REGISTER and
# INVITE get the same challenge (header form, realm, a nonce) for 201 and
# for 299, and an answer with credentials the same refusal as a wrong
# password. sipvicious' svwar, scanning 195-215 by REGISTER and by INVITE,
# finds no extension. In a network namespace of its own.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
command -v svwar >/dev/null || { echo "sipvicious not installed: skipped"; exit 0; }
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start

alike() {
  /usr/bin/python3 - "$src/tests/e2e/lib" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import sipclient
c = sipclient.client()
def shape(a):
    www = a.header("WWW-Authenticate")
    return (a.code, a.reason, www and re.sub(r'nonce="[0-9a-f]{32}"', "N", www),
            a.header("Warning"))
for method in ("REGISTER", "INVITE"):
    seen = {}
    for user in ("201", "299"):
        ruri = "sip:localhost" if method == "REGISTER" else "sip:202@localhost"
        sent, ch = c.challenged(method, ruri, user, to_user=user if method == "REGISTER" else "202")
        assert ch and ch.code == 401, (method, user, ch and ch.text)
        assert ch.param("WWW-Authenticate", "realm") == "localhost", ch.text
        sent, refused = c.answer_challenge(sent, ch, "not-the-password")
        assert refused, (method, user)
        seen[user] = (shape(ch), shape(refused))
    a, b = seen["201"], seen["299"]
    assert a == b, (method, a, b)
    assert a[1][0] == 401 and "Password does not match" in a[1][3], a
print("answers alike")
PY
}
check "201 and 299 get the same challenge and refusal" alike

scan() {  # scan METHOD: svwar's table of extensions found
  timeout 60 svwar -e 195-215 -m "$@" 127.0.0.1 >"$tmp/war.out" 2>&1
  cat "$tmp/war.out"
  grep -Eo '^\| [0-9]+ +\| [a-z]+' "$tmp/war.out" | tr -s ' ' >"$tmp/war.found"
}
for method in REGISTER INVITE; do
  check "svwar by $method finds no extension" \
    bash -c "$(declare -f scan); tmp=$tmp; scan $method; grep -q 'found nothing' $tmp/war.out && [ ! -s $tmp/war.found ]"
done
stop
exit $fail

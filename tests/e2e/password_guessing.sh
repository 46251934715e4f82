#!/usr/bin/env bash
# Password guessing against the real server, in a network namespace of its
# own: a guesser that waits for each answer sees the refusals slow down
# (at once five times, then 1 s, 2 s, 4 s); the right password from an
# address that has not guessed still registers at once; sipvicious'
# svcrack, with the password 26th in its list, does not find it in 20 s
# (most of its guesses are refused untested, the 26th among them); and wrong
# answers forged "from" a victim's address (with nonces issued to the
# forger) lock the victim out of nothing.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
command -v svcrack >/dev/null || { echo "sipvicious not installed: skipped"; exit 0; }
unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/pbx.sh"
bash "$src/scripts/first-extensions.sh" "$run"
first_start
start
pass201=$(extension_password 201)
pass202=$(extension_password 202)

client() {  # client PYTHON: runs it with sipclient imported and the passwords
  /usr/bin/python3 - "$src/tests/e2e/lib" "$pass201" "$pass202" "$1" <<'PY'
import sys, time
sys.path.insert(0, sys.argv[1])
import sipclient
pass201, pass202 = sys.argv[2], sys.argv[3]
def register(address, user, password):
    """One REGISTER answered with the password: (final, seconds)."""
    c = sipclient.client(address)
    sent, ch = c.challenged("REGISTER", "sip:localhost", user)
    assert ch and ch.code == 401, ch and ch.text
    begin = time.monotonic()
    sent, final = c.answer_challenge(sent, ch, password)
    c.close()
    return final, time.monotonic() - begin
exec(sys.argv[4])
PY
}

# The answer waits for the refusal: receive() gives up after 2 s, so a
# longer wait reads again.
slowing() {
  client '
import sipclient as sc
delays = []
c = sc.client("127.0.0.11")
for guess in range(8):
    sent, ch = c.challenged("REGISTER", "sip:localhost", "201")
    assert ch and ch.code == 401, ch and ch.text
    begin = time.monotonic()
    nonce = ch.param("WWW-Authenticate", "nonce")
    auth = sc.authorization("201", "localhost", "guess%d" % guess, "REGISTER",
                            "sip:localhost", nonce)
    s2 = c.request("REGISTER", "sip:localhost", "201", call_id=sent["call_id"],
                   cseq=2, auth=auth, from_tag=sent["from_tag"])
    a = c.receive(timeout=8, call_id=sent["call_id"])
    assert a and a.code == 401 and "does not match" in (a.header("Warning") or ""), a and a.text
    delays.append(round(time.monotonic() - begin, 1))
print("refusal delays (s):", delays)
assert all(d < 0.5 for d in delays[:5]), delays
# A loaded machine may answer late, never early.
for d, want in zip(delays[5:], (1, 2, 4)):
    assert want - 0.3 <= d <= want + 1.5, delays
assert delays[5] < delays[6] < delays[7], delays
'
}
check "the refusals of one guesser slow down: five at once, then 1, 2, 4 s" slowing
cat "$tmp/out"

clean() {  # clean ADDRESS USER PASSWORD: registers at once
  client "
final, took = register('$1', '$2', '$3')
assert final and final.code == 200, final and final.text
assert took < 1, took
print('registered in %.2f s' % took)
"
}
check "the right password from a clean address registers at once" clean 127.0.0.12 201 "$pass201"

crack() {
  for i in $(seq 25); do echo "wrong$i"; done >"$tmp/words.txt"
  echo "$pass202" >>"$tmp/words.txt"
  (cd "$tmp" && timeout 20 svcrack -u 202 -d "$tmp/words.txt" \
    --maximumtime 5 127.0.0.1 >"$tmp/crack.out" 2>&1)
  ! grep -q "The password for" "$tmp/crack.out"
}
check "svcrack with the password 26th in its list does not find it" crack
grep -v "^$" "$tmp/crack.out" | tail -3
check "202 from a clean address still registers at once" clean 127.0.0.14 202 "$pass202"

# Wrong answers "from" 127.0.0.16 with nonces the forger got at 127.0.0.15,
# more than the per-address limit; the forger never reads the answers.
forged() {
  client '
import sipclient as sc
forger = sc.client("127.0.0.15")
victim_address = sc.client("127.0.0.16")
for n in range(15):
    sent, ch = forger.challenged("REGISTER", "sip:localhost", "201")
    nonce = ch.param("WWW-Authenticate", "nonce")
    auth = sc.authorization("201", "localhost", "forged", "REGISTER",
                            "sip:localhost", nonce)
    victim_address.request("REGISTER", "sip:localhost", "201",
                           call_id=sent["call_id"], cseq=2, auth=auth,
                           from_tag=sent["from_tag"])
time.sleep(0.5)
final, took = register("127.0.0.16", "201", pass201)
assert final and final.code == 200, final and final.text
assert took < 1, took
print("the victim registered in %.2f s" % took)
'
}
check "forged wrong answers lock the victim out of nothing" forged
stop
exit $fail

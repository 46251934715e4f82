#!/usr/bin/env bash
# Password guessing against the real server, in a network namespace of its
# own. An account's answers wait once it has had five wrong ones, from any
# address, and are tested one at a time: a guesser that waits for each
# answer sees the refusals slow down (at once five times, then 1 s, 2 s,
# 4 s); the right password from an address that has not guessed registers
# within the account's wait; wrong answers forged "from" a phone's address
# (with nonces issued to the forger) leave the phone first in line. After
# a restart: another account behind a guesser's address registers at once;
# sipvicious' svcrack, with the password 26th in its list, does not find it
# in 20 s. After another: 200 addresses guessing at once (the password
# 190th) get few tests in 30 s and not the right one, while the account's
# phone registers within the cap.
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
clean() {  # clean ADDRESS USER PASSWORD MAX: registers within MAX s
  client "
import sipclient as sc
c = sc.client('$1')
sent, ch = c.challenged('REGISTER', 'sip:localhost', '$2')
assert ch and ch.code == 401, ch and ch.text
begin = time.monotonic()
nonce = ch.param('WWW-Authenticate', 'nonce')
auth = sc.authorization('$2', 'localhost', '$3', 'REGISTER', 'sip:localhost',
                        nonce)
c.request('REGISTER', 'sip:localhost', '$2', call_id=sent['call_id'], cseq=2,
          auth=auth, from_tag=sent['from_tag'])
final = c.receive(timeout=$4 + 5, call_id=sent['call_id'])
took = time.monotonic() - begin
assert final and final.code == 200, final and final.text
assert took < $4, took
print('registered in %.2f s' % took)
"
}
# After eight wrong answers the account's wait is 8 s.
check "the right password from a clean address registers within the wait" clean 127.0.0.12 201 "$pass201" 12
cat "$tmp/out"

# 202's phone at 127.0.0.16 registers; wrong answers "from" its address
# with nonces the forger got at 127.0.0.15 make 202 wait, and the phone's
# next answer is tested first, within the first wait.
forged() {
  client '
import sipclient as sc
final, took = register("127.0.0.16", "202", pass202)
assert final and final.code == 200, final and final.text
forger = sc.client("127.0.0.15")
victim_address = sc.client("127.0.0.16")
for n in range(15):
    sent, ch = forger.challenged("REGISTER", "sip:localhost", "202")
    nonce = ch.param("WWW-Authenticate", "nonce")
    auth = sc.authorization("202", "localhost", "forged", "REGISTER",
                            "sip:localhost", nonce)
    victim_address.request("REGISTER", "sip:localhost", "202",
                           call_id=sent["call_id"], cseq=2, auth=auth,
                           from_tag=sent["from_tag"])
time.sleep(0.5)
c = sc.client("127.0.0.16")
sent, ch = c.challenged("REGISTER", "sip:localhost", "202")
begin = time.monotonic()
sent, final = c.answer_challenge(sent, ch, pass202)
if final is None:
    final = c.receive(timeout=10, call_id=sent["call_id"])
took = time.monotonic() - begin
assert final and final.code == 200, final and final.text
assert took < 5, took
print("the phone registered in %.2f s" % took)
'
}
check "the phone's answer goes before wrong answers forged from its address" forged
cat "$tmp/out"

# Fresh waits: a restart forgets them with the registrations.
stop
start
behind() {
  client '
import sipclient as sc
c = sc.client("127.0.1.5")
for guess in range(6):
    sent, ch = c.challenged("REGISTER", "sip:localhost", "201")
    sent, a = c.answer_challenge(sent, ch, "guess%d" % guess)
    if a is None:
        a = c.receive(timeout=8, call_id=sent["call_id"])
    assert a and a.code == 401, a and a.text
final, took = register("127.0.1.5", "202", pass202)
assert final and final.code == 200, final and final.text
assert took < 1, took
print("202 behind the guesser registered in %.2f s" % took)
'
}
check "another account behind the guesser's address registers at once" behind
cat "$tmp/out"

crack() {
  for i in $(seq 25); do echo "wrong$i"; done >"$tmp/words.txt"
  echo "$pass202" >>"$tmp/words.txt"
  (cd "$tmp" && timeout 20 svcrack -u 202 -d "$tmp/words.txt" \
    --maximumtime 5 127.0.0.1 >"$tmp/crack.out" 2>&1)
  ! grep -q "The password for" "$tmp/crack.out"
}
check "svcrack with the password 26th in its list does not find it" crack
grep -v "^$" "$tmp/crack.out" | tail -3
check "202 from a clean address registers within the wait" clean 127.0.0.14 202 "$pass202" 65
cat "$tmp/out"

stop
start
# 200 addresses 127.0.2.1-200 answer one challenge each at once, the 190th
# with the right password; 202's phone (127.0.0.30, registered before)
# registers again while they wait.
many() {
  client '
import select
import sipclient as sc
final, took = register("127.0.0.30", "202", pass202)
assert final and final.code == 200, final and final.text
guessers = []
for n in range(1, 201):
    c = sc.client("127.0.2.%d" % n)
    sent, ch = c.challenged("REGISTER", "sip:localhost", "202")
    assert ch and ch.code == 401, ch and ch.text
    guessers.append((c, sent, ch))
for n, (c, sent, ch) in enumerate(guessers, 1):
    password = pass202 if n == 190 else "guess%d" % n
    nonce = ch.param("WWW-Authenticate", "nonce")
    auth = sc.authorization("202", "localhost", password, "REGISTER",
                            "sip:localhost", nonce)
    c.request("REGISTER", "sip:localhost", "202", call_id=sent["call_id"],
              cseq=2, auth=auth, from_tag=sent["from_tag"])
begin = time.monotonic()
phone = sc.client("127.0.0.30")
psent, pch = phone.challenged("REGISTER", "sip:localhost", "202")
nonce = pch.param("WWW-Authenticate", "nonce")
auth = sc.authorization("202", "localhost", pass202, "REGISTER",
                        "sip:localhost", nonce)
phone.request("REGISTER", "sip:localhost", "202", call_id=psent["call_id"],
              cseq=2, auth=auth, from_tag=psent["from_tag"])
tested = found = 0
phone_took = None
socks = {c.sock: c for c, _, _ in guessers}
socks[phone.sock] = phone
while time.monotonic() - begin < 30:
    ready, _, _ = select.select(list(socks), [], [], 0.5)
    for s in ready:
        a = sc.answer(s.recvfrom(65536)[0])
        if a.code < 200:
            continue
        if s is phone.sock:
            assert a.code == 200, a.text
            phone_took = time.monotonic() - begin
        elif a.code == 200:
            found += 1
        elif "does not match" in (a.header("Warning") or ""):
            tested += 1
print("in 30 s: %d guesses tested, %d right; the phone after %s s"
      % (tested, found, phone_took and round(phone_took, 1)))
assert found == 0
assert tested <= 20, tested
assert phone_took is not None and phone_took < 30
'
}
check "200 addresses at once: few tests, not the right one; the phone gets in" many
cat "$tmp/out"
stop
exit $fail

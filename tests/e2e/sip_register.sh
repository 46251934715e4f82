#!/usr/bin/env bash
# End-to-end checks of the REGISTER road with SIPp: the core registrar, the
# bus and the application registrar in one process ("regprobe") with the
# extensions 101 and 102 in the domain "localhost", in a network namespace
# of its own. Digest challenge, 200 with the contact list, refresh, wrong
# password, unknown and foreign targets, expiry rules, unregistration and
# Contact "*".
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/regprobe
scen=$src/tests/e2e/sipp
ns_timeout=120
. "$src/tests/e2e/lib/regprobe_ns.sh"

mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>Deravud</app_user_agent></pbx-config>
XML
"$probe" --dir "$tmp/pbx" --extension 101:secret --extension 102:other \
  --seconds 100 >"$tmp/probe.out" 2>"$tmp/probe.log" &
pids="$pids $!"
for i in $(seq 600); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done

# 1. Digest challenge, 200 with the contact, then the unchanged refresh.
check "register with digest" sipp_run digest reg_digest.xml 6090 "101;secret;3600"
check "challenge, grant, row" answers digest '
assert [code(a) for a in answers] == [401, 200, 200], [code(a) for a in answers]
www = header(answers[0], "WWW-Authenticate")
assert re.fullmatch(r"Digest realm=\"localhost\",nonce=\"[0-9a-f]{32}\",domain=\"sip:127.0.0.1:5060\",algorithm=MD5", www), www
assert header(answers[0], "User-Agent").startswith("Deravud/"), header(answers[0], "User-Agent")
assert 358 <= contact_expires(answers[1]) <= 362, answers[1]
# The re-authenticated 200 carries the wall-clock time in RFC 1123 form.
import email.utils
date = header(answers[1], "Date")
assert re.fullmatch(r"[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT", date), date
assert abs(email.utils.parsedate_to_datetime(date).timestamp() - time.time()) < 60, date
assert 358 <= contact_expires(answers[2]) <= 362, answers[2]
assert header(answers[2], "Date") is None, answers[2]
plain = [r for r in rows[1:] if r.split()[3] == "sip:101@127.0.0.1:6090"]
assert len(plain) == 1, rows
assert 370 <= int(plain[0].split()[4]) <= 376, rows
'

# 2. A wrong password is challenged again, with the warning and no nonce.
check "wrong password" sipp_run wrong reg_once.xml 6091 "101;wrong;3600;101;<sip:101@127.0.0.1:6091>;1;2"
check "wrong password answer" answers wrong '
assert [code(a) for a in answers] == [401, 401], [code(a) for a in answers]
assert "Password does not match" in header(answers[1], "Warning"), answers[1]
assert header(answers[1], "WWW-Authenticate") is None, answers[1]
assert not any("6091" in r for r in rows), rows
'

# 3. Targets: unknown To, another account.
check "unknown target" sipp_run unknown reg_once.xml 6092 "101;secret;3600;999;<sip:101@127.0.0.1:6092>;1;2"
check "unknown target is challenged, then refused as a wrong password" answers unknown '
assert [code(a) for a in answers] == [401, 401], [code(a) for a in answers]
assert "Password does not match" in header(answers[1], "Warning"), answers[1]
'
check "foreign target" sipp_run foreign reg_once.xml 6093 "101;secret;3600;102;<sip:101@127.0.0.1:6093>;1;2"
check "foreign target is 403" answers foreign '
assert [code(a) for a in answers] == [401, 403], [code(a) for a in answers]
assert answers[1].split(None, 2)[2].startswith("Forbidden"), answers[1]
assert header(answers[1], "Retry-After") == "3600", answers[1]
'

# 4. Expiry below the minimum is raised to it.
check "short expiry" sipp_run short reg_once.xml 6094 "101;secret;10;101;<sip:101@127.0.0.1:6094>;1;2"
check "short expiry is 30" answers short '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 28 <= contact_expires(answers[1]) <= 32, answers[1]
'

# 5. Unregistration of one contact: same Call-ID, Expires 0.
check "register to remove" sipp_run keep reg_once.xml 6095 "102;other;60;102;<sip:102@127.0.0.1:6095>;1;2" -cid_str "unreg-e2e"
check "unregister" sipp_run unreg reg_once.xml 6095 "102;other;0;102;<sip:102@127.0.0.1:6095>;3;4" -cid_str "unreg-e2e"
check "unregister has no contact" answers unreg '
assert code(answers[-1]) == 200, [code(a) for a in answers]
assert header(answers[-1], "Contact") is None, answers[-1]
assert not any("6095" in r for r in rows), rows
'

# 6. Contact "*": without Expires 0 refused; with it every binding of 101 goes.
check "star with a duration" sipp_run star60 reg_once.xml 6096 "101;secret;60;101;*;1;2"
check "star with a duration is 400" answers star60 '
assert [code(a) for a in answers] == [400], [code(a) for a in answers]
'
check "star" sipp_run star reg_once.xml 6097 "101;secret;0;101;*;1;2"
check "star removes every contact of 101" answers star '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert header(answers[1], "Contact") is None, answers[1]
assert not any(" sip:101@" in r for r in rows[1:]), rows
'

# 7. The same Call-ID from another port with another Contact is challenged
# before it changes anything (a guess of the password fails).
check "register the device" sipp_run device reg_once.xml 6098 "102;other;60;102;<sip:102@127.0.0.1:6098>;1;2" -cid_str "hijack-e2e"
check "another source" sipp_run hijack reg_once.xml 6099 "102;guess;60;102;<sip:102@127.0.0.1:6099>;3;4" -cid_str "hijack-e2e"
check "another source is challenged" answers hijack '
assert [code(a) for a in answers] == [401, 401], [code(a) for a in answers]
assert any(" sip:102@127.0.0.1:6098 " in r for r in rows), rows
assert not any("6099" in r for r in rows), rows
'
hijack_at=$SECONDS

# 8. A TAPI client: its subscription, then requests in that dialog.
check "tapi client" sipp_run tapi tapi.xml 6100 "101;secret"
check "tapi answers" answers tapi '
assert [code(a) for a in answers] == [401, 200, 200, 500], [code(a) for a in answers]
ok = answers[1]
assert 58 <= int(header(ok, "Expires")) <= 62, ok
assert re.fullmatch(r"<sip:127\.0\.0\.1:5060;transport=udp>", header(ok, "Contact")), ok
assert any(" x-tapi " in r for r in rows), rows
'

# 9. A real client: baresip registers with its password (a flow through
# rport, so 30 s) and refreshes once.
baresip_refresh() {
  mkdir -p "$tmp/bs"
  printf 'sip_listen 127.0.0.1:6200\nnet_interface 127.0.0.1\nmodule_path /usr/lib/baresip/modules\nmodule_app account.so\n' >"$tmp/bs/config"
  echo '<sip:101@127.0.0.1>;auth_pass=secret;regint=3600' >"$tmp/bs/accounts"
  timeout 45 baresip -f "$tmp/bs" </dev/null >"$tmp/bs.out" 2>&1 &
  local bs=$! first="" prev="" now
  pids="$pids $bs"
  for i in $(seq 400); do
    now=$(awk '$4 ~ /@127.0.0.1:6200/ {print $5}' "$tmp/pbx/status.txt")
    if [ -n "$now" ] && [ -z "$first" ]; then first=$now; fi
    # A refresh moves the row's date forward again.
    if [ -n "$prev" ] && [ -n "$now" ] && [ "$now" -gt $((prev + 5)) ]; then
      echo "registered with $first s left, refreshed from $prev to $now s"
      grep -q "200 Ok" "$tmp/bs.out" || { cat "$tmp/bs.out"; return 1; }
      [ "$first" -ge 43 ] && [ "$first" -le 46 ] || return 1
      kill $bs; return 0
    fi
    [ -n "$now" ] && prev=$now
    sleep 0.1
  done
  cat "$tmp/bs.out" "$tmp/pbx/status.txt"
  return 1
}
if command -v baresip >/dev/null; then
  check "baresip registers and refreshes" baresip_refresh
else
  echo "baresip not installed: its check skipped"
fi

# The refused requests of step 7 neither moved the device's binding nor
# shortened its life: it outlives the 15 s a challenge grants a new binding.
left=$((hijack_at + 17 - SECONDS))
[ $left -gt 0 ] && sleep $left
check "a refused request leaves the device registered" answers hijack '
assert any(" sip:102@127.0.0.1:6098 " in r for r in rows), rows
'

if [ $fail != 0 ]; then
  echo "--- probe log"; tail -40 "$tmp/probe.log"
fi
exit $fail

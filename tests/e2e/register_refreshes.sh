#!/usr/bin/env bash
# The REGISTER road on the real server, with a small Python peer (SIPp
# cannot advance CSeq in a loop): 300 unchanged refreshes of one binding
# (CSeq + 1, the To tag of the 200) draw a 401 after every 95 to 158
# answered refreshes, and each re-authenticated 200 carries Date; a refresh
# between two re-authentications is answered without a bus round trip
# (its answer time is printed beside the re-authenticated one); the binding
# refreshed from another port mails the address change without the
# request's credentials. Rows on
# disk: the binding leaves no row file under registrations/, a permanent
# row keeps its file, and after a restart the permanent row is still there.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${REGISTER_REFRESHES_INNER:-}" != 1 ]; then
  command -v python3 >/dev/null || { echo "python3 not installed: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  REGISTER_REFRESHES_INNER=1 exec timeout 100 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"

bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
first_start
# System e-mails go to the spool (no mail server: they stay there).
sed -i -e 's|<email_from>[^<]*</email_from>||; s|<email_from/>||' \
  -e 's|<email_list_performance>[^<]*</email_list_performance>||; s|<email_list_performance/>||' \
  -e 's|</pbx-config>|<email_from>pbx@example.test</email_from><email_list_performance>admin@example.test</email_list_performance></pbx-config>|' \
  "$run/pbx.xml"
# A permanent registration of 202 (no date), as the web form writes it.
add_row registrations 1 "<callid>perm-1</callid><contact>sip:202@192.0.2.9</contact><domain>1</domain><fuser>2</fuser><tuser>2</tuser>"
start

refreshes() {
  python3 - "$src/tests/e2e/lib" "$pass201" <<'PY'
import statistics, sys, time
sys.path.insert(0, sys.argv[1])
import sipclient
password = sys.argv[2]
c = sipclient.client(port=6410)
ruri = "sip:127.0.0.1:5060"
sent, a = c.challenged("REGISTER", ruri, "201")
assert a and a.code == 401, a and a.text
sent, a = c.answer_challenge(sent, a, password)
assert a and a.code == 200, a and a.text
to = a.header("To")
cseq = sent["cseq"]
gaps, since, fast, slow = [], 0, [], []
for i in range(300):
    cseq += 1
    lines = [f"REGISTER {ruri} SIP/2.0",
             f"Via: SIP/2.0/UDP 127.0.0.1:6410;branch={c.branch()};rport",
             "Max-Forwards: 70",
             f"From: <sip:201@localhost>;tag={sent['from_tag']}",
             f"To: {to}", f"Call-ID: {sent['call_id']}",
             f"CSeq: {cseq} REGISTER",
             "Contact: <sip:201@127.0.0.1:6410>", "Expires: 60",
             "Content-Length: 0", "", ""]
    t0 = time.monotonic()
    c.sock.sendto("\r\n".join(lines).encode(), c.server)
    a = c.receive(call_id=sent["call_id"])
    assert a is not None, f"refresh {i} unanswered"
    if a.code == 200:
        fast.append(a.arrival - t0)
        since += 1
        continue
    assert a.code == 401, a.text
    gaps.append(since)
    since = 0
    again = dict(sent, cseq=cseq)
    t1 = time.monotonic()
    again, b = c.answer_challenge(again, a, password)
    assert b and b.code == 200, b and b.text
    assert b.header("Date"), "a re-authenticated 200 carries Date"
    slow.append(b.arrival - t1)
    cseq = again["cseq"]
# The same binding from another port: the address-change mail.
m = sipclient.client(port=6411)
cseq += 1
moved = m.request("REGISTER", ruri, "201", call_id=sent["call_id"], cseq=cseq,
                  from_tag=sent["from_tag"])
a = m.receive(call_id=sent["call_id"])
if a is not None and a.code == 401:
    moved, a = m.answer_challenge(moved, a, password)
assert a and a.code == 200, a and a.text
print("answered refreshes between challenges:", gaps)
print(f"refresh answered at once: median {statistics.median(fast)*1e3:.3f} ms;"
      f" re-authenticated: median {statistics.median(slow)*1e3:.3f} ms" if slow else "")
assert len(gaps) >= 1, "at least one re-authentication in 300 refreshes"
assert all(95 <= g <= 158 for g in gaps), gaps
PY
}
check "300 refreshes: a 401 every 95 to 158, Date after each" refreshes
cat "$tmp/out" | grep -E "answered|median"

# The mail goes through the application's AdminEmail handler to the mail
# spool; its text is the request without its credentials.
address_mail() {
  local i
  for i in $(seq 30); do
    grep -qs "REGISTER" "$run"/spool/*.msg && break
    sleep 0.1
  done
  python3 - "$run/spool" <<'PY'
import glob, sys
mails = [open(f, errors="replace").read() for f in glob.glob(sys.argv[1] + "/*.msg")]
mail = [m for m in mails if "REGISTER" in m]
assert mail, "no address-change mail"
assert "Authorization" not in mail[0], mail[0]
PY
}
check "a REGISTER from a new source address mails the change, without its Authorization" address_mail

rows_on_disk() {
  ls "$run/registrations"
  [ -f "$run/registrations/1.xml" ] || return 1
  [ "$(ls "$run/registrations" | grep -c '\.xml$')" = 1 ]
}
check "the binding leaves no row file, the permanent row keeps its own" rows_on_disk
stop
start
check "after a restart the permanent row remains" rows_on_disk
stop
exit $fail

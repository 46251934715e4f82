#!/usr/bin/env bash
# One binding per phone on the real server: a phone behind NAT that
# restarts 100 times, each time from a new source port and under a new
# Call-ID but with the same Contact, leaves one binding in the SIP core (SNMP
# object 13); a call to it then rings one fork (one INVITE transaction
# reaches the phone's sockets).
# In a network namespace of its own.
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
pass201=$(extension_password 201)
pass202=$(extension_password 202)
first_start
# The SNMP agent on a port of its own, for the count of core bindings.
sed -i -e 's|<ip_snmp_port>[^<]*</ip_snmp_port>||; s|<ip_snmp_port/>||' \
  -e 's|</pbx-config>|<ip_snmp_port>16161</ip_snmp_port></pbx-config>|' "$run/pbx.xml"
start

rebinding() {
  /usr/bin/python3 - "$src/tests/e2e/lib" "$pass201" "$pass202" <<'PY'
import random, select, shutil, subprocess, sys, time
sys.path.insert(0, sys.argv[1])
import sipclient
pass201, pass202 = sys.argv[2], sys.argv[3]
ruri = "sip:127.0.0.1:5060"
contact = "<sip:201@192.168.1.20:5060>"  # the phone's own address behind NAT

def register(c, call_id, cseq, auth=None):
    branch = c.branch()
    lines = [f"REGISTER {ruri} SIP/2.0",
             f"Via: SIP/2.0/UDP 192.168.1.20:5060;branch={branch};rport",
             "Max-Forwards: 70",
             f"From: <sip:201@localhost>;tag=boot{cseq}",
             "To: <sip:201@localhost>", f"Call-ID: {call_id}",
             f"CSeq: {cseq} REGISTER", f"Contact: {contact}",
             "Expires: 300"]
    if auth:
        lines.append(f"Authorization: {auth}")
    lines += ["Content-Length: 0", "", ""]
    c.sock.sendto("\r\n".join(lines).encode(), c.server)
    return c.receive(call_id=call_id)

phones = []
for boot in range(100):
    c = sipclient.client()  # a new port for each restart
    call_id = f"boot{boot}-{random.getrandbits(32):x}@phone"
    a = register(c, call_id, 1)
    assert a and a.code == 401, a and a.text
    auth = sipclient.authorization("201", a.param("WWW-Authenticate", "realm"),
                                   pass201, "REGISTER", ruri,
                                   a.param("WWW-Authenticate", "nonce"))
    a = register(c, call_id, 2, auth)
    assert a and a.code == 200, a and a.text
    phones.append(c)

if shutil.which("snmpget"):
    out = subprocess.run(["snmpget", "-v1", "-c", "vortal", "-Oqv", "-t", "2",
                          "127.0.0.1:16161", "1.3.6.1.4.1.32473.1.13.0"],
                         capture_output=True, text=True).stdout.strip()
    print("core bindings:", out)
    assert out == "1", f"core bindings after 100 restarts: {out!r}"

# 202 calls 201; every INVITE the phone's sockets see is counted by branch.
caller = sipclient.client()
sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
       "t=0 0\r\nm=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
sent = caller.request("INVITE", "sip:201@localhost", "202", to_user="201",
                      body=sdp)
a = caller.receive(call_id=sent["call_id"])
assert a and a.code in (401, 407), a and a.text
caller.ack(sent, a)
header = "WWW-Authenticate" if a.code == 401 else "Proxy-Authenticate"
auth = sipclient.authorization("202", a.param(header, "realm"), pass202,
                               "INVITE", sent["ruri"], a.param(header, "nonce"))
name = "Authorization" if a.code == 401 else "Proxy-Authorization"
caller.request("INVITE", "sip:201@localhost", "202", to_user="201",
               call_id=sent["call_id"], cseq=2, from_tag=sent["from_tag"],
               extra=f"{name}: {auth}", body=sdp)
forks = set()
end = time.monotonic() + 6
socks = {c.sock: c for c in phones}
while time.monotonic() < end:
    ready, _, _ = select.select(list(socks), [], [], end - time.monotonic())
    for s in ready:
        data, source = s.recvfrom(65536)
        m = sipclient.answer(data, source)
        if not data.startswith(b"INVITE "):
            continue
        via = m.header("Via")
        branch = via.split("branch=")[1].split(";")[0].split(",")[0]
        forks.add((s.getsockname()[1], branch))
print("forks:", sorted(forks))
assert len(forks) == 1, forks
assert next(iter(forks))[0] == phones[-1].port, "the latest binding rings"
PY
}
check "100 restarts from new ports: one binding, one ringing fork" rebinding
stop
exit $fail

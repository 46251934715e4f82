#!/usr/bin/env bash
# A REGISTER under a new Call-ID waits for the application's policy: with
# an application half that takes 1.5 s to answer (regprobe
# --policy-delay), the phone hears nothing at all until then, its
# retransmissions included, and then one 401; the REGISTER with credentials
# that follows, whose Call-ID has its policy already, is answered at once.
# In a network namespace of its own.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/regprobe
scen=$src/tests/e2e/sipp
ns_timeout=60
. "$src/tests/e2e/lib/regprobe_ns.sh"

mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>Deravud</app_user_agent></pbx-config>
XML
"$probe" --dir "$tmp/pbx" --extension 101:secret --policy-delay 1500 \
  --seconds 40 >"$tmp/probe.out" 2>"$tmp/probe.log" &
pids="$pids $!"
for i in $(seq 600); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done

check "register while the policy is late" sipp_run late reg_once.xml 6090 \
  "101;secret;3600;101;<sip:101@127.0.0.1:6090>;1;2"
# The trace's separator lines carry the time of each message.
check "silence until the policy, then 401 and a prompt 200" python3 - "$tmp/late.msg" <<'PY'
import datetime, re, sys
text = open(sys.argv[1], errors="replace").read()
events = []
for stamp, body in re.findall(
        r"-{20,} (\d{4}-\d\d-\d\d\s+\d\d:\d\d:\d\d\.\d+)[^\n]*\n(.*?)(?=\n-{20,} \d{4}|\Z)",
        text, re.S):
    when = datetime.datetime.strptime(stamp.split()[0] + " " + stamp.split()[-1],
                                      "%Y-%m-%d %H:%M:%S.%f").timestamp()
    first = next((l for l in body.splitlines()[1:] if l.strip()), "")
    events.append((when, "received" in body.split("\n", 1)[0], first.strip()))
sent = [(t, line) for t, got, line in events if not got]
heard = [(t, line) for t, got, line in events if got]
codes = [line.split()[1] for t, line in heard]
assert codes == ["401", "200"], events
start = sent[0][0]
# The first REGISTER was sent more than once before anything came back.
assert len([1 for t, line in sent if t < heard[0][0]]) >= 2, events
assert heard[0][0] - start >= 1.4, events
auth = [t for t, line in sent if t > heard[0][0]][0]
assert heard[1][0] - auth < 0.5, events
print("401 after %.2f s, 200 after %.2f s" % (heard[0][0] - start, heard[1][0] - auth))
PY

if [ $fail != 0 ]; then
  echo "--- probe log"; tail -40 "$tmp/probe.log"
fi
exit $fail

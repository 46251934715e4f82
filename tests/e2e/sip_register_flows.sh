#!/usr/bin/env bash
# End-to-end checks of registration flows with SIPp and a raw TCP device,
# against regprobe (the core registrar, the bus and the application
# registrar in one process) in a network namespace of its own: the expiry
# of flows (rport, a Via of another host, TCP, outbound), the registration
# limit of an account, subscriptions, an outbound TCP flow with its
# keep-alive echo and removal on close, and the removal of a binding that
# is not refreshed (a second probe with min_expires 1 and max_expires 5).
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/regprobe
scen=$src/tests/e2e/sipp
ns_timeout=120
. "$src/tests/e2e/lib/regprobe_ns.sh"

# start_probe DIR UDP-PORT TCP-PORT EXTRA-SETTINGS EXTENSIONS...
start_probe() {
  local dir=$1 udp=$2 tcp=$3 settings=$4
  shift 4
  mkdir -p "$dir"
  cat >"$dir/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>$udp</ip_sip_udp_port><ip_sip_tcp_port>$tcp</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>Deravud</app_user_agent>$settings</pbx-config>
XML
  local args=()
  for e in "$@"; do args+=(--extension "$e"); done
  "$probe" --dir "$dir" "${args[@]}" --seconds 110 --log \
    >"$dir/probe.out" 2>"$dir/probe.log" &
  pids="$pids $!"
  for i in $(seq 600); do ss -H -uln | grep -q ":$udp " && return 0; sleep 0.1; done
  return 1
}
start_probe "$tmp/pbx" 5060 5060 "" 101:secret 102:other 103:third
start_probe "$tmp/short" 5062 0 \
  "<min_expires>1</min_expires><max_expires>5</max_expires>" 101:secret

# flow_scenario NAME METHOD VIA CONTACT-PARAMS [HEADER-LINE]...: the
# scenario reg_flow.xml filled in as $tmp/NAME.flow.xml.
flow_scenario() {
  python3 - "$scen/reg_flow.xml" "$tmp/$1.flow.xml" "${@:2}" <<'PY'
import sys
text = open(sys.argv[1]).read()
method, via, cparams = sys.argv[3:6]
headers = "".join(h + "\n" for h in sys.argv[6:])
text = (text.replace("@METHOD@", method).replace("@VIA@", via)
        .replace("@CPARAMS@", cparams).replace("@HEADERS@\n", headers))
open(sys.argv[2], "w").write(text)
PY
}
own_via="[local_ip]:[local_port];branch=[branch]"

# 1. The binding with the short limits: 5 s granted, gone after 5 + 15 s
# unless refreshed (checked at the end).
short_run() { sip_port=5062 sipp_run "$@"; }
check "short register" short_run short reg_once.xml 6080 \
  "101;secret;3600;101;<sip:101@127.0.0.1:6080>;1;2"
short_at=$SECONDS
check "short register is granted 5 s" answers short '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 3 <= contact_expires(answers[1]) <= 7, answers[1]
assert any(" sip:101@127.0.0.1:6080 " in r for r in rows), rows
' "$tmp/short/status.txt"

# 2. Flows: the requested 3600 s become nat_udp (30) or nat_tcp (180);
# an outbound device keeps what it asked for (within the limits).
flow_scenario rport REGISTER "$own_via;rport" ""
check "rport" sipp_run rport "$tmp/rport.flow.xml" 6081 "101;secret;3600"
check "a Via with rport is a 30-s flow" answers rport '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 28 <= contact_expires(answers[1]) <= 32, answers[1]
'
flow_scenario nat REGISTER "127.0.0.9:[local_port];branch=[branch]" ""
check "via host" sipp_run nat "$tmp/nat.flow.xml" 6082 "101;secret;3600"
check "a Via of another host is a 30-s flow" answers nat '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 28 <= contact_expires(answers[1]) <= 32, answers[1]
'
flow_scenario tcp REGISTER "$own_via" ";transport=tcp"
check "tcp" sipp_run tcp "$tmp/tcp.flow.xml" 6083 "102;other;3600" -t t1
check "TCP with one Via is a 180-s flow" answers tcp '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 178 <= contact_expires(answers[1]) <= 182, answers[1]
assert header(answers[1], "Require") is None, answers[1]
'
flow_scenario outbound REGISTER "$own_via;rport" \
  ";+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-00000000b2b2>\";reg-id=1" \
  "Supported: outbound"
check "outbound" sipp_run outbound "$tmp/outbound.flow.xml" 6084 "102;other;100"
check "outbound keeps its expiry and is told so" answers outbound '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert 98 <= contact_expires(answers[1]) <= 102, answers[1]
assert header(answers[1], "Require") == "outbound", answers[1]
'

# 3. max_regs (5 by default): a sixth contact of 103 is refused.
for p in 6091 6092 6093 6094 6095; do
  check "contact $p of 103" sipp_run limit$p reg_once.xml $p \
    "103;third;60;103;<sip:103@127.0.0.1:$p>;1;2"
  check "contact $p of 103 is granted" answers limit$p '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
'
done
check "a sixth contact" sipp_run limit6096 reg_once.xml 6096 \
  "103;third;60;103;<sip:103@127.0.0.1:6096>;1;2"
check "the sixth contact is one too many" answers limit6096 '
assert [code(a) for a in answers] == [401, 403], [code(a) for a in answers]
assert answers[1].split(None, 2)[2].startswith("Too many registrations"), answers[1]
assert sum(" sip:103@" in r for r in rows) == 5, rows
'

# 4. Subscriptions: message-summary with its Expires and filled-in
# Contact; a dialog list subscription is told Require eventlist.
flow_scenario mwi SUBSCRIBE "$own_via" "" "Event: message-summary"
check "message-summary" sipp_run mwi "$tmp/mwi.flow.xml" 6085 "101;secret;60"
check "message-summary subscription" answers mwi '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
ok = answers[1]
assert 58 <= int(header(ok, "Expires")) <= 62, ok
assert re.fullmatch(r"<sip:127\.0\.0\.1:5060;transport=udp>", header(ok, "Contact")), ok
assert header(ok, "Require") is None, ok
assert any(" message-summary " in r for r in rows), rows
'
flow_scenario dialogs SUBSCRIBE "$own_via" "" "Event: dialog" \
  "Supported: eventlist" "Accept: application/rlmi+xml"
check "dialog list" sipp_run dialogs "$tmp/dialogs.flow.xml" 6086 "101;secret;60"
check "dialog list subscription requires eventlist" answers dialogs '
assert [code(a) for a in answers] == [401, 200], [code(a) for a in answers]
assert header(answers[1], "Require") == "eventlist", answers[1]
assert any(" dialog " in r for r in rows), rows
'

# 5. An outbound TCP flow: keep-alive echo, removal when the device closes.
check "outbound TCP flow" python3 "$src/tests/e2e/register_tcp_outbound.py" \
  127.0.0.1 5060 102 other "$tmp/pbx/status.txt" "$tmp/pbx/probe.log"

# 6. The short binding of step 1 is gone 20 s after its 200, with its row.
left=$((short_at + 22 - SECONDS))
[ $left -gt 0 ] && sleep $left
check "an unrefreshed binding expires with its row" answers short '
assert rows[0] == "bindings 0", rows
assert not any("6080" in r for r in rows), rows
' "$tmp/short/status.txt"

if [ $fail != 0 ]; then
  echo "--- probe log"; grep -v "^9 " "$tmp/pbx/probe.log" | tail -40
fi
exit $fail

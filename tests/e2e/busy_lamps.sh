#!/usr/bin/env bash
# Busy lamps and phone buttons on the real server, in a network namespace
# of its own. A SIPp watcher (203) subscribes to the dialog state of 202;
# SIPp 201 calls 202, which rings, answers, is held with a re-INVITE and
# resumed, then the call ends. The NOTIFYs must come in the subscription's
# dialog (its Call-ID, the 200's tag, CSeq rising) with the dialog-info
# type, their versions rising by one, every body well-formed XML, in the
# order: no dialog, the early dialog of the ringing call, confirmed, the
# held call's targets without rendering, confirmed, no dialog again.
# 201 subscribes to its dialog list (buddies 202 and 203) and its presence
# list (203) with "Supported: eventlist": the multipart first NOTIFYs split
# at the boundary, every part well-formed, the dialog parts' versions 1
# and 2 and later single bodies going on from 3; 203's published PIDF
# reaches the presence list byte for byte. baresip with its presence
# module as 201 watches 202, which a second baresip sets offline.
# Then two phones with "Supported: buttons" (lib/button_phones.py), 201
# and 203 (the watcher, now with a password), share
# the CO line L1 on a "shared" button: seizure by 201, moved by 202,
# released, seized again and expired after seize_timeout (2 s here), and a
# do-not-disturb button press. tshark records the run. A failed run keeps
# its traces.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
pcap=/usr/share/sip-tester/g711a.pcap
if [ "${LAMPS_INNER:-}" != 1 ]; then
  for tool in sipp python3 tshark; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  [ -f "$pcap" ] || { echo "no $pcap: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  LAMPS_INNER=1 exec timeout 170 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/busy_lamps"
    mkdir -p "$build/busy_lamps"
    cp -r "$tmp"/*.msg "$tmp"/*.xml "$tmp"/*.out "$tmp"/*.log "$tmp"/*.pcap "$build/busy_lamps/" 2>/dev/null
    echo "traces kept in $build/busy_lamps"
  fi
  rm -rf "$tmp"
}
trap keep_traces EXIT
must() {
  local before=$fail
  fail=0
  check "$@"
  [ "$fail" = 0 ] && { fail=$before; return 0; }
  echo "--- deravud log"
  tail -60 "$tmp/deravud.log"
  exit 1
}

a_port=6410 b_port=6420 w_port=6440 p201=6450 p203=6460 dl_port=6470 pl_port=6480 pub_port=6490

bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
pass203=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
add_row extensions 3 "<first_name>C</first_name><password>$pass203</password>"
add_row users 3 "<alias>3</alias><domain>1</domain><id>3</id><type>extensions</type>"
add_row user_alias 3 "<display>203</display><domain>1</domain><name>203</name><user>3</user>"
# The CO line L1 (users row 4), a profile with its shared button and a
# do-not-disturb button, used by 201 and 202.
add_row colines 1 "<trunk>0</trunk>"
add_row users 4 "<alias>4</alias><domain>1</domain><id>1</id><type>colines</type>"
add_row user_alias 4 "<display>L1</display><domain>1</domain><name>L1</name><user>4</user>"
add_row button_lists 1 "<name>Shared</name><domain>1</domain>"
add_row buttons 1 "<profile>1</profile><number>1</number><type>shared</type><parameter>L1</parameter><user>4</user>"
add_row buttons 2 "<profile>1</profile><number>2</number><type>dnd</type><user>0</user>"
first_start
for e in 1 3; do set_column extensions $e profile 1; done
set_column extensions 1 buddies "202 203"
set_column extensions 1 presence 203
for pair in code_seize=*50 code_unseize=*51 code_dnde=*76 code_dndd=*77; do
  set_column domains "$domain_row" "${pair%%=*}" "${pair#*=}"
done
sed -i 's|</pbx-config>|<seize_timeout>2</seize_timeout></pbx-config>|' "$run/pbx.xml"
grep -q "<seize_timeout>2</seize_timeout>" "$run/pbx.xml" || { echo "seize_timeout not set"; exit 1; }
tshark -q -i lo -w "$tmp/lamps.pcap" -f udp >/dev/null 2>"$tmp/shark.log" &
shark=$!
pids="$pids $shark"
must "tshark captures" wait_for_text "$tmp/shark.log" 10 "Capturing on"
start

# The watcher of 202, until 8 s pass without a NOTIFY.
sipp_scenario watch dialog_watcher.xml FROM=203 TO=202 PASS="$pass203" QUIET=8000 \
  EVENT=dialog ACCEPT=application/dialog-info+xml SUPPORTED=timer
sipp_once watch $w_port "x" 90 -auth_uri 202@localhost &
watcher=$!
pids="$pids $watcher"
first_notify() { for i in $(seq 100); do grep -q "^NOTIFY " "$tmp/watch.msg" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
must "the watcher's first NOTIFY follows its 200" first_notify

# 201's lists: its buddies 202 and 203 (dialog), its presence list 203
# (whose publication follows at once).
sipp_scenario dlist dialog_watcher.xml FROM=201 TO=201 PASS="$pass201" QUIET=8000 \
  EVENT=dialog "ACCEPT=application/dialog-info+xml, multipart/related" SUPPORTED=eventlist
sipp_once dlist $dl_port "x" 90 -auth_uri 201@localhost &
pids="$pids $!"
dlist=$!
sipp_scenario plist dialog_watcher.xml FROM=201 TO=201 PASS="$pass201" QUIET=6000 \
  EVENT=presence "ACCEPT=application/pidf+xml, application/rlmi+xml, multipart/related" SUPPORTED=eventlist
sipp_once plist $pl_port "x" 90 -auth_uri 201@localhost &
pids="$pids $!"
plist=$!
listed() { for i in $(seq 100); do grep -q "^NOTIFY " "$tmp/$1.msg" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
must "the dialog list's first NOTIFY" listed dlist
must "the presence list's first NOTIFY" listed plist
sed -e 's/sip:201@localhost/sip:203@localhost/g' -e 's/From: <sip:201@/From: <sip:203@/' \
  -e 's/To: <sip:201@/To: <sip:203@/' -e 's/username=201/username=203/' \
  "$scen/publish_once.xml" >"$tmp/pub203.src.xml"
scen_saved=$scen
scen=$tmp
sipp_scenario pub203 pub203.src.xml PASS="$pass203"
scen=$scen_saved
must "203 publishes its presence" sipp_once pub203 $pub_port "x" 10

must "202 registers" sipp_register 202 "$pass202" $b_port
sipp_call bphone phone_answer.xml $b_port "x" CALLEE=202 CALLER=201 \
  DELAY=3000 PCAP="$pcap" &
phone=$!
pids="$pids $phone"
must "the phone listens" wait_udp_port $b_port
must "201 calls 202, holds and resumes" \
  sipp_call ahold call_hold.xml $a_port "201;202" USER=201 PASS="$pass201" \
  HOLD=3000 -auth_uri 202@localhost
must "202 answered and got the server's BYE" wait $phone
must "the watcher ends after the last NOTIFY" wait $watcher
must "the list watchers end" wait $dlist $plist

lamps_in_order() {
  python3 - "$tmp/watch.msg" <<'PY'
import re, sys
import xml.etree.ElementTree as ET
text = open(sys.argv[1], errors="replace").read()
ns = "{urn:ietf:params:xml:ns:dialog-info}"
docs, dialog = [], None
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if "message received" in block and msg.startswith("SIP/2.0 200"):
        dialog = dialog or re.search(r"^To:.*tag=([^;\s]+)", msg, re.M | re.I).group(1)
    if "message received" not in block or not msg.startswith("NOTIFY "):
        continue
    head, _, body = msg.replace("\r\n", "\n").partition("\n\n")
    h = {l.split(":", 1)[0].lower(): l.split(":", 1)[1].strip()
         for l in head.split("\n")[1:] if ":" in l}
    assert h["content-type"] == "application/dialog-info+xml", h["content-type"]
    assert "tag=" + dialog in h["from"], (h["from"], dialog)
    docs.append((int(h["cseq"].split()[0]), ET.fromstring(body.strip())))
cseqs = [c for c, _ in docs]
assert cseqs == sorted(set(cseqs)), cseqs
versions = [int(d.get("version")) for _, d in docs]
assert versions == list(range(1, len(docs) + 1)), versions
def shape(d):
    out = []
    for e in d.findall(ns + "dialog"):
        state = e.find(ns + "state").text
        held = e.find(".//" + ns + "param") is not None
        out.append(state + (" held" if held else ""))
    return ",".join(out) or "none"
shapes = [shape(d) for _, d in docs]
# Steps that follow each other closely may fold into one NOTIFY; the order
# of what is shown may not change.
want = ["none", "early", "confirmed", "confirmed held", "confirmed", "none"]
seen = [s for i, s in enumerate(shapes) if i == 0 or s != shapes[i - 1]]
assert seen == want, shapes
for _, d in docs:
    assert d.get("state") == "full" and d.get("entity") == "sip:202@localhost"
print(shapes)
PY
}
check "NOTIFYs in the dialog, versions 1.., lamps in order, well-formed" lamps_in_order

lists_and_parts() {
  python3 - "$tmp/dlist.msg" "$tmp/plist.msg" "$tmp/pub203.xml" <<'PY'
import re, sys
import xml.etree.ElementTree as ET
def notifies(path):
    out = []
    text = open(path, errors="replace").read()
    for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
        msg = block.split("\n", 2)[-1].lstrip("\n")
        if "message received" in block and msg.startswith("NOTIFY "):
            head, _, body = msg.replace("\r\n", "\n").partition("\n\n")
            ctype = re.search(r"^Content-Type:\s*(.*?)\s*$", head, re.M | re.I).group(1)
            out.append((ctype, body))
    return out
def parts(body):
    assert body.rstrip("\n").endswith("--break--"), repr(body[-40:])
    chunks = body.split("--break")[1:-1]
    out = []
    for c in chunks:
        head, _, doc = c.lstrip("\n").partition("\n\n")
        out.append((head, doc.rstrip("\n")))
    return out
ns = "{urn:ietf:params:xml:ns:dialog-info}"
d = notifies(sys.argv[1])
assert d[0][0].startswith("multipart/related;boundary=break"), d[0][0]
first = parts(d[0][1])
entities = [ET.fromstring(doc).get("entity") for _, doc in first]
assert entities == ["sip:202@localhost", "sip:203@localhost"], entities
versions = [int(ET.fromstring(doc).get("version")) for _, doc in first]
assert versions == [1, 2], versions
later = [ET.fromstring(b.strip()) for t, b in d[1:]]
assert later and all(t == "application/dialog-info+xml" for t, _ in d[1:])
assert [int(x.get("version")) for x in later] == list(range(3, 3 + len(later)))
# The list's own address is 201's: 201's calls reach it too.
owners = {x.get("entity") for x in later}
assert "sip:202@localhost" in owners and owners <= {"sip:202@localhost", "sip:201@localhost"}, owners
p = notifies(sys.argv[2])
assert "application/rlmi+xml" in p[0][0], p[0][0]
rl = parts(p[0][1])
assert len(rl) == 1, rl
lst = ET.fromstring(rl[0][1])
assert lst.tag == "{urn:ietf:params:xml:ns:rlmi}list" and lst.get("fullState") == "true"
assert [r.get("uri") for r in lst] == ["sip:203@localhost"]
published = re.search(r'<\?xml version="1.0"\?><presence.*?</presence>', open(sys.argv[3]).read()).group(0)
assert len(p) >= 2 and p[1][1].strip("\n") == published.strip(), (p[1:], published)
ET.fromstring(p[1][1].strip())
print(len(d), "dialog list NOTIFYs,", len(p), "presence list NOTIFYs")
PY
}
check "list NOTIFYs: parts well-formed, versions go on, 203's document byte for byte" lists_and_parts

# Every NOTIFY body of the three watchers against the element rules of the
# dialog-info, RLMI and PIDF schemas (multipart bodies part by part).
notify_bodies_keep_the_schemas() {
  python3 - "$src/tests/e2e/lib" "$tmp/watch.msg" "$tmp/dlist.msg" "$tmp/plist.msg" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import validate_xml
bad = checked = 0
for path in sys.argv[2:]:
    text = open(path, errors="replace").read()
    for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
        msg = block.split("\n", 2)[-1].lstrip("\n")
        if "message received" not in block or not msg.startswith("NOTIFY "):
            continue
        head, _, body = msg.replace("\r\n", "\n").partition("\n\n")
        ctype = re.search(r"^Content-Type:\s*(.*?)\s*$", head, re.M | re.I).group(1)
        faults = validate_xml.body_errors(ctype, body)
        checked += 1
        for f in faults:
            bad += 1
            print(path, ctype, f)
assert checked >= 8, checked
print(checked, "NOTIFY bodies checked")
sys.exit(1 if bad else 0)
PY
}
check "every NOTIFY body keeps the dialog-info, RLMI and PIDF rules" notify_bodies_keep_the_schemas

check "phones share L1 and press their buttons" \
  python3 "$src/tests/e2e/lib/button_phones.py" "$pass201" "$pass203" $p201 $p203 "$tmp/buttons.log"

# baresip (presence module) as 201 watches 202's presence (contacts file);
# a second baresip as 202 sets its status offline with the module's
# command, which it publishes; the watcher's SIP trace shows the NOTIFY
# with 202's closed status.
baresip_config() {  # baresip_config DIR PORT
  mkdir -p "$1"
  cat >"$1/config" <<CFG
sip_listen 127.0.0.1:$2
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module_app account.so
module_app contact.so
module_app presence.so
module_app menu.so
CFG
}
baresip_watch() {
  baresip_config "$tmp/bs201" 6610
  baresip_config "$tmp/bs202" 6620
  echo "<sip:201@localhost;transport=udp>;auth_pass=$pass201;outbound=\"sip:127.0.0.1:5060\";regint=3600" \
    >"$tmp/bs201/accounts"
  echo "\"202\" <sip:202@localhost>;presence=p2p" >"$tmp/bs201/contacts"
  : >"$tmp/bs201/contacts.tmp"
  echo "<sip:202@localhost;transport=udp>;auth_pass=$pass202;outbound=\"sip:127.0.0.1:5060\";regint=3600;pubint=60" \
    >"$tmp/bs202/accounts"
  : >"$tmp/bs202/contacts"
  timeout 40 baresip -s -f "$tmp/bs201" -t 25 </dev/null >"$tmp/baresip201.log" 2>&1 &
  local watcher=$!
  pids="$pids $watcher"
  wait_for_text "$tmp/baresip201.log" 15 "presence" || true
  timeout 30 baresip -s -f "$tmp/bs202" -t 10 -e "/presence_offline" </dev/null >"$tmp/baresip202.log" 2>&1
  # 201's trace (-s) shows the NOTIFY with 202's closed status.
  wait_for_text "$tmp/baresip201.log" 20 "<basic>closed</basic>" &&
    grep -q 'entity="sip:202@localhost"' "$tmp/baresip201.log"
}
if command -v baresip >/dev/null && [ -f /usr/lib/baresip/modules/presence.so ]; then
  check "baresip 201 sees 202 set offline with its presence module" baresip_watch
else
  echo "baresip or its presence module not installed: its check skipped"
fi

stop
kill -INT $shark 2>/dev/null
wait $shark 2>/dev/null
notifies_on_wire() {
  local n
  n=$(tshark -r "$tmp/lamps.pcap" -Y 'sip.Method == "NOTIFY" && sip.Content-Type contains "dialog-info"' 2>/dev/null | wc -l)
  [ "$n" -ge 4 ] || { echo "NOTIFYs on the wire: $n"; return 1; }
}
check "tshark sees the dialog-info NOTIFYs" notifies_on_wire
exit $fail

#!/usr/bin/env bash
# Presence, instant messages and the first NOTIFY on the real server, with
# SIPp phones on loopback in a network namespace of its own. 201 publishes
# through the whole entity-tag cycle (digest on every PUBLISH, SIP-ETag
# captured and sent back in SIP-If-Match, 412, 489, 400, removal) while a
# phone of 203 watches its presence: the first NOTIFY follows the 200 and
# every accepted document and the end reach it byte for byte. A
# message-summary SUBSCRIBE gets its NOTIFY. 201 writes to 202, registered
# from two phones and a third that went away: both live ones get one
# MESSAGE under a new Call-ID of the system with 201 as From; the same MESSAGE from a port where 201 has no
# registration is answered 200 and dropped; an unauthenticated
# configuration message gets 403. Last, baresip and linphonec publish as
# real clients. A failed run keeps its traces.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
if [ "${PRESENCE_INNER:-}" != 1 ]; then
  for tool in sipp python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  PRESENCE_INNER=1 exec timeout 120 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  if [ "$fail" != 0 ]; then
    rm -rf "$build/presence"
    mkdir -p "$build/presence"
    cp -r "$tmp"/*.msg "$tmp"/*.xml "$tmp"/*.out "$tmp"/bs "$tmp/deravud.log" "$build/presence/" 2>/dev/null
    echo "traces kept in $build/presence"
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

a_port=6310 b1_port=6320 b2_port=6330 w_port=6340 stranger_port=6311 dead_port=6316

bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
pass202=$(extension_password 202)
# 203 has no password.
add_row extensions 3 "<first_name>C</first_name>"
add_row users 3 "<alias>3</alias><domain>1</domain><id>3</id><type>extensions</type>"
add_row user_alias 3 "<display>203</display><domain>1</domain><name>203</name><user>3</user>"
first_start
start

# watcher NAME FROM TO EVENT ACCEPT COUNT PORT [PASS]: a SUBSCRIBE (its
# challenge answered with PASS) and COUNT NOTIFYs answered, in the
# background (its pid in $watcher).
watcher() {
  sipp_scenario "$1" watcher.xml FROM="$2" TO="$3" EVENT="$4" ACCEPT="$5" PASS="${8:-none}"
  local block
  block=$(sed -n '/<recv request="NOTIFY"\/>/,/<\/send>/p' "$tmp/$1.xml")
  sed -i '/<\/scenario>/d' "$tmp/$1.xml"
  for i in $(seq 2 "$6"); do printf '%s\n' "$block" >>"$tmp/$1.xml"; done
  echo '</scenario>' >>"$tmp/$1.xml"
  sipp_once "$1" "$7" "x" 40 -auth_uri "$3@localhost" &
  watcher=$!
  pids="$pids $watcher"
}

# The bodies of the NOTIFYs (or MESSAGEs) SIPp received in run NAME, one
# Python repr per line: bodies NAME METHOD.
bodies() {
  python3 - "$tmp/$1.msg" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    if "message received" not in block:
        continue
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if not msg.startswith(sys.argv[2] + " "):
        continue
    head, _, body = msg.replace("\r\n", "\n").partition("\n\n")
    print(repr(body.strip("\n")))
PY
}
# The values of one header in the requests of METHOD that run NAME received.
header_values() {
  python3 - "$tmp/$1.msg" "$2" "$3" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    if "message received" not in block:
        continue
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if not msg.startswith(sys.argv[2] + " "):
        continue
    for line in msg.splitlines():
        if line.lower().startswith(sys.argv[3].lower() + ":"):
            print(line.split(":", 1)[1].strip())
PY
}

must "201 registers" sipp_register 201 "$pass201" $a_port

# 203 watches 201: the first NOTIFY (nothing published), the document, the
# modified one and the end.
watcher watch203 203 201 presence application/pidf+xml 4 $w_port
watched() { for i in $(seq 50); do grep -q "^NOTIFY " "$tmp/watch203.msg" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
must "the watcher's first NOTIFY follows its 200" watched

doc1=$(cat "$scen/presence_doc1.txt")
doc2=$(cat "$scen/presence_doc2.txt")
publish_cycle() {
  sipp_scenario publish publish_cycle.xml PASS="$pass201"
  sipp_once publish $a_port "x" 30 || return 1
  local got
  got=$(sipp_codes publish)
  [ "$got" = "401 200 401 200 401 200 412 489 400 401 200 412 " ] || { echo "codes: $got"; return 1; }
}
must "PUBLISH cycle: 401 200, refresh, modify, 412, 489, 400, removal, 412" publish_cycle

etags_constant() {
  local tags
  tags=$(grep -i '^SIP-ETag:' "$tmp/publish.msg" | awk '{print $2}' | tr -d '\r' | sort -u)
  [ "$(echo "$tags" | wc -l)" = 1 ] && [[ "$tags" =~ ^[0-9a-z]{6}$ ]] || { echo "etags: $tags"; return 1; }
}
check "one entity tag of 6 characters for the publication's life" etags_constant

expires_granted() {
  local e
  e=$(python3 - "$tmp/publish.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
out = []
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if "message received" in block and msg.startswith("SIP/2.0 200"):
        m = re.search(r"^Expires: *(\d+)", msg, re.M)
        out.append(m.group(1) if m else "-")
print(" ".join(out))
PY
)
  [[ "$e" =~ ^(59|60)\ (59|60)\ [0-9]+\ 0$ ]] || { echo "Expires: $e"; return 1; }
}
check "the 200s grant 60 s, and 0 for the removal" expires_granted

wait $watcher
watcher_bodies() {
  local want got
  want=$(python3 -c 'import sys; [print(repr(x)) for x in ["", sys.argv[1], sys.argv[2], ""]]' "$doc1" "$doc2")
  got=$(bodies watch203 NOTIFY)
  [ "$got" = "$want" ] || { echo "got:"; echo "$got"; echo "want:"; echo "$want"; return 1; }
  [ "$(header_values watch203 NOTIFY Content-Type | head -3 | tail -2 | sort -u)" = application/pidf+xml ] || return 1
  header_values watch203 NOTIFY Subscription-State | grep -q '^active;expires=' || return 1
}
check "the watcher got the empty first NOTIFY, both documents byte for byte and the end" watcher_bodies

one_expires() {
  python3 - "$tmp/watch203.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if "message received" in block and msg.startswith("SIP/2.0 200"):
        n = len(re.findall(r"^Expires:", msg, re.M | re.I))
        sys.exit(0 if n == 1 else f"{n} Expires headers")
sys.exit("no 200")
PY
}
check "the SUBSCRIBE's 200 carries one Expires" one_expires

# message-summary: 201 subscribes to its own mailbox state from the port
# it registered from (so its instant message below still names its
# REGISTER binding).
watcher mwi201 201 201 message-summary application/simple-message-summary 1 $a_port "$pass201"
wait $watcher
mwi_notify() {
  bodies mwi201 NOTIFY | grep -q "Messages-Waiting: no" &&
    bodies mwi201 NOTIFY | grep -Eq "Message-Account: sip:[0-9]*201@localhost"
}
check "a message-summary SUBSCRIBE gets its NOTIFY" mwi_notify

# A challenged SUBSCRIBE: the NOTIFY names the dialog of the 200 that
# accepted it (its To tag as the NOTIFY's From tag; the scenario fails on
# another tag) and counts down that 200's Expires, for message-summary and
# for presence. The message-summary one comes from the port of the earlier
# subscription: a new dialog there gets its own NOTIFY.
dialog_watch() {  # dialog_watch NAME FROM TO EVENT ACCEPT PORT PASS
  sipp_scenario "$1" watcher_dialog.xml FROM="$2" TO="$3" EVENT="$4" ACCEPT="$5" PASS="$7"
  sipp_once "$1" "$6" "x" 20 -auth_uri "$3@localhost" || return 1
  python3 - "$tmp/$1.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
granted = notified = None
for block in re.split(r"\n-{20,}[^\n]*\n", "\n" + text):
    if "message received" not in block:
        continue
    msg = block.split("\n", 2)[-1].lstrip("\n")
    if msg.startswith("SIP/2.0 200"):
        m = re.search(r"^Expires:\s*(\d+)", msg, re.M | re.I)
        granted = int(m.group(1)) if m else None
    elif msg.startswith("NOTIFY "):
        m = re.search(r"^Subscription-State:.*expires=(\d+)", msg, re.M | re.I)
        notified = int(m.group(1)) if m else None
        break
print("200 Expires", granted, "NOTIFY expires", notified)
sys.exit(0 if granted and notified is not None and granted - 2 <= notified <= granted else 1)
PY
}
check "a challenged message-summary SUBSCRIBE: its NOTIFY is in the 200's dialog" \
  dialog_watch mwidlg 201 201 message-summary application/simple-message-summary $a_port "$pass201"
check "a challenged presence SUBSCRIBE: its NOTIFY is in the 200's dialog" \
  dialog_watch presdlg 202 201 presence application/pidf+xml 6380 "$pass202"

# Instant messages: 202 registered from two phones.
must "202 registers from phone 1" sipp_register 202 "$pass202" $b1_port
must "202 registers from phone 2" sipp_register 202 "$pass202" $b2_port
# A third phone of 202 registers and goes away; its binding's Call-ID sorts
# first, so the relay's first MESSAGE meets its closed port. The port
# unreachable that comes back must not stop the MESSAGEs to the live phones.
dead_phone() {
  sipp_scenario regdead reg_once.xml USER=202 PASS="$pass202"
  sipp_once regdead $dead_port "202;$pass202;3600;202;<sip:202@127.0.0.1:$dead_port>;1;2" 10 \
    -cid_str "0000-%u@%s" && [ "$(sipp_codes regdead)" = "401 200 " ]
}
must "202 registers from a phone that then goes away" dead_phone
for n in 1 2; do
  sipp_scenario "rx$n" message_receiver.xml
  port=$b1_port; [ $n = 2 ] && port=$b2_port
  sipp_once "rx$n" $port "x" 15 &
  pids="$pids $!"
done
sleep 0.5
send_message() {  # send_message NAME PORT FROM TO TYPE BODY
  sipp_scenario "$1" message_send.xml FROM="$3" TO="$4" TYPE="$5" BODY="$6"
  sipp_once "$1" "$2" "x" 10
}
relayed() {
  send_message im201 $a_port 201 202 "text/plain;charset=UTF-8" "Hello <202>, lunch at 1?" || return 1
  expect_codes im201 "200 " || return 1
  local n
  for n in 1 2; do
    for i in $(seq 50); do grep -q "^MESSAGE " "$tmp/rx$n.msg" 2>/dev/null && break; sleep 0.1; done
    [ "$(bodies rx$n MESSAGE)" = "'Hello <202>, lunch at 1?'" ] || { bodies rx$n MESSAGE; return 1; }
    header_values rx$n MESSAGE Call-ID | grep -Eq '^[0-9a-z]{8}@pbx$' || return 1
    header_values rx$n MESSAGE From | grep -q 'sip:201@localhost' || return 1
    [ "$(header_values rx$n MESSAGE Subject)" = "lunch?" ] || return 1
    [ "$(header_values rx$n MESSAGE Content-Type)" = "text/plain;charset=UTF-8" ] || return 1
  done
}
check "201's MESSAGE (from the port where it also subscribes) reaches both phones of 202" relayed
stranger() {
  send_message stranger $stranger_port 201 202 text/plain "forged" || return 1
  expect_codes stranger "200 " || return 1
  for i in $(seq 30); do
    grep -q "Instant message from .*201.* dropped: not sent from a registration of that account" "$tmp/deravud.log" && return 0
    sleep 0.1
  done
  return 1
}
check "a MESSAGE with 201's From from elsewhere is answered and dropped" stranger
config_refused() {
  send_message config $a_port 201 202 "X-PBX-Config ;a=b" "http://127.0.0.1:8080/c.xml" || return 1
  expect_codes config "403 "
}
check "an unauthenticated configuration message gets 403" config_refused

# baresip as 202 with its presence module: it publishes with a publication
# interval (challenged, then 200 with SIP-ETag; the refresh sends the tag
# back in SIP-If-Match) and watches 201 (contact option presence=p2p in
# this version), whose document it gets in the
# first NOTIFY. Read from baresip's SIP trace.
baresip_presence() {
  mkdir -p "$tmp/bs"
  cat >"$tmp/bs/config" <<CFG
sip_listen 127.0.0.1:6350
net_interface 127.0.0.1
module_path /usr/lib/baresip/modules
module_app account.so
module_app contact.so
module_app presence.so
module_app menu.so
CFG
  echo "<sip:202@localhost;transport=udp>;auth_pass=$pass202;outbound=\"sip:127.0.0.1:5060\";regint=3600;pubint=4" \
    >"$tmp/bs/accounts"
  echo "\"201\" <sip:201@localhost>;presence=p2p" >"$tmp/bs/contacts"
  timeout 30 baresip -s -f "$tmp/bs" -t 12 </dev/null >"$tmp/baresip.msg" 2>&1
  python3 - "$tmp/baresip.msg" "$doc1" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read().replace("\r\n", "\n")
# Each traced message starts with its start line.
msgs = re.split(r"\n(?=(?:[A-Z]+ sip:|SIP/2\.0 )\S)", "\n" + text)
def first(m): return m.strip().split("\n", 1)[0]
def hdr(m, name):
    for line in m.split("\n"):
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
pub_answers = [m for m in msgs if first(m).startswith("SIP/2.0") and (hdr(m, "CSeq") or "").endswith("PUBLISH")]
codes = [first(m).split()[1] for m in pub_answers]
tags = [hdr(m, "SIP-ETag") for m in pub_answers if first(m).startswith("SIP/2.0 200")]
assert "401" in codes and "200" in codes, codes
assert tags and all(t == tags[0] for t in tags), tags
refresh = [m for m in msgs if first(m).startswith("PUBLISH") and hdr(m, "SIP-If-Match")]
assert refresh and hdr(refresh[0], "SIP-If-Match") == tags[0], "no refresh with the tag"
notifies = [m for m in msgs if first(m).startswith("NOTIFY") and (hdr(m, "Event") or "").startswith("presence")]
assert notifies, "no presence NOTIFY"
assert sys.argv[2] in notifies[0], notifies[0]
print("PUBLISH answers:", " ".join(codes), "etag", tags[0])
PY
}
if command -v baresip >/dev/null && [ -f /usr/lib/baresip/modules/presence.so ]; then
  sipp_scenario pub201 publish_once.xml PASS="$pass201"
  must "201 publishes its document again" sipp_once pub201 $a_port "x" 10
  check "baresip publishes (401, 200 with SIP-ETag, refresh with SIP-If-Match) and gets 201's document" baresip_presence
  grep -E "PUBLISH answers" "$tmp/out"
else
  echo "baresip or its presence module not installed: its check skipped"
fi

# linphonec as 202 with publish=1 on its proxy: it publishes once it is
# registered (challenged, then 200 with SIP-ETag), read from its debug
# output. Any later PUBLISH must send that tag back. (This build's "status"
# command only reports the registration, auto-answer and hook states.)
linphonec_presence() {
  local home=$tmp/lp
  mkdir -p "$home/.local/share/linphone"
  cat >"$home/linphonerc" <<RC
[sip]
sip_port=6360
sip_tcp_port=0
default_proxy=0
[proxy_0]
reg_proxy=<sip:127.0.0.1;transport=udp>
reg_identity=sip:202@localhost
reg_expires=3600
reg_sendregister=1
publish=1
publish_expires=8
[auth_info_0]
username=202
passwd=$pass202
realm=localhost
domain=localhost
RC
  # linphonec reads its commands from a terminal.
  (sleep 6; echo quit) |
    HOME=$home timeout 15 script -qfec "linphonec -c $home/linphonerc -d 6" /dev/null \
    >"$tmp/lp.msg" 2>&1
  python3 - "$tmp/lp.msg" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read().replace("\r\n", "\n").replace("\r", "")
msgs = re.split(r"\n(?=(?:[A-Z]+ sip:\S+ SIP/2\.0|SIP/2\.0 \d{3}) )", text)
def first(m): return m.split("\n", 1)[0]
def hdr(m, name):
    for line in m.split("\n"):
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
pubs = [m for m in msgs if first(m).startswith("PUBLISH ")]
answers = [m for m in msgs if first(m).startswith("SIP/2.0") and (hdr(m, "CSeq") or "").endswith("PUBLISH")]
codes = [first(m).split()[1] for m in answers]
tags = sorted({hdr(m, "SIP-ETag") for m in answers if first(m).startswith("SIP/2.0 200")} - {None})
matches = sorted({hdr(m, "SIP-If-Match") for m in pubs} - {None})
print("PUBLISH answers:", " ".join(codes), "etags", tags, "If-Match", matches)
assert "401" in codes and "200" in codes, codes
assert len(tags) == 1 and set(matches) <= set(tags), (tags, matches)
PY
}
if command -v linphonec >/dev/null; then
  check "linphonec publishes: 401, then 200 with SIP-ETag" linphonec_presence
  grep -E "PUBLISH answers" "$tmp/out"
else
  echo "linphonec not installed: its check skipped"
fi

stop
exit $fail

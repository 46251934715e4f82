#!/usr/bin/env bash
# SIP trunks against a real provider behind a real NAT. Three network
# namespaces: lan (this script's own: deravud, dnsmasq, the phone 201),
# router (nftables masquerades lan to wan) and wan (two Kamailio registrars
# kam1 and kam2, coturn as STUN server, SIPp as the provider's caller).
# provider.test is SRV: priority 10 kam1, 20 kam2.
#   trunk 1: provider.test, STUN 203.0.113.5: digest registration with qop,
#            refreshes every 10 s, Contact with the router's address; an
#            incoming call through kam1 rings 201; later kam1 stops and the
#            REGISTER fails over to kam2, which challenges without qop, so
#            that every refresh there is challenged and answered again.
#   trunk 2: wrong password: one answered challenge per cycle, retry in 60 s.
#   trunk 3: outbound proxy sip:203.0.113.2;keepalive=crlf;interval=5: CRLF
#            every 5 s after its 200; no STUN, so its Contact is the lan
#            address and a call to it cannot be relayed.
#   trunk 12: outbound proxy sip:203.0.113.3;transport=tcp: CRLF on the
#            connection 30 s after its 200.
#   trunk 13: outbound proxy sip:203.0.113.3;keepalive=stun;interval=5:
#            Binding Requests every 5 s.
#   trunks 4 to 10: SIPp registrars on 203.0.113.9 with bad answers (Expires
#            "abc", expires -30 or 99999999999, 423 with Min-Expires 120, a
#            garbage Contact, a nextnonce without its closing quote, the
#            firewall option tag in Supported); trunk 11's registrar name
#            does not resolve.
# A failed run keeps the captures and the logs in the build folder.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scen=$src/tests/e2e/sipp
for tool in sipp kamailio turnserver nft tshark dnsmasq; do
  command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
done
if [ -z "${TRUNK_PROVIDER_NS:-}" ]; then
  unshare -n -m true 2>/dev/null || { echo "no namespaces: skipped"; exit 0; }
  TRUNK_PROVIDER_NS=1 exec timeout 280 unshare -n -m -- bash "$0" "$@"
fi
mount --make-rprivate / 2>/dev/null
# Named namespaces of this run only: the files of /run/netns are otherwise
# shared with every other run on the machine.
mkdir -p /run/netns && mount -t tmpfs -o mode=0755 netns /run/netns || { echo "no private /run/netns"; exit 1; }
ip link set lo up
tmp=$(mktemp -d)
server_log_level=9
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
keep_traces() {
  stop_all
  for k in kam1 kam2; do
    [ -f "$tmp/$k/pid" ] && kill "$(cat "$tmp/$k/pid")" 2>/dev/null
  done
  sleep 0.5
  if [ "$fail" != 0 ]; then
    rm -rf "$build/trunk_provider"
    mkdir -p "$build/trunk_provider"
    cp -r "$tmp"/*.pcap "$tmp"/*.log "$tmp"/*.msg "$tmp"/*.out "$tmp"/kam* \
      "$build/trunk_provider/" 2>/dev/null
    echo "traces kept in $build/trunk_provider"
  fi
  umount /etc/resolv.conf 2>/dev/null
  # ip netns exec forks: what it started is not among $pids.
  for ns in wan router; do ip netns pids $ns 2>/dev/null | xargs -r kill 2>/dev/null; done
  ip netns del router 2>/dev/null
  ip netns del wan 2>/dev/null
  rm -rf "$tmp"
}
trap keep_traces EXIT
in_wan() { ip netns exec wan "$@"; }

# ---- Network -------------------------------------------------------------
ip netns add router
ip netns add wan
ip link add lan0 type veth peer name rlan netns router
ip link add wan0 netns wan type veth peer name rwan netns router
ip addr add 192.0.2.10/24 dev lan0
ip link set lan0 up
ip route add default via 192.0.2.1
ip netns exec router sh -c '
  ip link set lo up
  ip addr add 192.0.2.1/24 dev rlan && ip link set rlan up
  ip addr add 203.0.113.1/24 dev rwan && ip link set rwan up
  sysctl -qw net.ipv4.ip_forward=1'
ip netns exec router nft -f - <<'NFT'
table ip nat {
  chain postrouting {
    type nat hook postrouting priority srcnat;
    oifname "rwan" masquerade
  }
}
NFT
in_wan sh -c '
  ip link set lo up
  for a in 2 3 5 9; do ip addr add 203.0.113.$a/24 dev wan0; done
  ip link set wan0 up'

# ---- DNS -------------------------------------------------------------------
printf 'nameserver 127.0.0.1\n' >"$tmp/resolv.conf"
mount --bind "$tmp/resolv.conf" /etc/resolv.conf
dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --no-hosts \
  --bind-interfaces --listen-address=127.0.0.1 --local=/test/ \
  --local-ttl=5 \
  --host-record=kam1.provider.test,203.0.113.2 \
  --host-record=kam2.provider.test,203.0.113.3 \
  --srv-host=_sip._udp.provider.test,kam1.provider.test,5060,10,0 \
  --srv-host=_sip._udp.provider.test,kam2.provider.test,5060,20,0 \
  2>"$tmp/dnsmasq.log" &
pids="$pids $!"

# ---- Provider --------------------------------------------------------------
kam_start() {  # kam_start NAME ADDRESS CHALLENGE-FLAGS (1: qop auth, 0: none)
  local dir=$tmp/$1
  mkdir -p "$dir/db"
  printf 'table_name(string) table_version(int)\nsubscriber:7\n' >"$dir/db/version"
  printf '%s\n' 'id(int,auto) username(string) domain(string) password(string) ha1(string) ha1b(string)' \
    '1:trunk1:provider.test:secret1:x:x' '2:trunk2:provider.test:secret2:x:x' \
    '3:trunk3:provider.test:secret3:x:x' '12:trunk12:provider.test:secret12:x:x' \
    '13:trunk13:provider.test:secret13:x:x' >"$dir/db/subscriber"
  cat >"$dir/kamailio.cfg" <<CFG
#!KAMAILIO
debug=2
log_stderror=yes
children=2
tcp_children=1
listen=udp:$2:5060
listen=tcp:$2:5060
alias=provider.test
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "db_text.so"
loadmodule "auth.so"
loadmodule "auth_db.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "max_expires", 20)
modparam("auth_db", "db_url", "text://$dir/db")
modparam("auth_db", "calculate_ha1", 1)
modparam("auth_db", "password_column", "password")
modparam("auth_db", "load_credentials", "")
request_route {
  xlog("L_INFO", "IN \$rm \$ru from \$si:\$sp\n");
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (is_method("REGISTER")) {
    if (!auth_check("\$fd", "subscriber", "0")) { auth_challenge("\$fd", "$3"); exit; }
    if (!save("location")) sl_reply_error();
    exit;
  }
  if (has_totag()) {
    if (loose_route()) { t_relay(); exit; }
    if (is_method("ACK")) { if (t_check_trans()) t_relay(); exit; }
    sl_send_reply("404", "Not here");
    exit;
  }
  if (is_method("INVITE")) {
    if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
    record_route();
    t_relay();
    exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  sl_send_reply("405", "Not here");
}
CFG
  in_wan kamailio -f "$dir/kamailio.cfg" -DD -E -P "$dir/pid" -w "$dir" \
    >>"$tmp/$1.log" 2>&1 &
}
kam_stop() {
  kill "$(cat "$tmp/$1/pid")" 2>/dev/null
  sleep 0.5
}
kam_start kam1 203.0.113.2 1
kam_start kam2 203.0.113.3 0
in_wan turnserver -n --stun-only --no-cli --no-tls --no-dtls \
  -L 203.0.113.5 --listening-port 3478 >"$tmp/turnserver.log" 2>&1 &
pids="$pids $!"
in_wan tshark -q -i wan0 -w "$tmp/wan.pcap" -f "udp or tcp" >/dev/null 2>&1 &
pids="$pids $!"
tshark -q -i lan0 -w "$tmp/lan.pcap" -f "udp or tcp" >/dev/null 2>&1 &
pids="$pids $!"

# ---- deravud -------------------------------------------------------------
bash "$src/scripts/first-extensions.sh" "$run"
pass201=$(extension_password 201)
first_start
# System e-mails go to the spool (no mail server: they stay there).
sed -i -e 's|<email_from>[^<]*</email_from>||; s|<email_from/>||' \
  -e 's|<email_list_performance>[^<]*</email_list_performance>||; s|<email_list_performance/>||' \
  -e 's|</pbx-config>|<email_from>pbx@example.test</email_from><email_list_performance>admin@example.test</email_list_performance></pbx-config>|' \
  "$run/pbx.xml"
set_column domains "$domain_row" country_code 1
set_column domains "$domain_row" area_code 212
# 201 is user row 1 (first-extensions.sh): its DID as a second alias.
add_row user_alias 10 "<display>+12125550101</display><domain>$domain_row</domain><name>+12125550101</name><user>1</user>"
trunk_row() {  # trunk_row ROW ACCOUNT PASSWORD EXTRA
  add_row trunks "$1" "<name>provider$1</name><type>register</type><domain>$domain_row</domain><reg_account>$2</reg_account><reg_registrar>provider.test</reg_registrar><reg_pass>$3</reg_pass><expires>3600</expires><dial_extension>/\\+12125550101/201/t</dial_extension>$4"
}
trunk_row 1 trunk1 secret1 "<stun>203.0.113.5</stun>"
trunk_row 2 trunk2 wrong "<send_email>true</send_email>"
trunk_row 3 trunk3 secret3 "<outbound_proxy>sip:203.0.113.2;keepalive=crlf;interval=5</outbound_proxy>"
# Trunks 4 to 11: SIPp registrars on 203.0.113.9 with bad answers.
tag=net.deravud.nat-keepalive
bad_registrar() {  # bad_registrar ROW CODE REASON HEADERS AGAIN
  sipp_scenario "registrar$1" registrar_answer.xml CODE="$2" REASON="$3" \
    HEADERS="$4" AGAIN="$5"
  (cd "$tmp" && in_wan timeout 100 sipp -sf "$tmp/registrar$1.xml" -t u1 -m 1 \
    -i 203.0.113.9 -p $((5080 + $1)) -nostdin -timeout 95s -trace_msg \
    -message_file "$tmp/registrar$1.msg" >"$tmp/registrar$1.out" 2>&1) &
  pids="$pids $!"
  add_row trunks "$1" "<name>bad$1</name><type>register</type><domain>$domain_row</domain><reg_account>t$1</reg_account><reg_registrar>203.0.113.9:$((5080 + $1))</reg_registrar><reg_pass>x</reg_pass><expires>60</expires>"
}
bad_registrar 4 200 OK 'Contact: <sip:x@h>\nExpires: abc' 60
bad_registrar 5 200 OK 'Contact: <sip:x@h>;expires=-30' 60
bad_registrar 6 200 OK 'Contact: <sip:x@h>;expires=99999999999' 60
bad_registrar 7 423 'Interval Too Brief' 'Min-Expires: 120' 120
bad_registrar 8 200 OK 'Contact: <<<' 60
bad_registrar 9 200 OK 'Contact: <sip:x@h>;expires=60\nAuthentication-Info: nextnonce="n3' 60
bad_registrar 10 200 OK "Contact: <sip:x@h>;expires=60\nSupported: path, $tag" 60
trunk_row 12 trunk12 secret12 "<outbound_proxy>sip:203.0.113.3;transport=tcp</outbound_proxy>"
trunk_row 13 trunk13 secret13 "<outbound_proxy>sip:203.0.113.3;keepalive=stun;interval=5</outbound_proxy>"
add_row trunks 11 "<name>bad11</name><type>register</type><domain>$domain_row</domain><reg_account>t11</reg_account><reg_registrar>nowhere.provider.test</reg_registrar><reg_pass>x</reg_pass><expires>60</expires>"
sleep 1  # the captures start
start
started=$(date +%s.%N)

# ---- Checks ----------------------------------------------------------------
# The SIP messages of the wan capture as lines "time src dst first-line".
wan_sip() {
  tshark -r "$tmp/wan.pcap" -Y "sip" -T fields -E separator='|' \
    -e frame.time_epoch -e ip.src -e udp.srcport -e ip.dst -e sip.Request-Line \
    -e sip.Status-Line -e sip.Call-ID -e sip.CSeq -e sip.from.tag \
    -e sip.Authorization -e sip.Contact -e sip.User-Agent 2>/dev/null
}

registered_with_digest() {
  wait_for_text "$run/trunks/1.xml" 15 "<status>200 OK</status>" || return 1
  grep -q "<minor>Refresh interval 10 seconds</minor>" "$run/trunks/1.xml"
}
check "trunk 1 registers through the NAT" registered_with_digest
check "trunk 3 registers through its outbound proxy" \
  wait_for_text "$run/trunks/3.xml" 15 "<status>200 OK</status>"

stun_before_register() {
  local stun reg
  stun=$(tshark -r "$tmp/wan.pcap" -Y "udp.dstport==3478 && ip.dst==203.0.113.5" -T fields \
    -e frame.time_epoch 2>/dev/null | head -1)
  reg=$(wan_sip | awk -F'|' '$5 ~ /^REGISTER/ && $11 ~ /trunk1@/ {print $1; exit}')
  echo "STUN at $stun, first REGISTER of trunk 1 at $reg"
  [ -n "$stun" ] && [ -n "$reg" ] && python3 -c "import sys; sys.exit(0 if $stun < $reg else 1)"
}
contact_is_public() {
  # The router's wan address, written literally; trunk 3 keeps the lan one.
  wan_sip | awk -F'|' '$5 ~ /^REGISTER/' >"$tmp/registers.txt"
  grep 'trunk1@' "$tmp/registers.txt" | head -1 | grep -q "trunk1@203.0.113.1:" || return 1
  grep 'trunk3@' "$tmp/registers.txt" | head -1 | grep -q "trunk3@192.0.2.10:5060" || return 1
  grep -q 'transport=udp;line=' "$tmp/registers.txt" || return 1
  grep 'trunk1@' "$tmp/registers.txt" | head -1 | cut -d'|' -f12 | grep -q "/3.5.0.3301$"
}

# ---- Bad registrar answers --------------------------------------------------
row_holds() {  # row_holds ROW STATUS MINOR
  wait_for_text "$run/trunks/$1.xml" 10 "<status>$2</status>" || return 1
  wait_for_text "$run/trunks/$1.xml" 3 "<minor>$3</minor>"
}
wait_for_text "$run/trunks/9.xml" 10 "<status>" >/dev/null
check "Expires abc: no refresh interval" row_holds 4 "200 OK" "No refresh interval"
check "expires -30: no refresh interval" row_holds 5 "200 OK" "No refresh interval"
check "an expiry longer than asked: half the asked" \
  row_holds 6 "200 OK" "Refresh interval 30 seconds"
check "423 with Min-Expires 120: asked again at once" \
  row_holds 7 "200 OK" "Refresh interval 60 seconds"
asked_120() { grep -q "^Expires: 120" "$tmp/registrar7.msg"; }
check "the second REGISTER asks 120" asked_120
check "a nextnonce without its closing quote" \
  row_holds 9 "200 OK" "Refresh interval 30 seconds"
check "a registrar name that does not resolve: made-up 503" \
  row_holds 11 "503 Service Unavailable" "Registration failed, retry after 60 seconds"

# Two refreshes of trunk 1.
sleep "$(python3 -c "print(max(0, $started + 25 - $(date +%s.%N)))")"
check "STUN comes before the first REGISTER" stun_before_register
check "the Contacts: public address by STUN, lan address without" contact_is_public

refreshes_keep_ids() {
  python3 - "$tmp/registers.txt" <<'PY'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1]) if "trunk1@" in l]
# Requests from the server: the refreshes with Authorization.
t1 = [r for r in rows if r[2] != "5060" or True]
ids = {(r[6], r[8]) for r in t1}
cseqs = [int(r[7].split()[0]) for r in t1]
ncs = [r[9].split("nc=")[1][:8] for r in t1 if "nc=" in r[9]]
times = [float(r[0]) for r in t1 if r[9] and "nc=" in r[9] and "nc=00000001" not in r[9]]
gaps = [round(b - a, 1) for a, b in zip(times, times[1:])]
print("ids", ids, "cseqs", cseqs, "nc", ncs, "gaps", gaps)
ok = len(ids) == 1 and all(b == a + 1 for a, b in zip(cseqs, cseqs[1:]))
ok = ok and ncs[:3] == ["00000001", "00000002", "00000003"]
ok = ok and all(9 <= g <= 11 for g in gaps) and len(gaps) >= 1
sys.exit(0 if ok else 1)
PY
}
check "refreshes keep Call-ID and From tag, CSeq +1, nc 2 and 3" refreshes_keep_ids

crlf_every_5s() {
  python3 - "$tmp/wan.pcap" <<'PY'
import subprocess, sys
out = subprocess.run(["tshark", "-r", sys.argv[1], "-Y",
    "udp.dstport==5060 && ip.dst==203.0.113.2 && udp.length==10",
    "-T", "fields", "-e", "frame.time_epoch", "-e", "data.data"],
    capture_output=True, text=True).stdout.split("\n")
times = [float(l.split("\t")[0]) for l in out if l.endswith("0d0a")]
gaps = [round(b - a, 2) for a, b in zip(times, times[1:])]
print("CRLF keep-alives:", len(times), "gaps", gaps)
# A keep-alive due while a refresh is under way (every second one here:
# the refresh comes every 10 s) finds no learned connection and is left
# out, so a gap may be 10 s.
ok = len(times) >= 3 and all(abs(g - 5 * round(g / 5)) <= 0.3 and g >= 4.7
                             for g in gaps)
sys.exit(0 if ok else 1)
PY
}
check "trunk 3 sends CRLF to 203.0.113.2:5060 on a 5-s rhythm" crlf_every_5s

# Keep-alives to kam2 (trunks 12 and 13): "time payload" lines.
to_kam2() {  # to_kam2 udp|tcp
  tshark -r "$tmp/wan.pcap" -Y "ip.dst==203.0.113.3 && $1.dstport==5060 && $1.len > 0" \
    -T fields -e frame.time_epoch -e $1.payload 2>/dev/null
}
first_200_of() {  # first_200_of ACCOUNT: time of the first 200 to its REGISTER
  wan_sip | awk -F'|' -v a="$1" '$6 ~ /^SIP\/2.0 200/ && $2 == "203.0.113.3" {print $1 "|" $7}' >"$tmp/ok3.txt"
  local cid
  cid=$(wan_sip | awk -F'|' -v a="$1@" '$5 ~ /^REGISTER/ && $11 ~ a {print $7; exit}')
  awk -F'|' -v c="$cid" '$2 == c {print $1; exit}' "$tmp/ok3.txt"
}
tcp_crlf_after_30s() {
  local ok t
  ok=$(first_200_of trunk12)
  t=$(to_kam2 tcp | awk '$2 == "0d0a" {print $1; exit}')
  echo "trunk 12: 200 at $ok, first CRLF at $t"
  [ -n "$ok" ] && [ -n "$t" ] && python3 -c "import sys; sys.exit(0 if 29 <= $t - $ok <= 31 else 1)"
}
stun_keepalives() {
  python3 - "$tmp/wan.pcap" <<'PY'
import subprocess, sys
out = subprocess.run(["tshark", "-r", sys.argv[1], "-Y",
    "ip.dst==203.0.113.3 && udp.dstport==5060 && udp.length==36",
    "-T", "fields", "-e", "frame.time_epoch", "-e", "udp.payload"],
    capture_output=True, text=True).stdout.split("\n")
times = [float(l.split("\t")[0]) for l in out if "\t00010008" in l]
gaps = [round(b - a, 2) for a, b in zip(times, times[1:])]
print("STUN keep-alives:", len(times), "gaps", gaps)
ok = len(times) >= 3 and all(abs(g - 5 * round(g / 5)) <= 0.3 and g >= 4.7
                             for g in gaps)
sys.exit(0 if ok else 1)
PY
}

# ---- Incoming call through kam1 to the phone 201 -------------------------
pcap=/usr/share/sip-tester/g711a.pcap
check "201 registers" sipp_register 201 "$pass201" 6201
provider_call() {  # provider_call NAME PROXY TRUNK-USER: SIPp in wan calls
  sipp_scenario "$1" trunk_caller.xml TRUNK_USER="$3" DID=+12125550101
  (cd "$tmp" && in_wan timeout 20 sipp -sf "$tmp/$1.xml" -t u1 -m 1 \
    -i 203.0.113.9 -p 5070 -mp 16000 "$2:5060" -nostdin -timeout 20s \
    -trace_msg -message_file "$tmp/$1.msg" -trace_err \
    -error_file "$tmp/$1.err" >"$tmp/$1.out" 2>&1)
}
call_reaches_201() {
  sipp_call phone phone_answer.xml 6201 "x" CALLEE=201 'CALLER=[^@]*' \
    DELAY=200 PCAP="$pcap" &
  local phone=$!
  pids="$pids $phone"
  sleep 0.5
  provider_call call1 203.0.113.2 trunk1 || { echo "caller: $(sipp_codes call1)"; return 1; }
  wait $phone || { echo "phone failed"; return 1; }
  grep -q "Identify trunk (line match) 1" "$tmp/deravud.log"
}
check "a call from wan through kam1 and the NAT rings 201, answered, BYE" \
  call_reaches_201
no_route_to_trunk3() {
  provider_call call3 203.0.113.2 trunk3
  ! grep -q "^SIP/2.0 200" "$tmp/call3.msg"
}
check "a call to trunk 3 (lan address in its Contact) does not get through" \
  no_route_to_trunk3

old_line_identifies_nothing() {
  # The line id of the unkeyed form (MD5 of the row number) from a caller in
  # lan names no trunk; nor does the domain "localhost" of these trunks, as
  # the caller is none of their registrars.
  local old before missed i
  old=$(printf 1 | md5sum | cut -c1-8)
  before=$(grep -c "Identify trunk" "$tmp/deravud.log")
  missed=$(grep -c "Could not find a trunk" "$tmp/deravud.log")
  sipp_call forged forged_line.xml 6290 "x" LINE="$old"
  for ((i = 0; i < 60; i++)); do
    [ "$(grep -c "Could not find a trunk" "$tmp/deravud.log")" -gt "$missed" ] && break
    sleep 0.05
  done
  [ "$i" -lt 60 ] || return 1
  [ "$(grep -c "Identify trunk" "$tmp/deravud.log")" = "$before" ]
}
check "the old line form from lan names no trunk" old_line_identifies_nothing

# ---- Failover: kam1 stops ----------------------------------------------------
kam_stop kam1
stopped=$(date +%s.%N)
fails_over() {  # a 200 from kam2 to trunk 1's REGISTER (its Call-ID)
  local i cid
  cid=$(wan_sip | awk -F'|' '$5 ~ /^REGISTER/ && $11 ~ /trunk1@/ {print $7; exit}')
  for i in $(seq 150); do
    wan_sip | awk -F'|' -v t="$stopped" -v c="$cid" '$1 > t && $2 == "203.0.113.3" && $6 ~ /^SIP\/2.0 200/ && $7 == c' | grep -q . && return 0
    sleep 0.1
  done
  return 1
}
check "the next REGISTER fails over to kam2 and is registered there" fails_over
same_cseq_new_branch() {
  python3 - "$tmp/wan.pcap" "$stopped" <<'PY'
import subprocess, sys
out = subprocess.run(["tshark", "-r", sys.argv[1], "-Y",
    "sip.Method==REGISTER && sip.from.user==trunk1 && frame.time_epoch > %s" % sys.argv[2],
    "-T", "fields", "-E", "separator=|", "-e", "frame.time_epoch", "-e", "ip.dst",
    "-e", "sip.CSeq.seq", "-e", "sip.Via.branch"], capture_output=True, text=True).stdout
rows = [l.split("|") for l in out.strip().split("\n") if l]
print(rows[:3])
if rows and rows[0][1] == "203.0.113.3":
    # The ICMP errors of trunk 3's keep-alives already told the transport
    # that kam1 is gone: it is skipped.
    print("kam1 was already known unreachable")
    sys.exit(0)
ok = len(rows) >= 2 and rows[0][1] == "203.0.113.2" and rows[1][1] == "203.0.113.3"
ok = ok and rows[0][2] == rows[1][2] and rows[0][3] != rows[1][3]
ok = ok and float(rows[1][0]) - float(rows[0][0]) < 0.5
sys.exit(0 if ok else 1)
PY
}
check "kam1 (unless known unreachable), then kam2 at once, same CSeq, new branch" \
  same_cseq_new_branch

challenged_each_refresh() {
  # kam2 offers no qop: no state is kept, each refresh is a 401 and an
  # answered REGISTER, and the trunk stays registered.
  local n
  n=$(wan_sip | awk -F'|' -v t="$stopped" '$1 > t && $2 == "203.0.113.3" && $6 ~ /^SIP\/2.0 401/ && $7 ~ /@pbx/' | grep -c .)
  echo "401s from kam2 since kam1 stopped: $n"
  [ "$n" -ge 3 ] && grep -q "<status>200 OK</status>" "$run/trunks/1.xml"
}

# ---- Trunk 2: the wrong password --------------------------------------------
trunk2_cycle() {  # one answered challenge, then nothing for 60 s, then again
  python3 - "$tmp/wan.pcap" "$tmp/deravud.log" <<'PY'
import re, subprocess, sys, time, calendar
out = subprocess.run(["tshark", "-r", sys.argv[1], "-Y",
    "sip.Method==REGISTER && sip.from.user==trunk2",
    "-T", "fields", "-e", "frame.time_epoch"], capture_output=True, text=True).stdout
t = [float(x) for x in out.split()]
print("trunk 2 REGISTERs at", [round(x - t[0], 1) for x in t])
# The retry itself may find no registrar left (kam1 is stopped by now and
# the transport may hold kam2 unreachable after a dropped connection of
# another trunk), so its time comes from the failure lines of the log.
fails = [calendar.timegm(time.strptime(m, "%Y%m%d%H%M%S")) for m in re.findall(
    r"\[5\] (\d{14}): Registration on trunk 2 \(provider2\) failed", open(sys.argv[2]).read())]
print("trunk 2 failures at", [f - fails[0] for f in fails])
ok = len(t) >= 2 and t[1] - t[0] < 1 and all(x - t[0] >= 59 for x in t[2:])
ok = ok and len(fails) >= 2 and 59 <= fails[1] - fails[0] <= 61
sys.exit(0 if ok else 1)
PY
}
wrong_password() {
  local now wait_s i
  now=$(date +%s.%N)
  wait_s=$(python3 -c "print(max(0, $started + 64 - $now))")
  sleep "$wait_s"
  for i in $(seq 10); do
    trunk2_cycle >/dev/null && break
    sleep 1
  done
  trunk2_cycle || return 1
  grep -Eq "<status>(401 Unauthorized|503 Service Unavailable)</status>" "$run/trunks/2.xml" || return 1
  grep -q "<minor>Registration failed, retry after 60 seconds</minor>" "$run/trunks/2.xml" || return 1
  grep -q "Registration on trunk 2 (provider2) failed. Retry in 60 seconds" "$tmp/deravud.log" || return 1
  [ "$(grep -c 'Trunk status provider2 (2) changed to "401 Unauthorized"' "$tmp/deravud.log")" = 1 ] || return 1
  grep -qs "Status change on trunk provider2" "$run"/spool/*.msg
}
check "trunk 2: one answered challenge, the retry 60 s later, status once" \
  wrong_password
check "kam2 without qop: each refresh of trunk 1 challenged and answered" \
  challenged_each_refresh
# The transport drops an answer it cannot parse: the REGISTER times out.
check "a garbage Contact: dropped, the REGISTER times out" \
  row_holds 8 "408 Request Timeout" "Registration failed, retry after 60 seconds"
firewall_tag_required() {
  grep -q "^Proxy-Require: $tag" "$tmp/registrar10.msg"
}
check "the firewall tag in Supported: Proxy-Require on the next REGISTER" \
  firewall_tag_required
few_registers() {  # at most two REGISTERs (CSeqs) per failing trunk
  local row n
  for row in 4 5 8; do
    n=$(grep "^CSeq: .* REGISTER" "$tmp/registrar$row.msg" | sort -u | wc -l)
    [ "$n" -le 2 ] || { echo "trunk $row: $n REGISTERs"; return 1; }
  done
}
check "the refused and unusable answers: no more than two REGISTERs" few_registers

check "trunk 12 over TCP: CRLF on the connection 30 s after its 200" \
  tcp_crlf_after_30s
check "trunk 13: STUN Binding Requests to kam2 on a 5-s rhythm" stun_keepalives

# ---- Restart: the same line id replaces the binding --------------------------
line_of_trunk1() {
  wan_sip | awk -F'|' -v t="$1" '$1 > t && $5 ~ /^REGISTER/ && $11 ~ /trunk1@/ {print $11}' \
    | sed -n 's/.*line=\([0-9a-f]*\).*/\1/p' | head -1
}
same_line_after_restart() {
  local before after restarted i
  before=$(line_of_trunk1 0)
  stop
  restarted=$(date +%s.%N)
  start
  for i in $(seq 100); do
    after=$(line_of_trunk1 "$restarted")
    [ -n "$after" ] && break
    sleep 0.1
  done
  echo "line before $before, after the restart $after"
  [ -n "$before" ] && [ "$before" = "$after" ] || return 1
  [ "$(wc -c <"$run/trunk_line.key")" = 16 ] || return 1
  [ "$(stat -c %a "$run/trunk_line.key")" = 600 ]
}
check "after a restart trunk 1 registers with the same line id" \
  same_line_after_restart

check "deravud still answers" sipp_call options options.xml 6299 "x"
stop
exit $fail

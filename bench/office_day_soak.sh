#!/usr/bin/env bash
# A day of a 50-person office, compressed: the real server with 50 phones,
# each in a network namespace of its own joined by a veth pair (SIPp phones
# that answer at once, two baresip phones that answer by themselves, three
# SIPp transfer targets that hang up after a while), a SIPp provider behind
# a trunk (dial plan "9*"), five extensions without phones whose mailboxes
# mail each message to an SMTP sink, a conference room (300) and an agent
# queue (400) answered by five of the phones. bench/office_day_load.py
# places the calls: an 8-hour day of 20 calls a person (1,000 calls) times
# 16, that is 2,000 calls an hour, for --minutes (default 30), mixed as
# extension to extension, outside, voicemail, blind transfer, conference
# and queue. At the end it prints the figures and checks: memory and file
# descriptors of the server after the first minute and after the load has
# settled (bounds below), every call with exactly one record, no call row
# left, every message mailed to the sink. Not a CI test.
# Usage: office_day_soak.sh DERAVUD BUILD_DIR [--minutes N]
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
shift 2
minutes=30
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
if [ -z "${IN_SOAK_NS:-}" ]; then
  for tool in sipp baresip python3 nsenter snmpget; do
    command -v $tool >/dev/null || { echo "$tool not installed"; exit 1; }
  done
  /usr/bin/python3 -c "import aiosmtpd" || exit 1
  IN_SOAK_NS=1 exec unshare -n -- bash "$0" "$deravud" "$build" --minutes "$minutes"
fi
ip link set lo up
tmp=$(mktemp -d)
scen=$src/tests/e2e/sipp
server_log_level=${SOAK_LOG_LEVEL:-3}
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/pbx.sh"
. "$src/tests/e2e/lib/veth.sh"
trap 'stop_all; veth_cleanup; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

# Phone n (1..50) is extension 200+n at 10.90.n.2, the server 10.90.n.1.
# 41-45 are the queue's agents, 46-48 transfer targets, 49-50 baresip.
# The provider is "phone" 99; 251-255 have no phone (their mailboxes).
phones=50
ns_pids=()
for n in $(seq $phones) 99; do
  veth_phone "ph$n" "10.90.$n.1" "10.90.$n.2" "$(printf '02:00:00:00:%02x:01' "$n")"
  in_phone "$phone_pid" ip route add default via "10.90.$n.1"
  ns_pids[n]=$phone_pid
done

first_start
d=$run/domains/$domain_row.xml
sink=$tmp/sink
mkdir -p "$sink"
(exec /usr/bin/python3 "$src/tests/e2e/mail/smtp_sink.py" --out "$sink") >>"$tmp/sink.log" 2>&1 &
pids="$pids $!"
for _ in $(seq 600); do [ -f "$sink/port" ] && break; sleep 0.1; done
[ -f "$sink/port" ] || fail "the sink does not listen"
port=$(cat "$sink/port")
set_column domains "$domain_row" country_code 1
set_column domains "$domain_row" area_code 212
set_column domains "$domain_row" camp_enabled false
set_column domains "$domain_row" default_dialplan 1
set_column domains "$domain_row" cdr_adr file
set_column domains "$domain_row" email_from "pbx@example.test"
set_column domains "$domain_row" email_smtp "127.0.0.1:$port"
for s in "email_smtp:127.0.0.1:$port" "email_from:pbx@example.test" \
  email_cpu_report:false smtp_starttls:false 'cdr_format:$i,$w,$e,$c,$d'; do
  column=${s%%:*} value=${s#*:}
  sed -i -e "s|<$column>[^<]*</$column>|<$column>$value</$column>|" \
    -e "s|<$column/>|<$column>$value</$column>|" "$run/pbx.xml"
done
: >"$tmp/passwords"
for n in $(seq 55); do
  ext=$((200 + n)) pass=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
  extra="<mb_enable>false</mb_enable>"
  if [ $n -gt $phones ]; then
    extra="<email_address>vm$ext@example.test</email_address><email_vmail>attach</email_vmail><vmail_option>delete</vmail_option>"
  fi
  add_row extensions $n "<password>$pass</password>$extra"
  account $n extensions $n $ext
  echo "$ext $pass" >>"$tmp/passwords"
done
add_row conferences 1 "<name>Office</name><type>open</type><intro>none</intro>"
account 56 conferences 1 300
add_row acds 1 "<agents>241 242 243 244 245</agents><delay>1</delay><recover_time>1</recover_time>"
account 57 acds 1 400
add_row trunks 1 "<name>Provider</name><domain>$domain_row</domain><outbound_proxy>10.90.99.2:5060</outbound_proxy><reg_registrar>sip.provider.example</reg_registrar><glob>plus</glob><failover>never</failover>"
add_row dial_plan 1 "<name>office</name><domain>$domain_row</domain>"
add_row dial_plan_entry 1 "<id>1</id><preference>10</preference><trunk>1</trunk><pattern>9*</pattern><replacement></replacement>"
check "start" start
[ "$fail" = 0 ] || exit 1

pass() { awk -v n="$1" '$1 == n { print $2 }' "$tmp/passwords"; }
# Registration of SIPp phone n from its namespace, then its answering loop.
sipp_phone() {
  local n=$1 ext=$((200 + $1)) addr=10.90.$1.2 uas=$here/extension_call_uas.xml
  sipp_scenario "reg$n" reg_once.xml USER=$ext PASS="$(pass $ext)"
  printf 'SEQUENTIAL\n%s\n' "$ext;$(pass $ext);3600;$ext;<sip:$ext@$addr:5060>;1;2" >"$tmp/reg$n.csv"
  (cd "$tmp" && in_phone "${ns_pids[n]}" timeout 20 sipp -sf "reg$n.xml" -inf "reg$n.csv" \
    -t u1 -m 1 -i "$addr" -p 5060 "10.90.$n.1:5060" -nostdin -timeout 20s \
    -trace_msg -message_file "reg$n.msg" >/dev/null 2>&1)
  [ "$(sipp_codes "reg$n")" = "401 200 " ] || return 1
  [ "$n" -ge 46 ] && uas=$tmp/target.xml
  (cd "$tmp" && exec nsenter -t "${ns_pids[n]}" -n sipp -sf "$uas" -i "$addr" -p 5060 \
    -mp 7000 -nostdin -trace_err -error_file "phone$n.err" >/dev/null 2>&1) &
  pids="$pids $!"
}
sed -e "s|@TALK@|6000|g" "$here/transfer_target_uas.xml" >"$tmp/target.xml"
for n in $(seq 48); do check "phone $((200 + n)) registers" sipp_phone "$n"; done
# The baresip phones answer every call by themselves and play a tone.
python3 - "$tmp/tone.wav" <<'EOF'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1)
w.setsampwidth(2)
w.setframerate(8000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                       for i in range(8000 * 30)))
EOF
for n in 49 50; do
  mkdir -p "$tmp/bs$n"
  cat >"$tmp/bs$n/config" <<EOF
sip_listen 10.90.$n.2:5060
net_interface ph$n-p
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module_app account.so
module_app menu.so
audio_source aufile,$tmp/tone.wav
audio_player aufile,/dev/null
EOF
  echo "<sip:$((200 + n))@10.90.$n.1>;auth_pass=$(pass $((200 + n)));regint=3600;answermode=auto;audio_codecs=PCMA" \
    >"$tmp/bs$n/accounts"
  (exec nsenter -t "${ns_pids[n]}" -n baresip -f "$tmp/bs$n" </dev/null >"$tmp/bs$n.log" 2>&1) &
  pids="$pids $!"
  check "baresip $((200 + n)) registers" wait_for_text "$tmp/bs$n.log" 60 "200 Ok"
done
(cd "$tmp" && exec nsenter -t "${ns_pids[99]}" -n sipp -sf "$here/extension_call_uas.xml" \
  -i 10.90.99.2 -p 5060 -mp 7000 -nostdin -trace_err -error_file provider.err >/dev/null 2>&1) &
pids="$pids $!"
check "the provider listens" in_phone "${ns_pids[99]}" bash -c 'for i in $(seq 600); do ss -H -uln | grep -q ":5060 " && exit 0; sleep 0.1; done; exit 1'
[ "$fail" = 0 ] || { echo "set-up failed"; exit 1; }

# The voicemail callers' audio: 8 s of a tone as A-law RTP.
/usr/bin/python3 "$src/tests/e2e/rtp/tone.py" "$tmp/tone.alaw" alaw 8 || exit 1
/usr/bin/python3 "$src/tests/e2e/rtp/payload_pcap.py" "$tmp/tone.pcap" 8 160 160 "$tmp/tone.alaw" || exit 1
# The callers' scenarios (each call's Call-ID begins with soak-N-).
for s in "$here/extension_call_uac.xml" "$scen/mailbox_call.xml" "$scen/call_transfer.xml"; do
  cp "$s" "$tmp/soak_$(basename "$s")"
done
for i in $(seq $phones) 99; do echo "$i ${ns_pids[i]}"; done >"$tmp/namespaces"
/usr/bin/python3 "$here/office_day_load.py" --tmp "$tmp" --run "$run" --sink "$sink" \
  --server "$server" --minutes "$minutes"
result=$?
stop
exit $result

# Outside calls' set-up for the end-to-end scripts, sourced after pbx.sh
# (with $tmp, $scen and $run set): the rows of the domain "localhost"
# (country 1, area 212), extensions 201 to 204 (passwords secret201 ..., 202's
# PIN 4321), the calling card 800, trunks A (127.0.0.2:5062) and B
# (127.0.0.3:5063) neither of which registers, and the dial plan "office"
# (9... over A, 8... over B); SIPp gateways on those addresses; and readers
# of what a trace received.

outside_setup() {  # while the server is down, after first_start
  set_column domains "$domain_row" country_code 1
  set_column domains "$domain_row" area_code 212
  set_column domains "$domain_row" camp_enabled false
  set_column domains "$domain_row" default_dialplan 1
  local i
  for i in 1 2 3 4; do
    local pin=""
    [ $i = 2 ] && pin="<mb_pin>4321</mb_pin>"
    add_row extensions $i "<password>secret20$i</password><mb_enable>false</mb_enable>$pin"
    account $i extensions $i 20$i
  done
  add_row callingcards 1 "<domain>$domain_row</domain>"
  account 5 callingcards 1 800
  add_row trunks 1 "<name>A</name><domain>$domain_row</domain><outbound_proxy>127.0.0.2:5062</outbound_proxy><reg_registrar>sip.a.example</reg_registrar><glob>nanpa</glob><failover>never</failover>"
  add_row trunks 2 "<name>B</name><domain>$domain_row</domain><outbound_proxy>127.0.0.3:5063</outbound_proxy><reg_registrar>sip.b.example</reg_registrar><glob>nanpa</glob><failover>never</failover>"
  add_row dial_plan 1 "<name>office</name><domain>$domain_row</domain>"
  add_row dial_plan_entry 1 "<id>1</id><preference>10</preference><trunk>1</trunk><pattern>9*</pattern><replacement></replacement>"
  add_row dial_plan_entry 2 "<id>1</id><preference>20</preference><trunk>2</trunk><pattern>8*</pattern><replacement></replacement>"
}

# A gateway: gateway NAME ADDRESS:PORT SCENARIO [KEY=VALUE...] [SIPp
# options]; runs in the background (pid in $gw), its trace in
# $tmp/NAME.msg. (The server holds port 5060 on every address: the
# gateways listen on ports of their own.)
gateway() {
  local name=$1 address=${2%:*} port=${2#*:} scenario=$3 words=()
  shift 3
  while [ $# -gt 0 ] && [[ $1 =~ ^[A-Z_]+= ]]; do words+=("$1"); shift; done
  sipp_scenario "$name" "$scenario" "${words[@]}"
  (cd "$tmp" && exec timeout 40 sipp -sf "$tmp/$name.xml" -t u1 -i "$address" \
    -p "$port" -mi "$address" -mp 7000 -nostdin -timeout 40s -trace_msg \
    -message_file "$tmp/$name.msg" -trace_err -error_file "$tmp/$name.err" \
    "$@" >"$tmp/$name.out" 2>&1) &
  gw=$!
  pids="$pids $gw"
  wait_udp_port "$port" >/dev/null
}
# The first line of the first request of that method a trace received.
first_request_line() {
  python3 - "$tmp/$1.msg" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read().replace("\r", "")
for block in re.split(r"\n(?=(?:UDP|TCP) message (?:received|sent))", text):
    if not re.match(r"(UDP|TCP) message received", block):
        continue
    lines = [l for l in block.split("\n")[1:] if l.strip()]
    if lines and lines[0].startswith(sys.argv[2] + " "):
        print(lines[0].strip())
        sys.exit(0)
sys.exit(1)
PY
}

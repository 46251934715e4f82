# Set-up of several exchanges behind the Kamailio front (kamailio.cfg in
# this folder), shared by tests/e2e/exchanges_behind_front.sh and
# bench/front_exchanges.sh. Source it after lib/pbx.sh and lib/mariadb.sh,
# inside a network namespace of the script's own, with deravud, src, tmp
# and scen set.
#
# The flat test network: a bridge br0 here with the front 198.51.100.1
# (also the database's address) and the phones 198.51.100.101 to .110
# (phone i: SIP port 5000+i, media 7000+i); exchange n in a namespace of
# its own (held by a sleeping process in holders) at 198.51.100.(10+n),
# its folder $tmp/exN, its log $tmp/exN.log.

front_addr=198.51.100.1
holders=""
declare -A ex_holder ex_pid

# exchange_namespace N: a namespace joined to br0 by a veth pair.
exchange_namespace() {
  local n=$1 h i
  unshare -n sleep 100000 &
  h=$!
  disown "$h"  # its end at the cleanup is no job report
  holders="$holders $h"
  for i in $(seq 200); do
    [ "$(readlink /proc/$h/ns/net)" != "$(readlink /proc/$$/ns/net)" ] && break
    sleep 0.05
  done
  ip link add "ex$n-h" type veth peer name "ex$n-p"
  ip link set "ex$n-p" netns "$h"
  ip link set "ex$n-h" master br0 up
  nsenter -t "$h" -n sh -c "ip link set lo up && ip addr add 198.51.100.$((10 + n))/24 dev ex$n-p && ip link set ex$n-p up"
  ex_holder[$n]=$h
}

# front_network [EXCHANGES]: the bridge, the phones' addresses and the
# exchanges' namespaces (default 2).
front_network() {
  local n a
  ip link add br0 type bridge
  ip addr add "$front_addr/24" dev br0
  for a in $(seq 101 110); do ip addr add "198.51.100.$a/24" dev br0; done
  ip link set br0 up
  for n in $(seq "${1:-2}"); do exchange_namespace "$n"; done
}

# forward_database PORT: 198.51.100.1:3306 reaches MariaDB on 127.0.0.1:PORT.
forward_database() {
  sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.br0.route_localnet=1 || return 1
  nft -f - <<NFT
table ip front_db {
  chain prerouting {
    type nat hook prerouting priority dstnat;
    ip daddr $front_addr tcp dport 3306 dnat to 127.0.0.1:$1
  }
}
NFT
}

# records_database: the database "records" with the shared table cdr and
# the exchanges' login (db_user, db_pass), which may insert into cdr and
# keep its delivery table.
records_database() {
  db_user=exchange
  db_pass=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  local out
  out=$(mariadb_sql "CREATE DATABASE records;
CREATE TABLE records.cdr (n INT AUTO_INCREMENT PRIMARY KEY,
  call_id VARBINARY(255), call_type VARBINARY(64), domain VARBINARY(255),
  calling VARBINARY(255), called VARBINARY(255), orig_trunk VARBINARY(255),
  dest_trunk VARBINARY(255), start_date_time VARBINARY(32),
  duration VARBINARY(32)) ENGINE=InnoDB;
CREATE USER '$db_user'@'198.51.100.%' IDENTIFIED VIA mysql_native_password
  USING PASSWORD('$db_pass');
GRANT INSERT ON records.cdr TO '$db_user'@'198.51.100.%';
GRANT CREATE, INSERT, SELECT, DELETE ON records.deravud_delivered
  TO '$db_user'@'198.51.100.%';")
  [ -z "$out" ] || { echo "$out"; return 1; }
}

# front_start LIST DB-FOLDER [TIMER-MS]: Kamailio on the front address with
# that dispatcher list and owner table; returns once it listens. Its shared
# memory (256 MB) holds every transaction: the default 64 MB runs out at a
# few hundred new REGISTERs a second, each kept for the retransmissions.
front_start() {
  kamailio -f "$src/tests/e2e/front/kamailio.cfg" -DD -E -w "$tmp" -m 256 \
    -A "FRONT_ADDR=$front_addr" -A "FRONT_LIST=\"$1\"" \
    -A "FRONT_DB=\"text://$2\"" -A "EXCHANGE_TIMER=${3:-3000}" \
    >>"$tmp/kamailio.log" 2>&1 &
  front_pid=$!
  pids="$pids $front_pid"
  local i
  for i in $(seq 600); do
    ss -H -uln | grep -q "$front_addr:5060 " && return 0
    kill -0 "$front_pid" 2>/dev/null || break
    sleep 0.1
  done
  tail -20 "$tmp/kamailio.log"
  return 1
}

# set_setting FOLDER NAME VALUE: an element of FOLDER/pbx.xml (server down).
set_setting() {
  python3 - "$1/pbx.xml" "$2" "$3" <<'PY'
import re, sys
path, name, value = sys.argv[1:]
value = value.replace("&", "&amp;").replace("<", "&lt;")
text = open(path, encoding="utf-8").read()
element = "<%s>%s</%s>" % (name, value, name)
pattern = re.compile(r"<%s>[^<]*</%s>|<%s/>" % (name, name, name))
if pattern.search(text):
    text = pattern.sub(lambda m: element, text, count=1)
else:
    i = text.rindex("</")
    text = text[:i] + element + text[i:]
open(path, "w", encoding="utf-8").write(text)
PY
}

# exchange_folder N DOMAIN FIRST [COUNT]: $tmp/exN from the first-start
# folder $run: the domain renamed, COUNT (4) extensions from FIRST on with
# passwords of their own (in $tmp/exN/passwords.txt), records to the shared
# table.
exchange_folder() {
  local n=$1 domain=$2 first=$3 dir=$tmp/ex$1 i secret
  rm -rf "$dir"
  cp -a "$run" "$dir"
  rm -f "$dir/extensions.txt"
  sed -i "s|<name>localhost</name>|<name>$domain</name>|" "$dir/domains/1.xml" \
    "$dir/domain_alias/1.xml"
  : >"$dir/passwords.txt"
  for i in $(seq "${4:-4}"); do
    secret=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    run=$dir add_row extensions $i "<password>$secret</password><mb_enable>false</mb_enable>"
    run=$dir add_row users $i "<alias>$i</alias><domain>1</domain><id>$i</id><type>extensions</type>"
    run=$dir add_row user_alias $i "<display>$((first + i - 1))</display><domain>1</domain><name>$((first + i - 1))</name><user>$i</user>"
    echo "$((first + i - 1)) $secret" >>"$dir/passwords.txt"
  done
  run=$dir set_column domains 1 camp_enabled false
  run=$dir set_column domains 1 cdr_adr "sql:$front_addr:3306"
  set_setting "$dir" mysql_user_name "$db_user"
  set_setting "$dir" mysql_password "$db_pass"
  set_setting "$dir" mysql_db_name records
  set_setting "$dir" mysql_table_name cdr
  set_setting "$dir" cdr_format '$i$v$m$F$T$x$y$w$d'
  # Every request comes from the front: a flood limit per source address
  # would count all callers as one.
  set_setting "$dir" max_udp_invite 0
}

# exchange_trunk N ROW NAME PEER-ADDRESS PEER-DOMAIN: a trunk of domain 1
# straight to the other exchange (its address is the trunk's outbound proxy,
# so its calls are known by that address).
exchange_trunk() {
  run=$tmp/ex$1 add_row trunks "$2" "<name>$3</name><domain>1</domain><outbound_proxy>$4:5060</outbound_proxy><reg_registrar>$5</reg_registrar><failover>never</failover>"
}

# exchange_folders [COUNT]: a first start for the template, then exchange 1
# with a.test (201 to 204, or COUNT extensions; 9... goes out on its trunk
# to-b) and exchange 2 with b.test (301 on; trunk from-a).
exchange_folders() {
  first_start >/dev/null
  exchange_folder 1 a.test 201 "${1:-4}"
  exchange_folder 2 b.test 301 "${1:-4}"
  exchange_trunk 1 1 to-b 198.51.100.12 b.test
  exchange_trunk 2 1 from-a 198.51.100.11 a.test
  run=$tmp/ex1 set_column domains 1 default_dialplan 1
  run=$tmp/ex1 add_row dial_plan 1 "<name>out</name><domain>1</domain>"
  run=$tmp/ex1 add_row dial_plan_entry 1 "<id>1</id><preference>10</preference><trunk>1</trunk><pattern>9*</pattern><replacement></replacement>"
}

ex_password() { awk -v n="$2" '$1 == n { print $2 }' "$tmp/ex$1/passwords.txt"; }

# exchange_start N [LOG-LEVEL]: the server of $tmp/exN in its namespace,
# until it listens on 5060 there.
exchange_start() {
  local n=$1 h=${ex_holder[$1]} i
  nsenter -t "$h" -n "$deravud" --no-daemon --dir "$tmp/ex$n" --http-port 0 \
    --https-port 0 --log "${2:-$server_log_level}" >>"$tmp/ex$n.log" 2>&1 &
  ex_pid[$n]=$!
  for i in $(seq 600); do
    nsenter -t "$h" -n ss -H -uln | grep -q ":5060 " && return 0
    kill -0 "${ex_pid[$n]}" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# exchange_stop N: SIGTERM and the wait for its exit (60 s, then SIGKILL).
exchange_stop() {
  local p=${ex_pid[$1]:-} i
  [ -n "$p" ] || return 0
  signal_own TERM "$p"
  for i in $(seq 600); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && signal_own KILL "$p"
  wait "$p" 2>/dev/null
  ex_pid[$1]=""
}

# phone_run NAME I FIELDS LIMIT [options]: SIPp with $tmp/NAME.xml from
# phone I to the front, one call, traced to $tmp/NAME.msg.
phone_run() {
  local name=$1 i=$2 fields=$3 limit=$4 inf=()
  shift 4
  if [ -n "$fields" ]; then
    printf 'SEQUENTIAL\n%s\n' "$fields" >"$tmp/$name.csv"
    inf=(-inf "$tmp/$name.csv")
  fi
  (cd "$tmp" && timeout "$limit" sipp -sf "$tmp/$name.xml" "${inf[@]}" -t u1 \
    -m 1 -i "198.51.100.$((100 + i))" -p $((5000 + i)) "$front_addr:5060" \
    -nostdin -timeout "${limit}s" -trace_msg -message_file "$tmp/$name.msg" \
    -trace_err -error_file "$tmp/$name.err" "$@" >"$tmp/$name.out" 2>&1)
}

# The final and challenge codes a trace received, each followed by a blank.
codes() { sipp_codes "$1" | sed 's/\b1[0-9][0-9] //g'; }

# phone_register I USER PASS DOMAIN [CONTACT-PHONE]: REGISTER through the
# front from phone I, with the Contact of phone I (or CONTACT-PHONE); true
# on a 200 at the end.
phone_register() {
  local i=$1 c=${5:-$1}
  sipp_scenario "reg$i" ../front/register.xml USER="$2" PASS="$3" DOMAIN="$4"
  rm -f "$tmp/reg$i.msg"
  phone_run "reg$i" "$i" "$2;<sip:$2@198.51.100.$((100 + c)):$((5000 + c))>" 20 \
    -auth_uri "$4"
  [[ "$(codes "reg$i")" == *"200 " ]]
}

# phone_call NAME I DOMAIN CALLER PASS CALLEE TALK-MS [play]: one call
# through the front from phone I, with the audio file when "play".
phone_call() {
  local play=""
  [ "${8:-}" = play ] && play="<nop><action><exec play_pcap_audio=\"$pcap\"/></action></nop>"
  sipp_scenario "$1" ../front/call.xml DOMAIN="$3" USER="$4" PASS="$5" \
    TALK="$7" PLAY="$play"
  phone_run "$1" "$2" "$4;$6" 30 -mp $((7000 + $2)) -auth_uri "$6@$3"
}

# timed COMMAND...: runs it, prints the seconds it took; its status.
timed() {
  local begin rc
  begin=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  rc=$?
  python3 -c "print('%.2f' % ($(date +%s.%N) - $begin))"
  return $rc
}

# load_phone I USER PASS DOMAIN: USER registers from phone I, whose SIPp
# then answers every call (bench/extension_call_uas.xml) until the end.
load_phone() {
  phone_register "$1" "$2" "$3" "$4" || { echo "codes: $(codes "reg$1")"; return 1; }
  (cd "$tmp" && exec sipp -sf "$src/bench/extension_call_uas.xml" \
    -i "198.51.100.$((100 + $1))" -p $((5000 + $1)) -mp $((7000 + $1)) -nostdin \
    -trace_err -error_file "uas$1.err" >/dev/null 2>&1) &
  pids="$pids $!"
  wait_udp_port $((5000 + $1))
}

# load_calls NAME I DOMAIN CALLER PASS CALLEE [COUNT [RATE [TALK-MS]]]:
# COUNT calls (default 150) at RATE a second (20), each held TALK-MS
# (1000), from phone I through the front; SIPp's statistics in NAME.out.
load_calls() {
  local name=$1 i=$2 count=${7:-150} rate=${8:-20}
  sipp_scenario "$name" ../front/call.xml DOMAIN="$3" USER="$4" PASS="$5" \
    TALK="${9:-1000}" PLAY=""
  printf 'SEQUENTIAL\n%s;%s\n' "$4" "$6" >"$tmp/$name.csv"
  (cd "$tmp" && timeout 300 sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -i "198.51.100.$((100 + i))" -p $((5000 + i)) -mp $((7000 + i)) \
    "$front_addr:5060" -r "$rate" -m "$count" -nostdin -timeout 290s -auth_uri "$6@$3" \
    -trace_err -error_file "$tmp/$name.err" -trace_stat -stf "$tmp/$name.csv.stat" \
    -trace_rtt -rtt_freq 1 >"$tmp/$name.out" 2>&1)
}

# ---- Records ----------------------------------------------------------------
shared_sql() { mariadb_sql "$1" records; }
rows_of() { shared_sql "SELECT COUNT(*) FROM cdr WHERE domain='$1';"; }
rows_total() { shared_sql "SELECT COUNT(*) FROM cdr;"; }
# Rows of exchange N's own cdr table.
server_rows() { ls "$tmp/ex$1/cdr" 2>/dev/null | grep -c '\.xml$'; }

# row_appears DOMAIN N: within 60 s the domain has N rows, and no more.
row_appears() {
  local i
  for i in $(seq 300); do
    [ "$(rows_of "$1")" -ge "$2" ] 2>/dev/null && break
    sleep 0.2
  done
  [ "$(rows_of "$1")" = "$2" ] || { echo "$1: $(rows_of "$1") rows, want $2"; return 1; }
}

wait_rows_total() {
  local i
  for i in $(seq 300); do
    [ "$(rows_total)" -ge "$1" ] 2>/dev/null && return 0
    sleep 0.2
  done
  echo "rows: $(rows_total), want $1"
  return 1
}

# rows_match: once the exchanges' own tables are all in the shared one,
# each domain holds as many rows as its exchange's table, each Call-ID once.
rows_match() {
  local want i counts a b
  for i in $(seq 300); do
    want=$(($(server_rows 1) + $(server_rows 2)))
    [ "$(rows_total)" -ge "$want" ] 2>/dev/null && break
    sleep 0.2
  done
  a=$(server_rows 1) b=$(server_rows 2)
  counts=$(shared_sql "SELECT COUNT(*), COUNT(DISTINCT call_id) FROM cdr;")
  echo "shared rows, distinct Call-IDs: $counts; a.test $(rows_of a.test) of $a, b.test $(rows_of b.test) of $b"
  [ "$(rows_of a.test)" = "$a" ] && [ "$(rows_of b.test)" = "$b" ] &&
    [ "$counts" = "$((a + b))	$((a + b))" ] && return 0
  # For the traces: the rows on each side.
  shared_sql "SELECT * FROM cdr ORDER BY n;" >"$tmp/shared_rows.log"
  for i in 1 2; do
    for f in "$tmp/ex$i"/cdr/*.xml; do tail -n 1 "$f"; echo; done >"$tmp/ex${i}_cdr.log"
  done
  return 1
}

# first_call_id NAME: the Call-ID of the first message a trace sent.
first_call_id() { grep -m1 -i "^Call-ID:" "$tmp/$1.msg" | sed 's/^[^:]*: *//' | tr -d '\r'; }

# ---- Audio --------------------------------------------------------------------
capture_start() {
  : >"$tmp/shark$1.err"
  tshark -q -i br0 -w "$tmp/$1.pcap" -f "udp and not port 5060 and not port 3306" \
    >/dev/null 2>"$tmp/shark$1.err" &
  shark_pid=$!
  pids="$pids $shark_pid"
  wait_for_text "$tmp/shark$1.err" 30 "Capturing on"
  shark_tag=$1
}
capture_stop() {
  signal_own INT "$shark_pid"
  wait "$shark_pid" 2>/dev/null
}

# relayed_only TAG EXCHANGE PORT...: RTP reached each phone media port
# (at least 1 s of it) from the exchange, and none from anywhere else.
relayed_only() {
  local tag=$1 ex=$2 port srcs
  shift 2
  for port in "$@"; do
    srcs=$(tshark -r "$tmp/$tag.pcap" -d "udp.port==$port,rtp" \
      -Y "udp.dstport == $port && rtp.p_type == 8" -T fields -e ip.src 2>/dev/null)
    echo "RTP to $port: $(grep -cx "$ex" <<<"$srcs") from $ex, $(grep -vcx "$ex" <<<"$srcs") from others"
    [ "$(grep -cx "$ex" <<<"$srcs")" -ge 50 ] && [ "$(grep -vcx "$ex" <<<"$srcs")" = 0 ] ||
      return 1
  done
}

# Helpers of the end-to-end scripts whose SIPp phones register and call.
# Source it after lib/server.sh, with tmp (a scratch folder), scen (the
# folder of the scenarios) and run (the server's working folder) set.

# Sets COLUMN of row ROW of TABLE in the table file: set_column TABLE ROW
# COLUMN VALUE (the server reads it at its next start). VALUE is plain text
# without "<", "&" or "|".
set_column() {
  local file=$run/$1/$2.xml column=$3 value=$4
  [ -f "$file" ] || fail "no row $2 in $1"
  if grep -q "<$column>" "$file"; then
    sed -i "s|<$column>[^<]*</$column>|<$column>$value</$column>|" "$file"
  elif grep -q "<$column/>" "$file"; then
    sed -i "s|<$column/>|<$column>$value</$column>|" "$file"
  else
    sed -i "s|</row>|<$column>$value</$column></row>|" "$file"
  fi
}

# The password of an extension made by scripts/first-extensions.sh.
extension_password() { awk -v n="$1" '$1 == n { print $2 }' "$run/extensions.txt"; }

# Writes $tmp/NAME.xml from a scenario with @KEY@ words replaced:
# sipp_scenario NAME SCENARIO KEY=VALUE...
sipp_scenario() {
  local name=$1 scenario=$2 args=() pair
  shift 2
  for pair in "$@"; do args+=(-e "s|@${pair%%=*}@|${pair#*=}|g"); done
  sed -e "" "${args[@]}" "$scen/$scenario" >"$tmp/$name.xml"
}

# Runs SIPp once (-m 1) from 127.0.0.1:PORT against the server on 5060 with
# the scenario $tmp/NAME.xml, the fields as its injection file and the
# messages traced to $tmp/NAME.msg: sipp_once NAME PORT FIELDS LIMIT
# [options]. LIMIT bounds the whole run in seconds.
sipp_once() {
  local name=$1 port=$2 fields=$3 limit=$4
  shift 4
  printf 'SEQUENTIAL\n%s\n' "$fields" >"$tmp/$name.csv"
  (cd "$tmp" && timeout "$limit" sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -t u1 -m 1 -i 127.0.0.1 -p "$port" 127.0.0.1:5060 -nostdin \
    -timeout "${limit}s" -trace_msg -message_file "$tmp/$name.msg" \
    -trace_err -error_file "$tmp/$name.err" "$@" >"$tmp/$name.out" 2>&1)
}

# Registers USER with PASS from 127.0.0.1:PORT (Contact on that port, Via
# without rport, an hour): sipp_register USER PASS PORT.
sipp_register() {
  sipp_scenario "reg$3" reg_once.xml USER="$1" PASS="$2"
  sipp_once "reg$3" "$3" "$1;$2;3600;$1;<sip:$1@127.0.0.1:$3>;1;2" 10 &&
    [ "$(sipp_codes "reg$3")" = "401 200 " ]
}

# The status codes SIPp received, in order, each followed by a blank.
sipp_codes() { grep -E "^SIP/2.0 [0-9]+" "$tmp/$1.msg" | awk '{print $2}' | tr '\n' ' '; }

# Waits until something listens on UDP port $1: up to 60 s, as a server
# on a loaded machine may take that long to start.
wait_udp_port() {
  local i
  for i in $(seq 600); do
    ss -H -uln | grep -q ":$1 " && return 0
    sleep 0.1
  done
  return 1
}

# final_within_a_second NAME CODE: the final CODE that SIPp run NAME received
# came less than a second after the last INVITE it sent (prints the delay).
final_within_a_second() {
  local d
  d=$(python3 - "$tmp/$1.msg" "$2" <<'PY'
import re, sys
sent = got = None
for block in re.split(r"\n(?=-{20,})", open(sys.argv[1], errors="replace").read()):
    m = re.search(r"(\d+):(\d+):(\d+\.\d+)", block)
    if not m:
        continue
    t = int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3])
    if "message sent" in block and "\nINVITE " in block:
        sent = t
    elif "message received" in block and "\nSIP/2.0 " + sys.argv[2] in block:
        got = t
print(f"{got - sent:.3f}" if sent is not None and got is not None else "none")
PY
)
  echo "$2 after $d s"
  [ "$d" != none ] && python3 -c "import sys; sys.exit(not float('$d') < 1.0)"
}

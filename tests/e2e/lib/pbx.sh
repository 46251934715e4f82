# Shared set-up of the end-to-end scripts that run deravud as the README
# starts it with SIPp as the phones. Source it after setting deravud (the
# program, an absolute path), scen (the SIPp scenario folder) and tmp (a
# scratch folder, removed by the trap set here); run="$tmp/run" is the
# server's folder and its log goes to "$tmp/deravud.log".
#
# Gives: check, start, stop, first_start (sets domain, the file of the
# "localhost" domain row, and domain_row, its number), add_row, account,
# sipp_run, codes, expect_codes, udp_sockets and sockets_back.

run=$tmp/run
pids=""
fail=0
server=""
server_log_level=${server_log_level:-5}
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$tmp"' EXIT

check() {  # check NAME COMMAND...: runs it, prints ok or FAIL with its output
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    tail -30 "$tmp/out"
    fail=1
  fi
}

wait_port() {
  for i in $(seq 100); do ss -H -uln | grep -q "0.0.0.0:5060 " && return 0; sleep 0.1; done
  return 1
}

start() {  # the server in the foreground, in the background, until it listens
  "$deravud" --no-daemon --dir "$run" --http-port 0 --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_port
}

stop() {
  kill "$server" 2>/dev/null
  for i in $(seq 50); do kill -0 "$server" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$server" 2>/dev/null
}

# A first start on a fresh folder writes the default domain "localhost".
first_start() {
  mkdir -p "$run"
  check "first start" start
  stop
  domain=$(grep -l "<name>localhost</name>" "$run"/domains/*.xml | head -1)
  domain_row=$(basename "$domain" .xml)
}

add_row() {  # add_row TABLE ROW CONTENT: a row file while the server is down
  mkdir -p "$run/$1"
  printf '<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>' "$3" \
    >"$run/$1/$2.xml"
  echo $(($2 + 1)) >"$run/$1/index.txt"
}

account() {  # account ROW TYPE ID NAME: a users row and its alias
  add_row users "$1" "<alias>$1</alias><domain>$domain_row</domain><id>$3</id><type>$2</type>"
  add_row user_alias "$1" "<display>$4</display><domain>$domain_row</domain><name>$4</name><user>$1</user>"
}

# sipp_run NAME SCENARIO PORT FIELDS [@WORD@=VALUE ...] [SIPp options]: one
# call of the scenario from 127.0.0.1:PORT (media PORT+1000) with the
# injection line FIELDS, every @WORD@ replaced; the trace in $tmp/NAME.msg.
sipp_run() {
  local name=$1 scenario=$2 port=$3 fields=$4
  shift 4
  local subst=()
  while [ $# -gt 0 ] && [[ $1 == @*@=* ]]; do
    subst+=(-e "s|${1%%=*}|${1#*=}|g")
    shift
  done
  printf 'SEQUENTIAL\n%s\n' "$fields" >"$tmp/$name.csv"
  sed "${subst[@]}" -e '' "$scen/$scenario" >"$tmp/$name.xml"
  (cd "$tmp" && timeout 25 sipp -sf "$tmp/$name.xml" -inf "$tmp/$name.csv" \
    -t u1 -m 1 -i 127.0.0.1 -p "$port" -mp $((port + 1000)) 127.0.0.1:5060 \
    -nostdin -timeout 15s -trace_msg -message_file "$tmp/$name.msg" "$@" \
    >"$tmp/$name.out" 2>&1)
}
# The status codes SIPp received, in order.
codes() { grep -E "^SIP/2.0 [0-9]+" "$tmp/$1.msg" | awk '{print $2}' | tr '\n' ' '; }
expect_codes() { [ "$(codes "$1")" = "$2" ] || { echo "got: $(codes "$1")"; return 1; }; }

# The UDP sockets the server holds: its SIP and service ports and two per
# allocated call port (RTP and RTCP), so their number shows the call ports.
udp_sockets() { ss -Huanp | grep -c "pid=$server,"; }
# sockets_back COUNT [SECONDS]: waits up to SECONDS (default 3) for the
# server to hold COUNT UDP sockets again.
sockets_back() {
  local want=$1 limit=${2:-3} i
  for ((i = 0; i < limit * 10; i++)); do
    [ "$(udp_sockets)" = "$want" ] && return 0
    sleep 0.1
  done
  echo "UDP sockets: $(udp_sockets), at the start $want"
  ss -Huanp | grep "pid=$server,"
  return 1
}

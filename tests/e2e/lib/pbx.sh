# Set-up of the end-to-end scripts that run deravud itself, as the README
# starts it, with SIPp as the phones. Source it after setting deravud (the
# program, an absolute path), src (the source tree), scen (the SIPp
# scenario folder) and tmp (a scratch folder, removed by the trap set
# here unless KEEP_TMP is set); run="$tmp/run" is the server's folder and its log goes to
# "$tmp/deravud.log" at level $server_log_level (default 5).
#
# Gives start, stop, first_start (sets domain, the file of the "localhost"
# domain row, and domain_row, its number), add_row, account, sipp_call,
# expect_codes, udp_sockets and sockets_back; check and sipp_run (the
# REGISTER runs) come from register_checks.sh, sipp_scenario, sipp_once and
# sipp_codes from phones.sh.

run=$tmp/run
pids=""
fail=0
server=""
server_log_level=${server_log_level:-5}
trap 'stop_all; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
. "$src/tests/e2e/lib/register_checks.sh"
. "$src/tests/e2e/lib/phones.sh"
. "$src/tests/e2e/lib/own_pids.sh"

start() {  # the server in the foreground, in the background, until it listens
  "$deravud" --no-daemon --dir "$run" --http-port 0 --https-port 0 \
    --log "$server_log_level" >>"$tmp/deravud.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_udp_port 5060
}

# stop: SIGTERM, then waits for the server's exit: its calls end with BYE
# and leave their records within its stop bound (5 s; 60 s allowed here for
# a loaded machine). One still running then gets SIGKILL and the stop fails.
# The exit code goes to server_exit. A script that wants the abrupt end
# sends SIGKILL itself.
stop() {
  [ -n "$server" ] || return 0
  kill -TERM "$server" 2>/dev/null
  local i
  # A loaded machine may take many seconds to write the tables and exit.
  for i in $(seq 600); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$server" 2>/dev/null; then
    echo "server $server still running 60 s after SIGTERM: SIGKILL"
    kill -9 "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server_exit=137
    return 1
  fi
  wait "$server" 2>/dev/null
  server_exit=$?
}
# stop_all: the server first (it waits for the exit), then every other
# process the script started. The EXIT traps call it before the folder goes.
stop_all() {
  stop
  # shellcheck disable=SC2086
  signal_own TERM $pids
}

# A first start on a fresh folder writes the settings and the default
# domain "localhost". The processor-load and INVITE-flood limits are turned
# off: a loaded test machine would have new calls refused with 503.
first_start() {
  mkdir -p "$run"
  check "first start" start
  stop
  sed -i -e 's|<performance_limit>[^<]*</performance_limit>|<performance_limit>0</performance_limit>|' \
    -e 's|<max_udp_invite>[^<]*</max_udp_invite>|<max_udp_invite>100000</max_udp_invite>|' "$run/pbx.xml"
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

# sipp_call NAME SCENARIO PORT FIELDS [KEY=VALUE ...] [SIPp options]: one
# call of the scenario with every @KEY@ replaced, from 127.0.0.1:PORT
# (media on PORT+1000), FIELDS as its injection line; the trace goes to
# $tmp/NAME.msg.
sipp_call() {
  local name=$1 scenario=$2 port=$3 fields=$4 words=()
  shift 4
  while [ $# -gt 0 ] && [[ $1 =~ ^[A-Z_]+= ]]; do words+=("$1"); shift; done
  sipp_scenario "$name" "$scenario" "${words[@]}"
  sipp_once "$name" "$port" "$fields" 20 -mp $((port + 1000)) "$@"
}
expect_codes() {  # expect_codes NAME "CODE CODE ": what SIPp received
  [ "$(sipp_codes "$1")" = "$2" ] || { echo "got: $(sipp_codes "$1")"; return 1; }
}

# The UDP sockets the server holds: its SIP and service ports and four per
# allocated call port (RTP and RTCP, IPv4 and IPv6), so their number shows
# the call ports.
udp_sockets() { ss -Huanp | grep -c "pid=$server,"; }
# sockets_back COUNT [SECONDS]: waits up to SECONDS (default 3) for the
# server to hold COUNT UDP sockets again.
sockets_back() {
  local want=$1 limit=${2:-3} i
  for ((i = 0; i < limit * 10; i++)); do
    [ "$(udp_sockets)" = "$want" ] && return 0
    sleep 0.1
  done
  echo "UDP sockets: $(udp_sockets), expected $want"
  ss -Huanp | grep "pid=$server,"
  kill -0 "$server" 2>/dev/null || echo "the server (pid $server) has ended"
  return 1
}

# The time of the first message traced in $tmp/NAME.msg whose first line
# matches PATTERN, in seconds since the epoch: trace_time NAME PATTERN
# [N] (the Nth such message, default the first).
trace_time() {
  python3 - "$tmp/$1.msg" "$2" "${3:-1}" <<'EOF'
import re, sys, datetime
stamp = None
seen = 0
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"-+ (\d{4}-\d\d-\d\d)\s+(\d\d:\d\d:\d\d\.\d+)", line)
    if m:
        stamp = datetime.datetime.fromisoformat(m.group(1) + " " + m.group(2))
        continue
    if stamp and line.strip() and not re.match(r"(UDP|TCP) message", line):
        if re.search(sys.argv[2], line):
            seen += 1
            if seen == int(sys.argv[3]):
                print(stamp.timestamp())
                sys.exit(0)
        stamp = None
sys.exit(1)
EOF
}

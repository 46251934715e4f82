# Helpers of the end-to-end scripts of call legs: "sipprobe serve" runs the
# core (SIP threads, call ports, RTP thread, the bus drain) with a scripted
# application, or posts the commands the script writes (probe_start); SIPp
# plays the far ends; tshark records loopback. Source it with build (the
# build folder) set, call run_scenarios with the script's arguments and
# the scenario names, then set scenario and call legs_setup inside the
# scenario's network namespace. capture_name (default sipleg_SCENARIO)
# names the capture kept of a failed scenario.

here_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here_lib/own_pids.sh"
pids=()
ok=0

# Whether the process has ended (a child not reaped yet counts as ended).
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null)
  [ -z "$state" ] || [[ $state == Z* ]]
}

# Every process started here gets SIGTERM, and SIGKILL when it has not ended
# 5 s later: the wait for them is bounded.
legs_cleanup() {
  exec 3>&-
  local p i
  signal_own TERM "${pids[@]}"
  for p in "${pids[@]}"; do
    for ((i = 0; i < 50; i++)); do
      ended "$p" && break
      sleep 0.1
    done
    ended "$p" || signal_own KILL "$p"
  done
  wait 2>/dev/null
  local kept=$build/${capture_name:-sipleg_$scenario}.pcap
  if [ $ok -ne 1 ] && [ -s "$tmp/capture.pcap" ]; then
    cp "$tmp/capture.pcap" "$kept"
    echo "capture kept in $kept"
  fi
  rm -rf "$tmp"
}

# Runs each scenario of the calling script in a network namespace of its
# own, at most 90 s each: run_scenarios ARG1 ARG2 NAME... (the script's two
# arguments first; SIPLEG_ONLY, when set, lists the scenarios instead).
# Exits with the combined result; returns inside the namespace.
run_scenarios() {
  [ -n "${IN_SIPLEG_NS:-}" ] && return 0
  command -v sipp >/dev/null || { echo "SKIP: no sipp"; exit 0; }
  unshare -n true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  local a1=$1 a2=$2 fail=0 s
  shift 2
  for s in ${SIPLEG_ONLY:-$@}; do
    IN_SIPLEG_NS=1 timeout 90 unshare -n -- bash "$0" "$a1" "$a2" "$s" || fail=1
  done
  exit $fail
}

# Scratch folder, loopback up, the capture running (capture_pid).
legs_setup() {
  tmp=$(mktemp -d)
  trap legs_cleanup EXIT
  ip link set lo up
  if command -v tshark >/dev/null; then
    tshark -q -i lo -w "$tmp/capture.pcap" -f udp >/dev/null 2>"$tmp/tshark.err" &
    capture_pid=$!
    pids+=($capture_pid)
    # The first messages matter most: go on once tshark captures (a loaded
    # machine can take many seconds to start it).
    for _ in $(seq 300); do
      grep -q "Capturing on" "$tmp/tshark.err" 2>/dev/null && break
      sleep 0.1
    done
  fi
}

# Ends the capture so that the file holds every packet; false without
# tshark.
capture_stop() {
  [ -n "${capture_pid:-}" ] || return 1
  sleep 0.3  # the last packets reach the file
  kill -INT "$capture_pid" 2>/dev/null
  wait "$capture_pid" 2>/dev/null
  capture_pid=
}

# Whether the process is still alive.
alive() { kill -0 "$1" 2>/dev/null; }

fail() {
  echo "FAIL $scenario: $*"
  echo "--- probe"; tail -n 30 "$tmp/probe.out" | cut -c1-300
  echo "--- sipp"; tail -n 30 "$tmp"/sipp*.err 2>/dev/null
  exit 1
}

# The probe's settings: UDP 5060, TCP ${probe_tcp_port:-5060}, no TLS.
probe_settings() {
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>${probe_tcp_port:-5060}</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
}

# Waits until something listens on the UDP port (at most 30 s).
wait_udp() {
  for _ in $(seq 300); do
    [ -n "$(ss -H -lnu "sport = :$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# probe_serve MODE [OPTIONS]: the probe with a scripted application
# (sipprobe serve --app MODE), printing to $tmp/probe.out; returns once it
# listens.
probe_serve() {
  probe_settings
  "$build/sipprobe" serve --dir "$tmp/pbx" --no-ipv6 --app "$@" \
    >"$tmp/probe.out" 2>&1 &
  pids+=($!)
  wait_udp 5060 || fail "the probe does not listen"
}

# The probe taking the application's commands from descriptor 3 (post).
probe_start() {
  probe_settings
  mkfifo "$tmp/commands"
  "$build/sipprobe" serve --dir "$tmp/pbx" --no-ipv6 --app bus --commands \
    <"$tmp/commands" >"$tmp/probe.out" 2>&1 &
  pids+=($!)
  exec 3>"$tmp/commands"
  wait_udp 5060 || fail "the probe does not listen"
}

# post ELEMENT: one command to the core.
post() { printf '%s\n' "$1" >&3; }

# wait_out PATTERN [SECONDS]: until the probe printed a line matching the
# basic regular expression (default 10 s).
wait_out() {
  local pattern=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    grep -q -- "$pattern" "$tmp/probe.out" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# uas NAME SCENARIO PORT [TIMEOUT [SIPP OPTIONS...]]: SIPp as the far end
# (at most TIMEOUT s, default 20), its files named after NAME; sets
# uas_pid. Scenarios are looked up in tests/e2e/sipleg.
uas() {
  local name=$1 file=$2 port=$3 limit=${4:-20}
  shift 3
  [ $# -gt 0 ] && shift
  sipp -sf "$here_lib/../sipleg/$file.xml" -i 127.0.0.1 -p "$port" -nostdin \
    -timeout "$limit" -timeout_error -trace_err -error_file "$tmp/sipp_$name.err" \
    "$@" >"$tmp/sipp_$name.out" 2>&1 &
  uas_pid=$!
  pids+=($uas_pid)
  wait_udp "$port" || fail "SIPp ($name) does not listen"
}

# XML text of a value (&, < and >).
xml() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# start_dialog KEY URI [CHILDREN]: a full-form StartDialog from
# <sip:101@pbx> to the URI, codecs PCMA and PCMU, with extra child elements
# (already written) before AnalyseDTMF.
start_dialog() {
  post "<qmx:StartDialog><CallID>$(xml "$1")</CallID><AlertInfo></AlertInfo><URI>$(xml "$2")</URI><From>$(xml '"Alice" <sip:101@pbx>')</From><To>$(xml "<$2>")</To><OutboundProxy></OutboundProxy>${3:-}<AnalyseDTMF>false</AnalyseDTMF><Codec>pcma pcmu</Codec><CodecLock>false</CodecLock></qmx:StartDialog>"
}

# set_dialog_state KEY CODE REASON
set_dialog_state() {
  post "<qmx:SetDialogState><CallID>$(xml "$1")</CallID><PlayFile></PlayFile><PlayLoop>false</PlayLoop><PlayAlert>false</PlayAlert><ConfDest></ConfDest><AnalyseDTMF>false</AnalyseDTMF><StateCode>$2</StateCode><StateReason>$(xml "$3")</StateReason></qmx:SetDialogState>"
}

# The DialogResponse line of that key and code.
response_pattern() { printf '^bus DialogResponse %s .*<Code>%s</Code>' "$1" "$2"; }

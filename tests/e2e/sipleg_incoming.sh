#!/usr/bin/env bash
# Incoming call legs against SIPp as the caller: "sipprobe serve --app
# answer:CODES" (or auth:, bridge:) answers through the call ports, SIPp
# checks what arrives and the probe prints the bus messages. Each scenario
# runs in a network namespace of its own; a failed one keeps its tshark
# capture in the build folder. Args: path of deravud (unused), build dir.
# Skipped without SIPp or unshare rights.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/legs.sh"
run_scenarios "$1" "$2" answer reliable auth auth_wrong cancel cancel_early untrusted busy hold info refer \
  bridge
scenario=$3
capture_name=sipleg_in_$scenario
probe_tcp_port=0
legs_setup

# serve MODE [options]: the probe with the script, listening.
serve() { probe_serve "$@"; }
# uac SCENARIO [SIPp options]: SIPp places one call to the probe and runs
# to its end.
uac() {
  local sf=$1
  shift
  timeout 30 sipp -sf "$here/sipleg/$sf.xml" 127.0.0.1:5060 -i 127.0.0.1 \
    -p 5061 -m 1 -nostdin -timeout 20 -timeout_error -trace_err \
    -error_file "$tmp/sipp.err" "$@" >"$tmp/sipp.out" 2>&1
}
# bus NAME TEXT: the probe printed the bus message NAME with TEXT in it
# (waits up to 3 s for it).
bus() {
  for _ in $(seq 30); do
    grep "^bus $1 " "$tmp/probe.out" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "no bus message $1 with $2"
}
no_bus() {
  grep -q "^bus $1 " "$tmp/probe.out" && fail "unexpected bus message $1"
  return 0
}
# bus_count NAME N: the probe printed the bus message NAME exactly N times.
bus_count() {
  local n
  n=$(grep -c "^bus $1 " "$tmp/probe.out")
  [ "$n" = "$2" ] || fail "bus message $1 $n times, not $2"
}
# codes: the status codes SIPp received (-trace_msg into $tmp/sipp.msg).
codes() { grep -E "^ *SIP/2.0 [0-9]+" "$tmp/sipp.msg" | awk '{print $2}' | tr '\n' ' '; }
traced=(-trace_msg -message_file "$tmp/sipp.msg")

case $scenario in
answer)
  # One 100, a 183 and a 200 with SDP and Contact; the BYE's 200 carries
  # the receive statistics.
  serve "answer:183,200"
  uac uac_answer || fail "SIPp call failed"
  bus GetDialogPolicy "udp:127.0.0.1:5061"
  bus GetDialogState "sip:200@127.0.0.1"
  bus DialogHangup "<Method>BYE</Method>"
  bus DialogEND ""
  ;;
reliable)
  # With 100rel the 180 and the 183 are reliable; the 183 leaves after the
  # 180's PRACK.
  serve "answer:180,183,200"
  uac uac_100rel || fail "SIPp call failed"
  ;;
auth)
  # The policy asks for a password: one 100, then 401 with the realm of the
  # From host, a fresh nonce, the Request-URI as domain and MD5; SIPp's
  # answer gets no second 100 and goes on to the decision, asked once.
  serve "auth:101:secret"
  uac uac_auth -au 101 -ap secret "${traced[@]}" || fail "SIPp call failed"
  [ "$(codes)" = "100 401 180 200 200 " ] || fail "responses: $(codes)"
  tr -d '\r' <"$tmp/sipp.msg" | grep -Eq '^ *WWW-Authenticate: Digest realm="127\.0\.0\.1",nonce="[0-9a-f]{32}",domain="sip:127\.0\.0\.1:5060",algorithm=MD5$' \
    || fail "challenge: $(grep WWW-Authenticate "$tmp/sipp.msg")"
  bus_count GetDialogPolicy 1
  bus_count GetDialogState 1
  bus GetDialogState "<From>&lt;sip:100@127.0.0.1&gt;;tag=1</From>"
  bus GetDialogState "<URI>sip:127.0.0.1:5060</URI><Transport>udp:127.0.0.1:5061</Transport><Codec>"
  ;;
auth_wrong)
  serve "auth:101:secret"
  uac uac_auth_wrong -au 101 -ap wrong || fail "SIPp call failed"
  ;;
cancel)
  serve "answer:180,200"
  uac uac_cancel || fail "SIPp call failed"
  bus DialogHangup "<Method>CANCEL</Method>"
  bus DialogEND ""
  ;;
cancel_early)
  # INVITE and CANCEL before the policy answer: one GetDialogPolicy and one
  # 100; the policy replays both in arrival order, the decision's 180
  # replays them again: 200, 487 and no ringing after it.
  serve "answer:180,200" --policy-delay 300
  uac uac_cancel_early "${traced[@]}" || fail "SIPp call failed"
  [ "$(codes)" = "100 200 487 " ] || fail "responses: $(codes)"
  bus_count GetDialogPolicy 1
  bus DialogHangup "<Method>CANCEL</Method>"
  bus DialogEND ""
  ;;
untrusted)
  # A found policy whose trusted list leaves out the caller: 403, and the
  # port goes at the ACK, before any decision is asked.
  serve "answer:200" --trusted 127.0.0.9
  uac uac_untrusted "${traced[@]}" || fail "SIPp call failed"
  grep -q "^ *SIP/2.0 403 Forbidden" "$tmp/sipp.msg" || fail "no 403 Forbidden: $(codes)"
  bus DialogEND ""
  no_bus GetDialogState
  ;;
busy)
  serve "answer:486 Busy Here"
  uac uac_busy || fail "SIPp call failed"
  bus DialogEND ""
  ;;
hold)
  serve "answer:200"
  uac uac_hold || fail "SIPp call failed"
  bus DialogHold "<State>sendonly</State>"
  bus DialogHold "<State>sendrecv</State>"
  ;;
info)
  serve "answer:200" --dtmf
  uac uac_info || fail "SIPp call failed"
  bus DialogDTMF ">*<"
  bus CMC ">42<"
  bus DialogRec ">on<"
  ;;
refer)
  serve "answer:200"
  uac uac_refer || fail "SIPp call failed"
  bus DialogRefer "sip:300@127.0.0.1"
  bus DialogRefer "sip:301@127.0.0.1"
  ;;
bridge)
  # SIPp caller -> system -> SIPp callee.
  uas callee uas_bridge 5072 20 -m 1
  serve "bridge:sip:bob@127.0.0.1:5072"
  uac uac_bridge || fail "SIPp caller failed"
  wait $uas_pid || fail "SIPp callee failed"
  grep -q "^app ConnectCalls " "$tmp/probe.out" || fail "the legs were not connected"
  bus DialogResponse "<Code>180</Code>"
  bus DialogResponse "<Code>200</Code>"
  ;;
esac
ok=1
echo "ok $scenario"

#!/usr/bin/env bash
# Outgoing call legs placed and steered by the application's bus commands
# (StartDialog, SetDialogState, SetDialogCID, SetRecording, ConnectCalls,
# SendAOC, SendReinvite)
# against SIPp as the far ends: the probe runs the core and posts what the
# script writes. Each scenario runs in a network namespace of its own; a
# failed one keeps its tshark capture in the build folder. Args: path of
# deravud (unused), build dir. Skipped without SIPp or unshare rights.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/legs.sh"
run_scenarios "$1" "$2" identity auth redirect cid recording connect aoc
scenario=$3
legs_setup

# The RTP packets to a UDP port in the capture, as "COUNT PAYLOADTYPE"
# lines.
rtp_to() {
  tshark -r "$tmp/capture.pcap" -d "udp.port==$1,rtp" -Y "rtp && udp.dstport==$1" \
    -T fields -e rtp.p_type 2>/dev/null | sort | uniq -c
}
# Waits for both legs' 200 and connects them on the application's side.
answered() {
  local k
  for k in "$@"; do
    wait_out "$(response_pattern "$k" 200)" 10 || fail "no DialogResponse 200 for $k"
    set_dialog_state "$k" 200 "Ok"
  done
}

case $scenario in
identity)
  # The presentation table: every style, identity and hide flag; SIPp
  # refuses each INVITE and the message log is checked case by case.
  n=$(python3 "$here/lib/identity_cases.py" commands 5072 | wc -l)
  uas refuse uas_refuse 5072 20 -m "$n" -trace_msg -message_file "$tmp/messages.log"
  probe_start
  python3 "$here/lib/identity_cases.py" commands 5072 >&3
  wait $uas_pid || fail "SIPp did not take $n refused INVITEs"
  python3 "$here/lib/identity_cases.py" check "$tmp/messages.log" \
    || fail "the INVITEs present the identity wrongly"
  ;;
auth)
  # Username and Password answer the far end's 401; SIPp verifies the
  # digest. The challenge itself never reaches the application.
  uas auth uas_auth_verify 5072 20 -m 1
  probe_start
  start_dialog "auth1@probe#a1" "sip:bob@127.0.0.1:5072" \
    "<Username>101</Username><Password>secret</Password>"
  wait $uas_pid || fail "SIPp did not verify the answered challenge"
  wait_out "$(response_pattern 'auth1@probe#a1' 486)" 5 || fail "no DialogResponse 486"
  ! grep -q "$(response_pattern 'auth1@probe#a1' 401)" "$tmp/probe.out" \
    || fail "the challenge went up as DialogResponse 401"
  ;;
redirect)
  # AcceptRedirect: the 302 with one Contact is followed by a new INVITE to
  # the Contact (SIPp refuses it with 486); no DialogResponse 302.
  uas redirect uas_redirect 5072 20 -m 1
  probe_start
  start_dialog "redir1@probe#r1" "sip:bob@127.0.0.1:5072" \
    "<AcceptRedirect>true</AcceptRedirect>"
  wait $uas_pid || fail "SIPp did not see the redirected INVITE"
  wait_out "$(response_pattern 'redir1@probe#r1' 486)" 5 || fail "no DialogResponse 486"
  ! grep -q "$(response_pattern 'redir1@probe#r1' 302)" "$tmp/probe.out" \
    || fail "the redirection went up as DialogResponse 302"
  ;;
cid)
  # SetDialogCID: a far end announcing "callerid" gets the sipfrag INFO; one
  # announcing only "from-change" gets nothing for Only "true" and one INFO
  # under the new parties for Only "false".
  uas callerid uas_cid_callerid 5072 20 -m 1 -mp 6000
  pid_a=$uas_pid
  uas change uas_cid_from_change 5074 20 -m 1 -mp 6010
  pid_b=$uas_pid
  probe_start
  start_dialog "cid1@probe#c1" "sip:bob@127.0.0.1:5072"
  start_dialog "cid2@probe#c2" "sip:bob@127.0.0.1:5074"
  answered "cid1@probe#c1" "cid2@probe#c2"
  cid() {
    post "<qmx:SetDialogCID><CallID>$1</CallID><From>$(xml "$2")</From><To>$(xml "$3")</To><Only>$4</Only></qmx:SetDialogCID>"
  }
  cid "cid1@probe#c1" "<sip:555@pbx>" "<sip:556@pbx>" true
  cid "cid2@probe#c2" "<sip:555@pbx>" "<sip:556@pbx>" true
  sleep 0.5
  cid "cid2@probe#c2" "<sip:557@pbx>" "<sip:558@pbx>" false
  sleep 0.5
  set_dialog_state "cid1@probe#c1" 487 "Request Terminated"
  set_dialog_state "cid2@probe#c2" 487 "Request Terminated"
  wait $pid_a || fail "SIPp (callerid) did not see the sipfrag INFO and the BYE"
  wait $pid_b || fail "SIPp (from-change) did not see one INFO and the BYE"
  ;;
recording)
  # SetRecording with a sip: URI: a new leg to the recording server, which
  # hears the recorded leg's audio once it answers. An empty RecordFile
  # later does not end it; the recorded leg's end does.
  uas recorded uas_media 5072 20 -m 1 -mp 6000
  pid_a=$uas_pid
  uas recorder uas_recorder 5074 20 -m 1 -mp 6010
  pid_b=$uas_pid
  probe_start
  start_dialog "rec1@probe#e1" "sip:bob@127.0.0.1:5072"
  answered "rec1@probe#e1"
  post "<qmx:SetRecording><CallID>rec1@probe#e1</CallID><ID>rec</ID><RecordCompress>false</RecordCompress><RecordFile>sip:rec@127.0.0.1:5074</RecordFile><Duration>600</Duration></qmx:SetRecording>"
  # The recording leg's key is the core's own (hexadecimal, never "r...").
  wait_out '^bus DialogResponse [^r][^ ]* .*<Code>200</Code>' 5 \
    || fail "the recording leg was not answered"
  sleep 1.5
  post "<qmx:SetRecording><CallID>rec1@probe#e1</CallID><ID>rec</ID><RecordCompress>false</RecordCompress><RecordFile></RecordFile></qmx:SetRecording>"
  sleep 0.5
  alive "$pid_b" || fail "an empty RecordFile ended the recording leg"
  set_dialog_state "rec1@probe#e1" 487 "Request Terminated"
  wait $pid_a || fail "SIPp (recorded leg) did not see its BYE"
  wait $pid_b || fail "SIPp (recorder) did not see the INVITE and BYE it expects"
  if capture_stop; then
    got=$(rtp_to 6010)
    echo "$got" | awk '$2 == 8 && $1 >= 50 { ok = 1 } END { exit !ok }' \
      || fail "the recorder got no PCMA from the recorded leg: $got"
  else
    echo "skipped: the recorded audio (no tshark)"
  fi
  ;;
aoc)
  # SendAOC: one INFO in the answered leg's dialog with the AOC header and
  # no body; SendReinvite on a leg without another side sends nothing; the
  # BYE follows the end of the leg.
  uas aoc uas_aoc 5072 20 -m 1
  probe_start
  start_dialog "aoc1@probe#o1" "sip:bob@127.0.0.1:5072"
  answered "aoc1@probe#o1"
  post "<qmx:SendAOC><CallID>aoc1@probe#o1</CallID><AOC>AOC-D;charge=0.12 EUR</AOC></qmx:SendAOC>"
  post "<qmx:SendReinvite><CallID>aoc1@probe#o1</CallID><From>$(xml '"New" <sip:300@pbx>')</From><To>$(xml '<sip:bob@127.0.0.1:5072>')</To></qmx:SendReinvite>"
  post "<qmx:SendAOC><CallID>gone@probe#x</CallID><AOC>x</AOC></qmx:SendAOC>"
  sleep 1
  set_dialog_state "aoc1@probe#o1" 487 "Request Terminated"
  wait $uas_pid || fail "SIPp did not see one INFO with the AOC header and then its BYE"
  ;;
connect)
  # ConnectCalls between two answered legs: each far end hears the other's
  # audio (PCMA, relayed through the two legs).
  uas a uas_media 5072 20 -m 1 -mp 6000
  pid_a=$uas_pid
  uas b uas_media 5074 20 -m 1 -mp 6010
  pid_b=$uas_pid
  probe_start
  start_dialog "con1@probe#n1" "sip:bob@127.0.0.1:5072"
  start_dialog "con2@probe#n2" "sip:bob@127.0.0.1:5074"
  answered "con1@probe#n1" "con2@probe#n2"
  post "<qmx:ConnectCalls><CallID>con1@probe#n1</CallID><CallID>con2@probe#n2</CallID></qmx:ConnectCalls>"
  sleep 2
  set_dialog_state "con1@probe#n1" 487 "Request Terminated"
  set_dialog_state "con2@probe#n2" 487 "Request Terminated"
  wait $pid_a || fail "SIPp (a) did not see its BYE"
  wait $pid_b || fail "SIPp (b) did not see its BYE"
  if capture_stop; then
    for port in 6000 6010; do
      got=$(rtp_to $port)
      echo "$got" | awk '$2 == 8 && $1 >= 50 { ok = 1 } END { exit !ok }' \
        || fail "no relayed PCMA reached port $port: $got"
    done
  else
    echo "skipped: the relayed audio (no tshark)"
  fi
  ;;
esac
ok=1
echo "ok $scenario"

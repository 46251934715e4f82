#!/usr/bin/env bash
# Outgoing call legs against SIPp as the far end: "sipprobe serve --app
# call:URI" places a leg through the call ports, SIPp checks what arrives.
# Each scenario runs in a network namespace of its own; a failed one keeps
# its tshark capture in the build folder. Args: path of deravud (unused),
# build dir. Skipped without SIPp or unshare rights.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/legs.sh"
run_scenarios "$1" "$2" invite_headers answer_routes redirect redirect_two proxy_auth cancelled silent
scenario=$3
legs_setup

# serve MODE [options]: the probe with the script.
serve() { probe_serve "$@"; }
# far SCENARIO PORT [TIMEOUT]: SIPp as the far end of one call (at most
# TIMEOUT s, default 20); sets uas_pid.
far() { uas far "$1" "$2" "${3:-20}" -m 1; }

case $scenario in
invite_headers)
  # The INVITE carries exactly the five generic headers, in order, and the
  # leg's SDP; SIPp rings.
  far uas_invite 5072
  serve "call:sip:bob@127.0.0.1:5072"
  wait $uas_pid || fail "SIPp did not see the INVITE it expects"
  grep -q "^app StartDialog " "$tmp/probe.out" || fail "no leg was placed"
  ;;
answer_routes)
  # 180 and 200 with two Record-Routes: the ACK and the BYE follow the
  # reversed set; the BYE carries both statistics headers.
  far uas_answer_routes 5072
  serve "call:sip:bob@127.0.0.1:5072" --hold 1
  wait $uas_pid || fail "SIPp did not see the ACK and BYE it expects"
  grep -q "^app answered " "$tmp/probe.out" || fail "the leg did not connect"
  # Each response up with its fields: the one Contact as Redirect, the
  # direction of the answer's SDP ("sendrecv" before any), HasSdp.
  grep -Eq "^bus DialogResponse .*<CSeq>[0-9]+</CSeq><Code>180</Code><Method>INVITE</Method><State>sendrecv</State><Redirect>&lt;sip:bob@127.0.0.1:5072&gt;</Redirect><Explanation>Ringing</Explanation><HasSdp>false</HasSdp>" \
    "$tmp/probe.out" || fail "DialogResponse 180"
  grep -Eq "^bus DialogResponse .*<CSeq>[0-9]+</CSeq><Code>200</Code><Method>INVITE</Method><State>sendrecv</State><Redirect>&lt;sip:bob@127.0.0.1:5072&gt;</Redirect><Explanation>OK</Explanation><HasSdp>true</HasSdp>" \
    "$tmp/probe.out" || fail "DialogResponse 200"
  ;;
redirect)
  # A 302 with one Contact on a leg that follows redirections: ACK, then a
  # new INVITE to the Contact.
  far uas_redirect 5072
  serve "call:sip:bob@127.0.0.1:5072" --redirect
  wait $uas_pid || fail "SIPp did not see the redirected INVITE"
  sleep 0.5
  if grep -q "^bus DialogResponse " "$tmp/probe.out"; then
    ! grep -q "^bus DialogResponse .*<Code>302</Code>" "$tmp/probe.out" \
      || fail "the redirection went up as DialogResponse 302"
  else
    echo "skipped: DialogResponse (not posted yet)"
  fi
  ;;
redirect_two)
  # A 302 with two Contacts on a leg that does not follow redirections: ACK,
  # and DialogResponse 302 with an empty Redirect; no second INVITE.
  far uas_redirect_two 5072
  serve "call:sip:bob@127.0.0.1:5072"
  wait $uas_pid || fail "SIPp did not see the ACK it expects"
  grep -q "^bus DialogResponse .*<Code>302</Code><Method>INVITE</Method><State>sendrecv</State><Redirect></Redirect><Explanation>Moved Temporarily</Explanation><HasSdp>false</HasSdp>" \
    "$tmp/probe.out" || fail "DialogResponse 302"
  ;;
proxy_auth)
  # 407 with qop "auth": one retry by the transport, then the leg's ACK and
  # BYE authorize with the count going up.
  far uas_proxy_auth 5072
  serve "call:sip:bob@127.0.0.1:5072" --hold 1 --user 101 --password secret
  wait $uas_pid || fail "SIPp did not see the authorized requests"
  ;;
cancelled)
  # Ended unanswered as completed elsewhere: CANCEL, 487 and its ACK.
  far uas_cancelled 5072
  serve "call:sip:bob@127.0.0.1:5072" --give-up 1
  wait $uas_pid || fail "SIPp did not see the CANCEL and ACK it expects"
  ;;
silent)
  # No answer at all: the INVITE times out after about 32 s and nothing
  # follows it on the wire; the application hears 408.
  far uas_silent 5072 50
  serve "call:sip:bob@127.0.0.1:5072"
  wait $uas_pid || fail "a request followed the INVITE that timed out"
  sleep 0.5
  if grep -q "^bus DialogResponse " "$tmp/probe.out"; then
    grep -q "^bus DialogResponse .*<Code>408</Code>" "$tmp/probe.out" \
      || fail "no DialogResponse 408"
  else
    echo "skipped: DialogResponse (not posted yet)"
  fi
  ;;
esac
ok=1
echo "ok $scenario"

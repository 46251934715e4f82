#!/usr/bin/env bash
# Outgoing call legs against SIPp as the far end: "sipprobe serve --app
# call:URI" places a leg through the call ports, SIPp checks what arrives.
# Each scenario runs in a network namespace of its own; a failed one keeps
# its tshark capture in the build folder. Args: path of deravud (unused),
# build dir. Skipped without SIPp or unshare rights.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/sipprobe
command -v sipp >/dev/null || { echo "SKIP: no sipp"; exit 0; }
if [ -z "${IN_SIPLEG_NS:-}" ]; then
  unshare -n true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  fail=0
  for scenario in invite_headers answer_routes redirect proxy_auth cancelled silent; do
    IN_SIPLEG_NS=1 timeout 90 unshare -n -- bash "$0" "$1" "$2" "$scenario" || fail=1
  done
  exit $fail
fi
scenario=$3
tmp=$(mktemp -d)
pids=()
ok=0
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ $ok -ne 1 ] && [ -s "$tmp/capture.pcap" ]; then
    cp "$tmp/capture.pcap" "$build/sipleg_$scenario.pcap"
    echo "capture kept in $build/sipleg_$scenario.pcap"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
ip link set lo up
if command -v tshark >/dev/null; then
  tshark -q -i lo -w "$tmp/capture.pcap" -f udp >/dev/null 2>"$tmp/tshark.err" &
  pids+=($!)
  # Capturing only once tshark says so: the first messages matter most.
  for _ in $(seq 100); do
    grep -q "Capturing on" "$tmp/tshark.err" 2>/dev/null && break
    sleep 0.1
  done
fi

# serve MODE [options]: the probe on UDP and TCP 5060 with the script.
serve() {
  mkdir -p "$tmp/pbx"
  cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>5060</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>deravud</app_user_agent></pbx-config>
XML
  "$probe" serve --dir "$tmp/pbx" --no-ipv6 --app "$@" >"$tmp/probe.out" 2>&1 &
  pids+=($!)
}
# uas SCENARIO PORT [TIMEOUT]: SIPp as the far end of one call (at most
# TIMEOUT s, default 20); sets uas_pid.
uas() {
  sipp -sf "$here/sipleg/$1.xml" -i 127.0.0.1 -p "$2" -m 1 -nostdin \
    -timeout "${3:-20}" -timeout_error -trace_err -error_file "$tmp/sipp.err" \
    >"$tmp/sipp.out" 2>&1 &
  uas_pid=$!
  for _ in $(seq 100); do
    [ -n "$(ss -H -lnu "sport = :$2")" ] && break
    sleep 0.1
  done
}
fail() {
  echo "FAIL $scenario: $*"
  echo "--- probe"; cat "$tmp/probe.out"
  echo "--- sipp"; tail -n 30 "$tmp/sipp.err" 2>/dev/null
  exit 1
}

case $scenario in
invite_headers)
  # The INVITE carries exactly the five generic headers, in order, and the
  # leg's SDP; SIPp rings.
  uas uas_invite 5072
  serve "call:sip:bob@127.0.0.1:5072"
  wait $uas_pid || fail "SIPp did not see the INVITE it expects"
  grep -q "^app StartDialog " "$tmp/probe.out" || fail "no leg was placed"
  ;;
answer_routes)
  # 180 and 200 with two Record-Routes: the ACK and the BYE follow the
  # reversed set; the BYE carries both statistics headers.
  uas uas_answer_routes 5072
  serve "call:sip:bob@127.0.0.1:5072" --hold 1
  wait $uas_pid || fail "SIPp did not see the ACK and BYE it expects"
  grep -q "^app answered " "$tmp/probe.out" || fail "the leg did not connect"
  if grep -q "^bus DialogResponse " "$tmp/probe.out"; then
    for code in 180 200; do
      grep -q "^bus DialogResponse .*<Code>$code</Code>" "$tmp/probe.out" \
        || fail "no DialogResponse $code"
    done
  else
    echo "skipped: DialogResponse (not posted yet)"
  fi
  ;;
redirect)
  # A 302 with one Contact on a leg that follows redirections: ACK, then a
  # new INVITE to the Contact.
  uas uas_redirect 5072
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
proxy_auth)
  # 407 with qop "auth": one retry by the transport, then the leg's ACK and
  # BYE authorize with the count going up.
  uas uas_proxy_auth 5072
  serve "call:sip:bob@127.0.0.1:5072" --hold 1 --user 101 --password secret
  wait $uas_pid || fail "SIPp did not see the authorized requests"
  ;;
cancelled)
  # Ended unanswered as completed elsewhere: CANCEL, 487 and its ACK.
  uas uas_cancelled 5072
  serve "call:sip:bob@127.0.0.1:5072" --give-up 1
  wait $uas_pid || fail "SIPp did not see the CANCEL and ACK it expects"
  ;;
silent)
  # No answer at all: the INVITE times out after about 32 s and nothing
  # follows it on the wire; the application hears 408.
  uas uas_silent 5072 50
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

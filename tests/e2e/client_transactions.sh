#!/usr/bin/env bash
# Client transactions against real peers in a private network namespace:
# dnsmasq with NAPTR and SRV records, SIPp answering 200, python peers that
# stay silent or answer 180 or 401 and log arrival times, and sipprobe send.
# Args: path of deravud (unused), build dir. Takes about 35 s.
set -u
build=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${IN_TRANSACTION_NS:-}" ]; then
  if ! unshare -n -m true 2>/dev/null; then
    echo "SKIP: no network namespaces here"
    exit 0
  fi
  IN_TRANSACTION_NS=1 exec timeout 120 unshare -n -m -- bash "$0" "$@"
fi
probe=$build/sipprobe
peer=$here/transactions/sip_peer.py
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  umount /etc/resolv.conf 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2] got [$3]"
    fail=1
  fi
}
near() {  # near NAME EXPECTED ACTUAL (seconds, within 0.1)
  if ! python3 -c "import sys; sys.exit(0 if abs(float('$3') - float('$2')) <= 0.1 else 1)" 2>/dev/null; then
    echo "FAIL $1: expected about $2 s, got [$3]"
    fail=1
  fi
}
# The gaps between the arrivals of a peer log, each to 0.1 s.
gaps() {
  awk 'NR > 1 { printf "%s%.1f", (NR > 2 ? " " : ""), $1 - prev } { prev = $1 } END { print "" }' "$1"
}
# gaps_near NAME EXPECTED LOG: as many gaps as expected, each within a
# quarter of its expected value plus 0.1 s. A busy machine wakes a timer or
# the peer late by tens of milliseconds; a gap not doubled, doubled once too
# often or never capped is off by half or more and still fails.
gaps_near() {
  local got
  got=$(gaps "$3")
  if ! python3 - "$2" "$got" <<'PY'
import sys
want = [float(v) for v in sys.argv[1].split()]
got = [float(v) for v in sys.argv[2].split()]
ok = len(want) == len(got) and all(
    abs(g - w) <= 0.25 * w + 0.1 for w, g in zip(want, got))
sys.exit(0 if ok else 1)
PY
  then
    echo "FAIL $1: expected [$2] got [$got]"
    fail=1
  fi
}

ip link set lo up
printf 'nameserver 127.0.0.1\nsearch example.test\n' >"$tmp/resolv.conf"
mount --bind "$tmp/resolv.conf" /etc/resolv.conf
dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --bind-interfaces \
  --listen-address=127.0.0.1 --local=/example.test/ --local-ttl=60 \
  --host-record=sip1.example.test,127.0.0.1,::1 \
  --host-record=sip2.example.test,127.0.0.1 \
  --srv-host=_sip._udp.example.test,sip1.example.test,5070,10,60 \
  --srv-host=_sip._udp.example.test,sip2.example.test,5072,20,0 \
  --naptr-record=example.test,10,50,s,SIP+D2U,,_sip._udp.example.test \
  --cname=alias1.example.test,sip1.example.test \
  --srv-host=_sip._udp.fail.example.test,sip1.example.test,5170,10,60 \
  --srv-host=_sip._udp.fail.example.test,sip2.example.test,5172,20,0 \
  --srv-host=_sip._udp.icmp.example.test,sip1.example.test,5270,10,60 \
  --srv-host=_sip._udp.icmp.example.test,sip2.example.test,5272,20,0 \
  2>"$tmp/dnsmasq.log" &
pids+=($!)

# Waits (at most 10 s) until something listens on each "udp:PORT" or
# "tcp:PORT": peers start slowly on a loaded machine.
wait_ports() {
  for entry in "$@"; do
    proto=${entry%%:*} port=${entry#*:}
    flag=-lnu
    [ "$proto" = tcp ] && flag=-lnt
    for _ in $(seq 100); do
      [ -n "$(ss -H $flag "sport = :$port")" ] && break
      sleep 0.1
    done
  done
}
uas() {  # uas PORT: SIPp answers one OPTIONS with 200
  sipp -sf "$here/transactions/uas_200.xml" -i 127.0.0.1 -p "$1" -m 1 -bg \
    -trace_err -error_file "$tmp/sipp$1.err" >"$tmp/sipp$1.out" 2>&1
  pids+=("$(sed -n 's/.*PID=\[\([0-9]*\)\].*/\1/p' "$tmp/sipp$1.out")")
}
listen() {  # listen MODE PORT [peer options]: a python peer logging to $tmp/peerPORT
  python3 "$peer" "$1" "$2" "$tmp/peer$2" "${@:3}" &
  pids+=($!)
}
probes=()
send() {  # send NAME SIP_PORT URI [probe options]: output in $tmp/NAME
  "$probe" send "$3" --sip-port "$2" "${@:4}" >"$tmp/$1" 2>"$tmp/$1.err" &
  pids+=($!)
  probes+=($!)
}

uas 5070
uas 5172
listen udp 5170
uas 5272
listen udp 5301
listen udp 5302
listen udp 5303 --answer 180
listen tcp 5304
listen udp 5305 --answer 401
listen udp 5307 --answer 200
listen tcp 5308
listen udp 5309 --answer 200
wait_ports udp:53 udp:5070 udp:5172 udp:5170 udp:5272 udp:5301 udp:5302 \
  udp:5303 tcp:5304 udp:5305 udp:5307 tcp:5308 udp:5309

send naptr 5401 sip:example.test --method OPTIONS
send failover 5402 sip:fail.example.test --method OPTIONS
send icmp 5403 sip:icmp.example.test --method OPTIONS
send nodns 5404 sip:nothing.example.test --method OPTIONS
send discover 5405 sip:example.test --method DISCOVER
send options 5406 sip:127.0.0.1:5301 --method OPTIONS
send invite 5407 sip:127.0.0.1:5302 --method INVITE
send ringing 5408 sip:127.0.0.1:5303 --method INVITE --wait 5
send tcp 5409 "sip:127.0.0.1:5304;transport=tcp" --method OPTIONS
send refused 5413 "sip:127.0.0.1:5310;transport=tcp" --method OPTIONS
send auth 5410 sip:127.0.0.1:5305 --method REGISTER --fake-auth
send route 5411 sip:bob@127.0.0.1:5306 --route "<sip:127.0.0.1:5307;lr>"
send proxy 5412 sip:bob@127.0.0.1:5306 --proxy "sip:127.0.0.1:5308;transport=tcp" --wait 3
send placeholders 5060 sip:bob@127.0.0.1:5309 --method INVITE --sdp \
  --contact "sip:alice@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}"
# Each probe ends after its final response (or its --wait).
for p in "${probes[@]}"; do wait "$p"; done

# NAPTR, SRV and A lead to the SIPp UAS on 5070.
expect naptr "response 200 OK" "$(cut -d' ' -f1-3 "$tmp/naptr")"
# A silent first destination: the second after 4 s.
gaps_near failover.first "0.5 1.0 2.0" "$tmp/peer5170"
expect failover.answer "response 200 OK" "$(cut -d' ' -f1-3 "$tmp/failover")"
near failover.time 4.0 "$(awk '{print $4}' "$tmp/failover")"
# An unreachable first destination: the second at once.
expect icmp.answer "response 200 OK" "$(cut -d' ' -f1-3 "$tmp/icmp")"
near icmp.time 0.0 "$(awk '{print $4}' "$tmp/icmp")"
# Nothing resolves: the made-up 503.
expect nodns "response 503 Service Unavailable made-up" "$(cut -d' ' -f1-5 "$tmp/nodns")"
# DISCOVER: resolved, reported, never sent.
expect discover.first "trusted udp:127.0.0.1:5070" "$(head -1 "$tmp/discover")"
expect discover.second "trusted udp:127.0.0.1:5072" "$(grep -v '::1' "$tmp/discover" | sed -n 2p)"
expect discover.finish "finish" "$(tail -1 "$tmp/discover")"
# Re-sends against silent peers, and the made-up 408 at 32 s.
gaps_near options.gaps "0.5 1.0 2.0 4.0 4.0 4.0 4.0 4.0 4.0 4.0" "$tmp/peer5301"
expect options.final "response 408 Request Timeout made-up" "$(cut -d' ' -f1-5 "$tmp/options")"
near options.time 32.0 "$(awk '{print $6}' "$tmp/options")"
gaps_near invite.gaps "0.5 1.0 2.0 4.0 8.0 16.0" "$tmp/peer5302"
expect invite.final "response 408 Request Timeout made-up" "$(cut -d' ' -f1-5 "$tmp/invite")"
near invite.time 32.0 "$(awk '{print $6}' "$tmp/invite")"
# A 180 ends the INVITE's re-sends.
expect ringing.sends "1" "$(wc -l <"$tmp/peer5303")"
expect ringing.response "response 180 Ringing" "$(cut -d' ' -f1-3 "$tmp/ringing")"
# Over TCP: one send, 408 at 32 s; a refused connect gives 503 at once.
expect tcp.sends "1" "$(wc -l <"$tmp/peer5304")"
expect tcp.final "response 408 Request Timeout made-up" "$(cut -d' ' -f1-5 "$tmp/tcp")"
near tcp.time 32.0 "$(awk '{print $6}' "$tmp/tcp")"
expect refused.final "response 503 Service Unavailable made-up" "$(cut -d' ' -f1-5 "$tmp/refused")"
near refused.time 0.0 "$(awk '{print $6}' "$tmp/refused")"
# One challenge answer: new branch, CSeq + 1, the fake's Authorization; the
# second 401 reaches the owner.
expect auth.sends "2" "$(wc -l <"$tmp/peer5305")"
expect auth.final "response 401 Unauthorized" "$(cut -d' ' -f1-3 "$tmp/auth")"
c1=$(sed -n '1s/.*| CSeq: \([0-9]*\) .*/\1/p' "$tmp/peer5305")
c2=$(sed -n '2s/.*| CSeq: \([0-9]*\) .*/\1/p' "$tmp/peer5305")
expect auth.cseq "$((c1 + 1))" "$c2"
b1=$(sed -n '1s/.*branch=\([^;| ]*\).*/\1/p' "$tmp/peer5305")
b2=$(sed -n '2s/.*branch=\([^;| ]*\).*/\1/p' "$tmp/peer5305")
if [ -z "$b1" ] || [ "$b1" = "$b2" ]; then echo "FAIL auth.branch: [$b1] [$b2]"; fail=1; fi
expect auth.header 'Authorization: Digest username="probe",fake' \
  "$(sed -n '2p' "$tmp/peer5305" | tr '|' '\n' | sed -n 's/^ *\(Authorization:.*\) *$/\1/p' | sed 's/ *$//')"
# A fresh Call-ID's first CSeq lies in 0..32767.
if [ -z "$c1" ] || [ "$c1" -gt 32767 ]; then echo "FAIL cseq.first: [$c1]"; fail=1; fi
# A loose route: sent to the route, Request-URI unchanged.
expect route.first "OPTIONS sip:bob@127.0.0.1:5306 SIP/2.0" "$(head -1 "$tmp/peer5307" | cut -d' ' -f2-4)"
# Outbound proxy over TCP.
expect proxy.first "OPTIONS sip:bob@127.0.0.1:5306 SIP/2.0" "$(head -1 "$tmp/peer5308" | cut -d' ' -f2-4)"
# Placeholders filled from the sending socket.
if ! grep -q 'Contact: <sip:alice@127.0.0.1:5060;transport=udp>' "$tmp/peer5309"; then
  echo "FAIL placeholders.contact: $(head -c 600 "$tmp/peer5309")"; fail=1
fi
if ! grep -q '| c=IN IP4 127.0.0.1 |' "$tmp/peer5309"; then
  echo "FAIL placeholders.sdp: $(head -c 900 "$tmp/peer5309")"; fail=1
fi
if [ $fail -ne 0 ]; then
  for f in "$tmp"/*; do echo "== $f"; head -c 1500 "$f"; echo; done
fi
exit $fail

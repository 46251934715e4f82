#!/usr/bin/env bash
# DNSRequest and DNSResponse through the core's resolver, against dnsmasq
# in a private network and mount namespace: the probe runs the core and
# posts the requests the script writes; its scripted application prints the
# answers. An A lookup without Type ("a"), one answered from the cache, an
# A lookup for "SRV" in capitals, SRV lines for "srv", an empty Result for
# a name that does not exist, and no answer for an empty Adr.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${IN_DNS_NS:-}" ]; then
  command -v dnsmasq >/dev/null || { echo "SKIP: no dnsmasq"; exit 0; }
  unshare -n -m true 2>/dev/null || { echo "SKIP: no network namespaces here"; exit 0; }
  IN_DNS_NS=1 exec timeout 60 unshare -n -m -- bash "$0" "$@"
fi
tmp=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  umount /etc/resolv.conf 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
ip link set lo up
printf 'nameserver 127.0.0.1\n' >"$tmp/resolv.conf"
mount --bind "$tmp/resolv.conf" /etc/resolv.conf
dnsmasq --no-daemon --conf-file=/dev/null --no-resolv --bind-interfaces \
  --listen-address=127.0.0.1 --local=/example.test/ --local-ttl=60 \
  --host-record=sip1.example.test,127.0.0.1 \
  --host-record=sip2.example.test,127.0.0.2 \
  --srv-host=_sip._udp.example.test,sip1.example.test,5070,10,60 \
  --srv-host=_sip._udp.example.test,sip2.example.test,5072,20,0 \
  2>"$tmp/dnsmasq.log" &
pids+=($!)
mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port></pbx-config>
XML
mkfifo "$tmp/commands"
"$build/sipprobe" serve --dir "$tmp/pbx" --no-ipv6 --app bus --commands \
  <"$tmp/commands" >"$tmp/probe.out" 2>&1 &
pids+=($!)
exec 3>"$tmp/commands"
for _ in $(seq 100); do [ -n "$(ss -H -lnu 'sport = :5060')" ] && break; sleep 0.1; done

post() { printf '%s\n' "$1" >&3; }
# answer ARG: the DNSResponse whose Arg is ARG, as "Adr|Type|Result" (an
# SRV Result as its records in sorted order joined by "/"; the probe
# prints the message on one line), waiting up to 5 s; empty when none came.
answer() {
  local i line
  for i in $(seq 50); do
    line=$(grep -a "^bus DNSResponse .*<Arg>$1</Arg>" "$tmp/probe.out" | head -1)
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || return 0
  python3 - "$line" <<'PY'
import re, sys, html
t = sys.argv[1]
get = lambda n: html.unescape((re.search(f"<{n}>(.*?)</{n}>", t, re.S) or [None, ""])[1])
words = get("Result").split()
result = " ".join(words)
if get("Type") == "srv":
    result = "/".join(sorted(" ".join(words[i:i + 4]) for i in range(0, len(words), 4)))
print(get("Adr") + "|" + get("Type") + "|" + result)
PY
}
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2] got [$3]"; fail=1; fi
}

post "<qmx:DNSRequest><Adr>sip1.example.test</Adr><Arg>a1</Arg></qmx:DNSRequest>"
expect "no Type: an A lookup answered as \"a\"" "sip1.example.test|a|127.0.0.1" "$(answer a1)"
post "<qmx:DNSRequest><Adr>sip1.example.test</Adr><Arg>a2</Arg></qmx:DNSRequest>"
expect "a cached name is answered" "sip1.example.test|a|127.0.0.1" "$(answer a2)"
post "<qmx:DNSRequest><Adr>sip2.example.test</Adr><Type>SRV</Type><Arg>c&amp;1</Arg></qmx:DNSRequest>"
expect "\"SRV\" in capitals: an A lookup answered with that Type" "sip2.example.test|SRV|127.0.0.2" "$(answer 'c&amp;1')"
post "<qmx:DNSRequest><Adr>_sip._udp.example.test</Adr><Type>srv</Type><Arg>s1</Arg></qmx:DNSRequest>"
expect "\"srv\": SRV lines" "_sip._udp.example.test|srv|10 60 5070 sip1.example.test/20 0 5072 sip2.example.test" "$(answer s1)"
post "<qmx:DNSRequest><Adr>nothere.example.test</Adr><Arg>n1</Arg></qmx:DNSRequest>"
expect "a name that does not exist: an empty Result" "nothere.example.test|a|" "$(answer n1)"
post "<qmx:DNSRequest><Adr></Adr><Arg>e1</Arg></qmx:DNSRequest>"
sleep 1
expect "an empty Adr is not answered" "" "$(grep -a -c '<Arg>e1</Arg>' "$tmp/probe.out" | grep -v '^0$')"
[ $fail = 0 ] || { echo "--- probe"; tail -20 "$tmp/probe.out"; }
exit $fail

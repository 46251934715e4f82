#!/usr/bin/env bash
# Real SIP clients register with regprobe (the core registrar, the bus and
# the application registrar in one process) in a network namespace of its
# own: sipsak's usrloc mode registers with digest and removes its contact
# again; linphonec registers with its password and refreshes once
# (max_expires 30, so the refresh comes within half a minute). Each client
# is skipped when it is not installed.
# Args: path of deravud (unused), build dir.
set -u
build=$(cd "$2" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/regprobe
if [ "${REGISTER_CLIENTS_INNER:-}" != 1 ]; then
  [ -x "$probe" ] || { echo "regprobe not built: skipped"; exit 0; }
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  REGISTER_CLIENTS_INNER=1 exec timeout 100 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
# linphonec treats a host with loopback alone as offline: a veth pair with
# both ends in this namespace gives it an address and a default route
# (nothing is sent there; nothing could leave the namespace).
ip link add pbx0 type veth peer name pbx1 && ip link set pbx1 up \
  && ip addr add 198.51.100.1/24 dev pbx0 && ip link set pbx0 up \
  && ip route add default via 198.51.100.2 dev pbx0
tmp=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; done; rm -rf "$tmp"' EXIT
fail=0
scen=$src/tests/e2e/sipp
. "$src/tests/e2e/lib/register_checks.sh"

mkdir -p "$tmp/pbx"
cat >"$tmp/pbx/pbx.xml" <<XML
<?xml version="1.0"?>
<pbx-config><ip_sip_udp_port>5060</ip_sip_udp_port><ip_sip_tcp_port>0</ip_sip_tcp_port><ip_sip_tls_port>0</ip_sip_tls_port><app_user_agent>Deravud</app_user_agent><max_expires>30</max_expires></pbx-config>
XML
"$probe" --dir "$tmp/pbx" --extension 101:secret --extension 102:other \
  --seconds 90 >"$tmp/probe.out" 2>"$tmp/probe.log" &
pids="$pids $!"
for i in $(seq 600); do ss -H -uln | grep -q ":5060 " && break; sleep 0.1; done

# rows_of CONTACT-PORT: the status lines of registrations with that port.
rows_of() { sleep 0.5; grep -c "@127.0.0.1:$1" "$tmp/pbx/status.txt"; }

sipsak_usrloc() {
  local contact=sip:101@127.0.0.1:6400
  timeout 20 sipsak -U -i -C "$contact" -x 60 -s sip:101@127.0.0.1 \
    -u 101 -a secret -l 6400 || return 1
  [ "$(rows_of 6400)" = 1 ] || { cat "$tmp/pbx/status.txt"; return 1; }
  timeout 20 sipsak -U -i -C "$contact" -x 0 -s sip:101@127.0.0.1 \
    -u 101 -a secret -l 6400 || return 1
  [ "$(rows_of 6400)" = 0 ] || { cat "$tmp/pbx/status.txt"; return 1; }
  # A wrong password never registers.
  ! timeout 20 sipsak -U -i -C sip:101@127.0.0.1:6401 -x 60 \
    -s sip:101@127.0.0.1 -u 101 -a wrong -l 6401 || return 1
  [ "$(rows_of 6401)" = 0 ] || { cat "$tmp/pbx/status.txt"; return 1; }
}
if command -v sipsak >/dev/null; then
  check "sipsak registers and unregisters" sipsak_usrloc
else
  echo "sipsak not installed: its check skipped"
fi

# linphonec announces outbound, so it keeps the expiry it asked for,
# clamped to 30 s here, and refreshes it before it runs out.
linphonec_refresh() {
  local home=$tmp/lp
  mkdir -p "$home/.local/share/linphone"
  cat >"$home/linphonerc" <<RC
[sip]
sip_port=6300
sip_tcp_port=0
default_proxy=0
[proxy_0]
reg_proxy=<sip:127.0.0.1;transport=udp>
reg_identity=sip:102@localhost
reg_expires=3600
reg_sendregister=1
[auth_info_0]
username=102
passwd=other
realm=localhost
domain=localhost
RC
  # linphonec reads its commands from a terminal.
  (sleep 40; echo quit) | HOME=$home timeout 45 \
    script -qfec "linphonec -c $home/linphonerc -d 6" /dev/null \
    >"$tmp/lp.out" 2>&1 &
  local lp=$! first="" prev="" now i
  pids="$pids $lp"
  for i in $(seq 400); do
    now=$(awk '$4 ~ /@127.0.0.1:6300/ {print $5}' "$tmp/pbx/status.txt")
    [ -n "$now" ] && [ -z "$first" ] && first=$now
    # A refresh moves the row's date forward again.
    if [ -n "$prev" ] && [ -n "$now" ] && [ "$now" -gt $((prev + 5)) ]; then
      echo "registered with $first s left, refreshed from $prev to $now s"
      grep -q "Require: outbound" "$tmp/lp.out" || return 1
      [ "$first" -ge 43 ] && [ "$first" -le 46 ] || return 1
      kill $lp
      return 0
    fi
    [ -n "$now" ] && prev=$now
    sleep 0.1
  done
  cp "$tmp/lp.out" /tmp/b2r/lp-last.out
  grep -v "alsa\|odec\|encoder" "$tmp/lp.out" | tail -40
  cat "$tmp/pbx/status.txt"
  return 1
}
if command -v linphonec >/dev/null && command -v script >/dev/null; then
  check "linphonec registers and refreshes" linphonec_refresh
else
  echo "linphonec not installed: its check skipped"
fi

if [ $fail != 0 ]; then
  echo "--- probe log"; tail -40 "$tmp/probe.log"
fi
exit $fail

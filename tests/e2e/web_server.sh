#!/usr/bin/env bash
# The web server end to end (web_server.py): sessions and logins, files and
# downloads, hostile clients. Two servers in one network namespace: A with
# long sessions, a trusted address and many connection threads; B with
# session_timeout 4, no accept pacing and no administrator password.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
enter_netns "$@"
# Servers started here must not keep descriptors of the caller (a lock).
exec 9>&-
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

row() {  # row FOLDER TABLE ROW CONTENT
  mkdir -p "$1/$2"
  printf '<?xml version="1.0" encoding="utf-8"?>\n<row>%s</row>' "$4" >"$1/$2/$3.xml"
}
prepare() {  # prepare FOLDER SETTINGS
  bash "$src/scripts/first-extensions.sh" "$1"
  sed -i 's|</password>|</password><web_pass>web201</web_pass>|' "$1/extensions/1.xml"
  sed -i 's|</password>|</password><web_pass>web202</web_pass><admin>true</admin>|' "$1/extensions/2.xml"
  row "$1" user_alias 3 "<domain>1</domain><name>+15551234567</name><user>2</user>"
  printf 4 >"$1/user_alias/index.txt"
  row "$1" messages 1 "<user>1</user><filename>recordings/m1.wav</filename><new>true</new>"
  row "$1" messages 2 "<user>2</user><filename>recordings/m2.wav</filename><new>true</new>"
  printf 3 >"$1/messages/index.txt"
  row "$1" accesslist 1 "<adr>127.0.0.9</adr><mask>32</mask><type>false</type>"
  printf 2 >"$1/accesslist/index.txt"
  sed -i "s|</pbx-config>|$2</pbx-config>|" "$1/pbx.xml"
  mkdir -p "$1/html/sub" "$1/tftp" "$1/recordings"
  cp "$src"/tests/e2e/web/*.htm "$1/html/"
  echo AAA >"$1/html/sub/a.txt"
  head -c 239999 /dev/zero >"$1/tftp/small.bin"
  head -c 240000 /dev/zero >"$1/tftp/big.bin"
  printf 'GIF89a-picture' >"$1/recordings/pic.gif"
  printf 'RIFF-secret' >"$1/recordings/message.wav"
  printf 'RIFF-mine' >"$1/recordings/m1.wav"
  printf 'RIFF-theirs' >"$1/recordings/m2.wav"
}
a=$dir/a
b=$dir/b
prepare "$a" "<tcpcon_web>64</tcpcon_web><http_rate>0</http_rate><pw_trusted>127.0.0.2</pw_trusted>"
prepare "$b" "<session_timeout>4</session_timeout><http_rate>0</http_rate><ip_sip_udp_port>5070</ip_sip_udp_port><ip_sip_tcp_port>5070</ip_sip_tcp_port><ip_sip_tls_port>5071</ip_sip_tls_port><ip_snmp_port>0</ip_snmp_port><ip_tftp_port>0</ip_tftp_port>"
sed -i 's|<pw_pass>[^<]*</pw_pass>||' "$b/pbx.xml"
start_server "$a" --http-port 18080 --https-port 0 --log 9
pids+=("$server_pid")
echo "$server_pid" >"$a/pid"
start_server "$b" --http-port 18081 --https-port 0 --log 9
pids+=("$server_pid")
echo "$server_pid" >"$b/pid"
pw=$(awk '$1 == "admin" { print $2 }' "$a/extensions.txt")
timeout 200 /usr/bin/python3 "$src/tests/e2e/web_server.py" "$a" "$b" "$pw"

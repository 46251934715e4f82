#!/usr/bin/env bash
# Phones fetch their files: plain files and generated plug-and-play files
# over TFTP (tftp-hpa and atftp, IPv4 and IPv6), uploads refused until
# tftp_write is "true" (TFTP and HTTP PUT), the MAC path over a veth pair
# (a "*" extension bound for good, a second phone left without accounts),
# and provisioning over HTTP with and without Basic credentials.
set -euo pipefail
deravud=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/veth.sh"
enter_netns "$@"
exec 9>&-
for tool in tftp atftp curl; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 0; }
done
dir=$(mktemp -d)
trap 'stop_server; veth_cleanup; rm -rf "$dir"' EXIT
w=$dir/run
bash "$src/scripts/first-extensions.sh" "$w"
sed -i 's|</password>|</password><web_pass>web201</web_pass><mac>*</mac>|' "$w/extensions/1.xml"
sed -i 's|</password>|</password><web_pass>web202</web_pass>|' "$w/extensions/2.xml"
pass201=$(awk '$1 == "201" {print $2}' "$w/extensions.txt")
mkdir -p "$w/tftp" "$w/html"
head -c 1048576 /dev/urandom >"$w/tftp/big.bin"
echo "small file" >"$w/tftp/small.txt"
# The built-in entry with a MAC range for the phones of the veth pairs.
cat >"$w/html/pnp.xml" <<'XML'
<plug-and-play>
  <file name="generic.xml" encoding="xml">
    <pattern>generic############.xml</pattern>
    <vendor>generic</vendor>
    <pnp-vendor>generic</pnp-vendor>
    <pnp-url>{http-url}/generic{mac}.xml</pnp-url>
    <pnp-content-type>application/url</pnp-content-type>
  </file>
  <file name="plainhttp.cfg">
    <pattern>plainhttp.cfg</pattern>
    <protocol>http</protocol>
  </file>
  <mac-range vendor="generic">02005E</mac-range>
</plug-and-play>
XML
veth_phone ph1 10.77.0.1 10.77.0.2 02:00:5e:10:00:01
p1=$phone_pid
veth_phone ph2 10.78.0.1 10.78.0.2 02:00:5e:10:00:02
p2=$phone_pid

start_server "$w" --http-port 18080 --https-port 18443 --log 9
log=$w/stderr.txt
wait_for_text "$log" 10 "Open TFTP\|TFTP" || true
t=$dir/out
mkdir -p "$t"
ok() { echo "ok: $*"; }

# Plain files, both clients, both families.
timeout 60 tftp -m octet 127.0.0.1 69 -c get big.bin "$t/big1"
cmp "$w/tftp/big.bin" "$t/big1" || fail "tftp-hpa IPv4"
timeout 60 tftp -6 -m octet ::1 69 -c get big.bin "$t/big6"
cmp "$w/tftp/big.bin" "$t/big6" || fail "tftp-hpa IPv6"
timeout 60 atftp --get -r big.bin -l "$t/big2" 127.0.0.1 69
cmp "$w/tftp/big.bin" "$t/big2" || fail "atftp"
timeout 60 atftp --option "blksize 1428" --option "tsize 0" --get -r big.bin -l "$t/big3" 127.0.0.1 69 || true
cmp "$w/tftp/big.bin" "$t/big3" || fail "atftp with options: no 512-byte fallback"
curl -s -o "$t/big4" tftp://127.0.0.1/big.bin
cmp "$w/tftp/big.bin" "$t/big4" || fail "curl tftp"
ok "plain files"
out=$(timeout 20 tftp -m octet 127.0.0.1 69 -c get nothere.cfg "$t/none" 2>&1 || true)
echo "$out" | grep -q "Error code 1: File Not Found" || fail "missing file: $out"
ok "missing file"

# Uploads are off by default.
echo "uploaded" >"$dir/up.txt"
out=$( (cd "$dir" && timeout 20 tftp -m octet 127.0.0.1 69 -c put up.txt up.cfg) 2>&1 || true)
echo "$out" | grep -q "Access violation" || fail "TFTP put not refused: $out"
[ ! -e "$w/tftp/up.cfg" ] || fail "refused upload written"
code=$(curl -s -o /dev/null -w '%{http_code}' -T "$dir/up.txt" http://127.0.0.1:18080/tftp/up2.cfg)
[ "$code" = 403 ] || fail "PUT with tftp_write false: $code"
[ ! -e "$w/tftp/up2.cfg" ] || fail "refused PUT written"
ok "uploads refused"

# Generated files from loopback: no MAC, no accounts.
timeout 20 tftp -m octet 127.0.0.1 69 -c get generic02005e999999.xml "$t/gen0"
grep -q "<phone-settings" "$t/gen0" || fail "generated file: $(cat "$t/gen0")"
grep -q "auth-user" "$t/gen0" && fail "account data without a MAC"
ok "generated file without accounts"

# The MAC path: the first phone binds the "*" extension for good.
in_phone "$p1" timeout 20 tftp -m octet 10.77.0.1 69 -c get generic02005e100001.xml "$t/gen1"
grep -q "<auth-user>201</auth-user>" "$t/gen1" || fail "bound file: $(cat "$t/gen1")"
grep -q "<auth-password>$pass201</auth-password>" "$t/gen1" || fail "no SIP password"
grep -q "TFTP: Bound (permanent) 02005E100001 to sip:201@localhost" "$log" || fail "no binding line"
wait_for_text "$w/extensions/1.xml" 10 "02005E100001" || fail "mac not stored"
in_phone "$p2" timeout 20 tftp -m octet 10.78.0.1 69 -c get generic02005e100002.xml "$t/gen2"
grep -q "<phone-settings" "$t/gen2" || fail "second phone: no file"
grep -q "auth-user" "$t/gen2" && fail "second phone got accounts"
ok "MAC binding"

# Provisioning over HTTP.
u=http://127.0.0.1:18080/provisioning
hdr=$(curl -s -D - -o /dev/null $u/generic02005e100001.xml)
echo "$hdr" | grep -q "^HTTP/1.1 401" || fail "no 401: $hdr"
echo "$hdr" | grep -qi "Www-Authenticate: Basic REALM=\"deravud\"" || fail "realm: $hdr"
body=$(curl -s -u 201:web201 $u/generic02005e100001.xml)
echo "$body" | grep -q "<auth-user>201</auth-user>" || fail "web password: $body"
type=$(curl -s -o /dev/null -w '%{content_type}' -u 201:web201 $u/generic02005e100001.xml)
[ "$type" = text/xml ] || fail "content type $type"
code=$(curl -s -o /dev/null -w '%{http_code}' -u 201:web201 "$u/nothing.cfg")
[ "$code" = 404 ] || fail "no entry: $code"
# A wrong password waits 5 s; another connection is served meanwhile.
start=$(date +%s.%N)
curl -s -o "$t/wrong" -w '%{http_code}' -u 201:wrong $u/generic02005e100001.xml >"$t/wrong.code" &
wrong=$!
sleep 0.5
code=$(curl -s -o /dev/null -w '%{http_code}' -u 202:web202 $u/generic02005e100001.xml)
[ "$code" = 200 ] || fail "second connection: $code"
mid=$(date +%s.%N)
wait $wrong
end=$(date +%s.%N)
[ "$(cat "$t/wrong.code")" = 400 ] || fail "wrong password: $(cat "$t/wrong.code")"
grep -q "Check the password settings on your device" "$t/wrong" || fail "400 text"
python3 -c "import sys; a,m,e=map(float,sys.argv[1:]); sys.exit(0 if e-a>=4.9 and m-a<4 else 1)" "$start" "$mid" "$end" \
  || fail "timing: $start $mid $end"
# Another phone's file through "mac" needs the domain's provisioning password.
body=$(curl -s -u 202:web202 "$u/generic02005e100001.xml?mac=02005E100001")
echo "$body" | grep -q "<auth-user>202</auth-user>" || fail "mac argument honoured with a web password"
# HTTPS: an entry allowed over HTTP only is not found there.
body=$(curl -sk -u 201:web201 https://127.0.0.1:18443/provisioning/plainhttp.cfg)
echo "$body" | grep -q "File plainhttp.cfg not found" || fail "HTTP-only entry over HTTPS: $body"
body=$(curl -s -u 201:web201 http://127.0.0.1:18080/provisioning/plainhttp.cfg)
echo "$body" | grep -q "File plainhttp.cfg is empty" || fail "HTTP-only entry without template: $body"
body=$(curl -sk -u 201:web201 https://127.0.0.1:18443/provisioning/generic02005e100001.xml)
echo "$body" | grep -q "<auth-user>201</auth-user>" || fail "HTTPS file: $body"
ok "HTTP provisioning"

# Uploads switched on.
stop_server
sed -i 's|<tftp_write>[^<]*</tftp_write>||; s|</pbx-config>|<tftp_write>true</tftp_write></pbx-config>|' "$w/pbx.xml"
start_server "$w" --http-port 18080 --https-port 0 --log 9
(cd "$dir" && timeout 20 tftp -m octet 127.0.0.1 69 -c put up.txt up.cfg)
cmp "$dir/up.txt" "$w/tftp/up.cfg" || fail "TFTP upload"
head -c 5000 /dev/urandom >"$dir/up.bin"
(cd "$dir" && timeout 20 tftp -m octet 127.0.0.1 69 -c put up.bin sub/up.bin)
cmp "$dir/up.bin" "$w/tftp/sub/up.bin" || fail "TFTP upload in a folder"
code=$(curl -s -o /dev/null -w '%{http_code}' -T "$dir/up.bin" http://127.0.0.1:18080/tftp/up2.bin)
[ "$code" = 200 ] || fail "PUT: $code"
cmp "$dir/up.bin" "$w/tftp/up2.bin" || fail "PUT content"
ls "$w/tftp" | grep -q tmp && fail "temporary file left"
ok "uploads"
echo PASS

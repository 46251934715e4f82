#!/usr/bin/env bash
# TLS 1.2 (ECDHE over X25519 or P-256, AES-128-GCM) on the SIP port 5061
# and the HTTPS port 443 with real peers: openssl s_client with a resumed
# session, P-256 from openssl s_client and gnutls-cli, the fallback SCSV
# refused at TLS 1.0 (RFC 7507), a hello without null compression refused
# and the three resumption rows of the extended master secret (gnutls-cli
# for the one without it on both sides),
# curl, gnutls-cli at TLS 1.2 and at TLS 1.0 on the same server with the
# ServerHello's version and suite read from the wire, a SIP REGISTER with
# digest from Python's ssl, headless Chromium logging in over HTTPS, and
# no key material in the server's log.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${DERAVUD_TLS_INNER:-}" != 1 ]; then
  for tool in gnutls-cli openssl curl python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_TLS_INNER=1 exec timeout 200 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
exec 9>&-
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/tls.sh"
failed=0
capture_pid=
trap '[ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null; stop_server; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
check() {  # check NAME COMMAND...: runs the command, counts a failure
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=$((failed + 1)); fi
}
run=$tmp/run
bash "$src/scripts/first-extensions.sh" "$run"
put_server_pem "$run"
mkdir -p "$run/html"
cp "$src"/tests/e2e/web/*.htm "$run/html/"
start_server "$run" --log 9
tls12_gnutls='NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+ECDHE-RSA:+CURVE-X25519:+COMP-NULL:+SIGN-RSA-SHA256'

# openssl s_client: the suite and version, then a resumed session.
openssl_case() {  # openssl_case PORT
  local port=$1
  rm -f "$tmp/sess"
  echo | timeout 10 openssl s_client -connect 127.0.0.1:$port -tls1_2 \
    -cipher ECDHE-RSA-AES128-GCM-SHA256 -sess_out "$tmp/sess" >"$tmp/o1.txt" 2>&1
  grep -q "Protocol  *: TLSv1.2" "$tmp/o1.txt" &&
    grep -q "Cipher  *: ECDHE-RSA-AES128-GCM-SHA256" "$tmp/o1.txt" &&
    grep -q "Server Temp Key: X25519" "$tmp/o1.txt" &&
    grep -q "Extended master secret: yes" "$tmp/o1.txt" || return 1
  echo | timeout 10 openssl s_client -connect 127.0.0.1:$port -tls1_2 \
    -cipher ECDHE-RSA-AES128-GCM-SHA256 -sess_in "$tmp/sess" >"$tmp/o2.txt" 2>&1
  grep -q "^Reused, TLSv1.2" "$tmp/o2.txt"
}
check "openssl s_client on the SIP port, resumed" openssl_case 5061
check "openssl s_client on the HTTPS port, resumed" openssl_case 443

# P-256 alone from either tool: TLS 1.2 over it, not TLS 1.0.
openssl_p256() {  # openssl_p256 PORT
  echo | timeout 10 openssl s_client -connect 127.0.0.1:$1 -groups P-256 \
    >"$tmp/p256.txt" 2>&1
  grep -q "Protocol  *: TLSv1.2" "$tmp/p256.txt" &&
    grep -q "Cipher  *: ECDHE-RSA-AES128-GCM-SHA256" "$tmp/p256.txt" &&
    grep -q "Server Temp Key: ECDH, prime256v1" "$tmp/p256.txt"
}
check "openssl s_client -groups P-256 on the SIP port" openssl_p256 5061
check "openssl s_client -groups P-256 on the HTTPS port" openssl_p256 443
# Both offered: X25519 is chosen.
openssl_both() {
  echo | timeout 10 openssl s_client -connect 127.0.0.1:5061 \
    -groups P-256:X25519 >"$tmp/both.txt" 2>&1
  grep -q "Server Temp Key: X25519" "$tmp/both.txt"
}
check "openssl s_client -groups P-256:X25519 gets X25519" openssl_both

# RFC 7507: a TLS 1.0 hello with the fallback SCSV gets alert 86.
gnutls_fallback() {
  (sip_options 5061; sleep 1) | tls_cli "$tmp/fb.log" "$tls_3des:%FALLBACK_SCSV" \
    5061 --insecure >"$tmp/fb.out" 2>&1
  grep -qi "inappropriate fallback" "$tmp/fb.out" "$tmp/fb.log" &&
    ! grep -q "^SIP/2.0" "$tmp/fb.out"
}
check "gnutls-cli TLS 1.0 with the fallback SCSV: inappropriate_fallback" gnutls_fallback
# (OpenSSL here has no 3DES; the SCSV is refused before a suite is chosen.)
openssl_fallback() {
  echo | timeout 10 openssl s_client -connect 127.0.0.1:5061 -tls1 -fallback_scsv \
    -cipher 'AES128-SHA:@SECLEVEL=0' >"$tmp/ofb.txt" 2>&1
  grep -q "alert inappropriate fallback.*SSL alert number 86" "$tmp/ofb.txt"
}
check "openssl s_client -tls1 -fallback_scsv: inappropriate_fallback" openssl_fallback

# Hand-made hellos and the alert each gets on the wire: the fallback SCSV
# at TLS 1.0 and 1.1 (86), the SCSV at TLS 1.2 (a ServerHello), deflate
# alone (illegal_parameter, 47), deflate before null (a ServerHello).
raw_hellos() {
  timeout 20 /usr/bin/python3 - <<'PY'
import socket, struct
def hello(version, suites, compressions):
    ext = bytes.fromhex("000a00040002001d000d000400020401")
    body = (version + b"\x07" * 32 + b"\x00" + struct.pack(">H", len(suites)) + suites
            + bytes([len(compressions)]) + compressions + struct.pack(">H", len(ext)) + ext)
    msg = b"\x01" + struct.pack(">I", len(body))[1:] + body
    return b"\x16\x03\x01" + struct.pack(">H", len(msg)) + msg
rows = [
    (b"\x03\x01", "000a5600", "00", "15030100020256"),
    (b"\x03\x02", "5600000a", "00", "15030100020256"),
    (b"\x03\x03", "c02f5600", "00", "160303"),
    (b"\x03\x03", "c02f000a", "01", "1503010002022f"),
    (b"\x03\x01", "000a", "01", "1503010002022f"),
    (b"\x03\x03", "c02f000a", "0100", "160303"),
]
bad = 0
for version, suites, comp, want in rows:
    s = socket.create_connection(("127.0.0.1", 5061), timeout=10)
    s.sendall(hello(version, bytes.fromhex(suites), bytes.fromhex(comp)))
    got = b""
    while len(got) < len(want) // 2:
        chunk = s.recv(4096)
        if not chunk:
            break
        got += chunk
    s.close()
    if not got.hex().startswith(want):
        print("hello", version.hex(), suites, comp, "got", got[:8].hex(), "want", want)
        bad += 1
raise SystemExit(bad)
PY
}
check "hand-made hellos: fallback SCSV and compression" raw_hellos

# Resumption and the extended master secret (RFC 7627 5.3), one row each:
# the session made with it and offered back without it is refused with a
# handshake_failure alert; made without it and offered with it, a full
# handshake; without it both times, resumed. OpenSSL drops the extension
# under a configuration of its own for one of the two connections.
printf '%s\n' 'openssl_conf = conf_init' '[conf_init]' 'ssl_conf = ssl_init' \
  '[ssl_init]' 'system_default = no_ems' '[no_ems]' \
  'Options = -ExtendedMasterSecret' >"$tmp/no_ems.cnf"
ems_connect() {  # ems_connect CONF(with|without) SESSION-OPTION FILE OUT
  local conf=/dev/null
  [ "$1" = without ] && conf=$tmp/no_ems.cnf
  echo | OPENSSL_CONF=$conf timeout 10 openssl s_client -connect 127.0.0.1:5061 \
    -tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256 "$2" "$3" >"$4" 2>&1
}
ems_case() {  # ems_case MADE OFFERED EXPECTED(refused|new|reused)
  rm -f "$tmp/ems.sess"
  ems_connect "$1" -sess_out "$tmp/ems.sess" "$tmp/ems1.txt"
  grep -q "^New, TLSv1.2" "$tmp/ems1.txt" || return 1
  if [ "$1" = with ]; then
    grep -q "Extended master secret: yes" "$tmp/ems1.txt" || return 1
  else
    grep -q "Extended master secret: no" "$tmp/ems1.txt" || return 1
  fi
  ems_connect "$2" -sess_in "$tmp/ems.sess" "$tmp/ems2.txt"
  case $3 in
    # "SSL alert number 40": the server's handshake_failure, received.
    refused) grep -q "alert handshake failure.*SSL alert number 40" "$tmp/ems2.txt" &&
               ! grep -q "^Reused" "$tmp/ems2.txt" ;;
    new) grep -q "^New, TLSv1.2" "$tmp/ems2.txt" &&
           grep -q "Extended master secret: yes" "$tmp/ems2.txt" ;;
    reused) grep -q "^Reused, TLSv1.2" "$tmp/ems2.txt" ;;
  esac
}
check "EMS session offered back without EMS: handshake_failure" ems_case with without refused
check "non-EMS session offered with EMS: full handshake" ems_case without with new
check "non-EMS session offered without EMS (openssl): resumed" ems_case without without reused
gnutls_no_ems() {
  tls_cli "$tmp/nems.log" 'NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_SESSION_HASH' 5061 \
    --insecure --resume </dev/null >"$tmp/nems.out" 2>&1
  grep -q "This is a resumed session" "$tmp/nems.out" "$tmp/nems.log"
}
check "non-EMS session offered without EMS (gnutls-cli): resumed" gnutls_no_ems

# SIP OPTIONS through openssl at TLS 1.2.
sip_openssl() {
  (sip_options 5061; sleep 1) | timeout 10 openssl s_client -quiet \
    -connect 127.0.0.1:5061 -tls1_2 >"$tmp/sip.txt" 2>/dev/null
  grep -q "^SIP/2.0 200" "$tmp/sip.txt"
}
check "SIP OPTIONS over TLS 1.2 (openssl)" sip_openssl

curl_case() {
  # The first answer sets a session cookie and sends the browser back.
  timeout 10 curl -s -k --tlsv1.2 --tls-max 1.2 -L --max-redirs 3 \
    -c "$tmp/jar" -b "$tmp/jar" -o "$tmp/login.htm" https://127.0.0.1/login.htm &&
    grep -q LOGIN-PAGE "$tmp/login.htm"
}
check "curl fetches the login page at TLS 1.2" curl_case

# gnutls-cli at both versions on one server; the wire shows the choice.
have_tshark=0
if command -v tshark >/dev/null; then
  tshark -i lo -f "tcp port 5061" -w "$tmp/wire.pcap" >/dev/null 2>"$tmp/shark.err" &
  capture_pid=$!
  # tshark starts slowly on a loaded machine: the handshakes wait for it.
  check "tshark captures" wait_for_text "$tmp/shark.err" 60 "Capturing on"
  have_tshark=1
fi
gnutls_case() {  # gnutls_case PRIORITY EXPECTED
  (sip_options 5061; sleep 1) | tls_cli "$tmp/g.log" "$1" 5061 --insecure >"$tmp/g.out"
  grep -q "^SIP/2.0 200" "$tmp/g.out" && [ "$(tls_suite_of "$tmp/g.log")" = "$2" ]
}
check "gnutls-cli TLS 1.2" gnutls_case "$tls12_gnutls" \
  "(TLS1.2-X.509)-(ECDHE-X25519)-(RSA-SHA256)-(AES-128-GCM)"
check "gnutls-cli P-256 only" gnutls_case "NORMAL:-GROUP-ALL:+GROUP-SECP256R1" \
  "(TLS1.2-X.509)-(ECDHE-SECP256R1)-(RSA-SHA256)-(AES-128-GCM)"
check "gnutls-cli TLS 1.0 3DES" gnutls_case "$tls_3des" "(TLS1.0-X.509)-(RSA)-(3DES-CBC)-(SHA1)"
check "gnutls-cli TLS 1.0 RC4" gnutls_case "$tls_rc4_sha" "(TLS1.0-X.509)-(RSA)-(ARCFOUR-128)-(SHA1)"
wire_case() {
  sleep 1
  kill -INT "$capture_pid" 2>/dev/null
  wait "$capture_pid" 2>/dev/null
  capture_pid=
  tshark -r "$tmp/wire.pcap" -Y "tls.handshake.type == 2" \
    -T fields -e tls.handshake.version -e tls.handshake.ciphersuite \
    >"$tmp/hellos.txt" 2>/dev/null
  grep -q "^0x0303.*0xc02f" "$tmp/hellos.txt" &&
    grep -q "^0x0301.*0x000a" "$tmp/hellos.txt" &&
    grep -q "^0x0301.*0x0005" "$tmp/hellos.txt"
}
[ $have_tshark = 1 ] && check "ServerHello versions and suites on the wire" wire_case

# REGISTER with digest from Python's ssl at TLS 1.2.
pass201=$(awk '$1 == 201 { print $2 }' "$run/extensions.txt")
python_register() {
  timeout 20 /usr/bin/python3 - "$pass201" <<'PY'
import hashlib, re, socket, ssl, sys
pw = sys.argv[1]
ctx = ssl.create_default_context()
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
ctx.minimum_version = ctx.maximum_version = ssl.TLSVersion.TLSv1_2
s = ctx.wrap_socket(socket.create_connection(("127.0.0.1", 5061)))
assert s.version() == "TLSv1.2" and s.cipher()[0] == "ECDHE-RSA-AES128-GCM-SHA256", s.cipher()
port = s.getsockname()[1]
def register(cseq, auth=""):
    msg = ("REGISTER sip:127.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/TLS 127.0.0.1:%d;branch=z9hG4bK%d\r\n"
           "From: <sip:201@127.0.0.1>;tag=py1\r\nTo: <sip:201@127.0.0.1>\r\n"
           "Call-ID: tls12-register@py\r\nCSeq: %d REGISTER\r\nMax-Forwards: 70\r\n"
           "Contact: <sip:201@127.0.0.1:%d;transport=tls>\r\nExpires: 60\r\n%s"
           "Content-Length: 0\r\n\r\n") % (port, cseq, cseq, port, auth)
    s.sendall(msg.encode())
    data = b""
    while b"\r\n\r\n" not in data:
        data += s.recv(65536)
    return data.decode(errors="replace")
r = register(1)
assert r.startswith("SIP/2.0 401"), r
realm = re.search(r'realm="([^"]*)"', r).group(1)
nonce = re.search(r'nonce="([^"]*)"', r).group(1)
h = lambda t: hashlib.md5(t.encode()).hexdigest()
ha1, ha2 = h("201:%s:%s" % (realm, pw)), h("REGISTER:sip:127.0.0.1")
extra = ""
if "qop=" in r:
    resp = h("%s:%s:00000001:c0ffee:auth:%s" % (ha1, nonce, ha2))
    extra = ', qop=auth, nc=00000001, cnonce="c0ffee"'
else:
    resp = h("%s:%s:%s" % (ha1, nonce, ha2))
r = register(2, 'Authorization: Digest username="201", realm="%s", nonce="%s", '
             'uri="sip:127.0.0.1", response="%s", algorithm=MD5%s\r\n'
             % (realm, nonce, resp, extra))
assert r.startswith("SIP/2.0 200"), r
PY
}
check "REGISTER with digest over TLS 1.2 (python ssl)" python_register

browser_case() {
  local pw
  pw=$(awk '$1 == "admin" { print $2 }' "$run/extensions.txt")
  PYTHONPATH=$src/tests/e2e/lib timeout 60 /usr/bin/python3 - "$pw" <<'PY'
import sys
from browser import Browser
with Browser(extra_args=["--ignore-certificate-errors"]) as b:
    b.goto("https://127.0.0.1/login.htm")
    assert "LOGIN-PAGE" in b.html(), b.html()
    b.fill("input[name=login_account]", "admin")
    b.fill("input[name=login_password]", sys.argv[1])
    b.submit("form")
    assert b.wait_for(lambda: b.url().endswith("/reg_index.htm")), b.url()
PY
}
[ -x /usr/bin/chromium ] && check "Chromium logs in over HTTPS" browser_case

no_keys() {
  ! grep -qiE "master secret|pre.?master|private" "$run/stderr.txt"
}
check "no key material in the log" no_keys
echo "tls12: $failed failed"
[ $failed = 0 ]

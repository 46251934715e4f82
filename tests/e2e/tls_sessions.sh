#!/usr/bin/env bash
# TLS 1.0 on the SIP port 5061 and the HTTPS port 443 with GnuTLS peers: the
# key and certificate a fresh folder makes, the three suites and the
# server's preference, the refused offers, resumption, renegotiation
# refused, hand-made hellos (SSL 3.0 version, unsupported suite, SSLv2
# format, oversized record, a hello and then silence), sipsak OPTIONS and
# REGISTER with digest over TLS, the certificate, pipelined requests and a
# 5 MB streamed download over HTTPS, and no key material in the server's
# log.
# Args: path of deravud, build dir.
set -u
deravud=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${DERAVUD_TLS_INNER:-}" != 1 ]; then
  for tool in gnutls-cli sipsak openssl wget python3; do
    command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 0; }
  done
  unshare -n true 2>/dev/null || { echo "no network namespace: skipped"; exit 0; }
  DERAVUD_TLS_INNER=1 exec timeout 240 unshare -n -- bash "$0" "$1" "$2"
fi
ip link set lo up
tmp=$(mktemp -d)
. "$src/tests/e2e/lib/server.sh"
. "$src/tests/e2e/lib/tls.sh"
failed=0
trap 'stop_server; [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT
check() {  # check NAME COMMAND...: runs the command, counts a failure
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=$((failed + 1)); fi
}
run=$tmp/run
bash "$src/scripts/first-extensions.sh" "$run"
# A file for a streamed download.
mkdir -p "$run/tftp"
head -c 5000000 /dev/urandom >"$run/tftp/big.bin"
start_server "$run" --log 9

# 1. The fresh folder's own key and certificate.
generated() {
  [ "$(stat -c %a "$run/server.pem")" = 600 ] &&
    openssl x509 -in "$run/server.pem" -noout -text >"$tmp/x509.txt" &&
    grep -q "sha256WithRSAEncryption" "$tmp/x509.txt" &&
    grep -q "Public-Key: (2048 bit)" "$tmp/x509.txt" &&
    grep -q "DNS:localhost" "$tmp/x509.txt" &&
    grep -q "IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1" "$tmp/x509.txt" &&
    openssl rsa -in "$run/server.pem" -check -noout 2>&1 | grep -q "RSA key ok" &&
    openssl verify -CAfile "$run/server.pem" "$run/server.pem" | grep -q ": OK" &&
    grep -q "Generated a new server key and certificate for" "$run/stderr.txt" &&
    ! grep -q "Error reading certificate file" "$run/stderr.txt"
}
check "fresh folder generates server.pem" generated
fingerprint=$(openssl x509 -in "$run/server.pem" -noout -fingerprint -sha256)

# 2. Each suite carries an OPTIONS; the server's preference wins.
suite_case() {  # suite_case PRIORITY EXPECTED
  (sip_options 5061; sleep 1) | tls_cli "$tmp/s.log" "$1" 5061 --insecure >"$tmp/s.out"
  grep -q "^SIP/2.0 200" "$tmp/s.out" && [ "$(tls_suite_of "$tmp/s.log")" = "$2" ]
}
check "3DES" suite_case "$tls_3des" "(TLS1.0-X.509)-(RSA)-(3DES-CBC)-(SHA1)"
check "RC4 SHA" suite_case "$tls_rc4_sha" "(TLS1.0-X.509)-(RSA)-(ARCFOUR-128)-(SHA1)"
check "RC4 MD5" suite_case "$tls_rc4_md5" "(TLS1.0-X.509)-(RSA)-(ARCFOUR-128)-(MD5)"
check "server prefers 3DES" suite_case "$tls_mixed" "(TLS1.0-X.509)-(RSA)-(3DES-CBC)-(SHA1)"

# 3. The certificate verifies against itself for both loopback addresses.
verified() {  # verified HOST
  tls_cli "$tmp/v.log" "$tls_3des" 5061 --x509cafile="$run/server.pem" \
    </dev/null >/dev/null 2>&1 || true
  grep -q "The certificate is trusted" "$tmp/v.log"
}
check "verified at 127.0.0.1" verified
verify_v6() {
  SSLKEYLOGFILE=$tmp/keys.log timeout 10 gnutls-cli --priority "$tls_3des" -p 5061 \
    --logfile="$tmp/v6.log" --x509cafile="$run/server.pem" ::1 </dev/null >/dev/null 2>&1
  grep -q "The certificate is trusted" "$tmp/v6.log"
}
check "verified at ::1" verify_v6

# 4. Offers without an acceptable suite get alert 40.
refused() {  # refused PRIORITY
  tls_cli "$tmp/r.log" "$1" 5061 --insecure </dev/null >/dev/null 2>&1
  grep -q "Received alert \[40\]" "$tmp/r.log"
}
check "TLS 1.0 AES only" refused 'NORMAL:-VERS-ALL:+VERS-TLS1.0'
check "null suites" refused 'NONE:+VERS-TLS1.0:+NULL:+MD5:+SHA1:+RSA:+COMP-NULL:+SIGN-ALL:%PROFILE_VERY_WEAK'
check "anonymous DH" refused 'NONE:+VERS-TLS1.0:+ANON-DH:+ARCFOUR-128:+MD5:+COMP-NULL:%PROFILE_VERY_WEAK'
openssl_refused() {
  timeout 5 openssl s_client -tls1 -cipher 'ALL:@SECLEVEL=0' -connect 127.0.0.1:5061 \
    </dev/null 2>&1 | grep -q "alert number 40"
}
check "openssl TLS 1.0 offer" openssl_refused

# 5. Resumption within the lifetime.
resumed() {
  tls_cli "$tmp/res.log" "$tls_3des" 5061 --insecure --resume </dev/null >"$tmp/res.out" 2>&1
  grep -q "This is a resumed session" "$tmp/res.out" "$tmp/res.log"
}
check "resumed session" resumed

# 6. Renegotiation is refused with a warning, never a fatal alert.
renegotiation() {
  (sip_options 5061; sleep 1) | tls_cli "$tmp/reneg.log" "$tls_3des" 5061 --insecure \
    --rehandshake >/dev/null 2>&1
  grep -q "Received alert \[100\]" "$tmp/reneg.log" &&
    ! grep -q "fatal alert has been received" "$tmp/reneg.log"
}
check "renegotiation refused" renegotiation

# 7. Hand-made hellos and bad records on raw sockets.
probe() {
  python3 - "$@" <<'PY'
import os, socket, struct, sys, time

def hello(record_version, client_version, suites, sid=b""):
    body = client_version + os.urandom(32) + bytes([len(sid)]) + sid
    body += struct.pack(">H", 2 * len(suites)) + b"".join(struct.pack(">H", s) for s in suites)
    body += b"\x01\x00"
    msg = b"\x01" + struct.pack(">I", len(body))[1:] + body
    return b"\x16" + record_version + struct.pack(">H", len(msg)) + msg

def split(record, size=16384):
    # The record's message cut into records of at most size bytes.
    msg = record[5:]
    return b"".join(record[:3] + struct.pack(">H", len(msg[i:i + size])) + msg[i:i + size]
                    for i in range(0, len(msg), size))

def exchange(data, wait=2.0):
    s = socket.create_connection(("127.0.0.1", 5061))
    s.sendall(data)
    s.settimeout(wait)
    got = b""
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            got += b
    except socket.timeout:
        pass
    return got

case = sys.argv[1]
if case == "version":
    assert exchange(hello(b"\x03\x00", b"\x03\x00", [0x000A])) == bytes.fromhex("15030100020246")
elif case == "suite":
    assert exchange(hello(b"\x03\x01", b"\x03\x01", [0x0003])) == bytes.fromhex("15030100020228")
elif case == "record_version":
    got = exchange(hello(b"\x03\x00", b"\x03\x01", [0x000A]))
    assert got[:11] == bytes.fromhex("160301004a020000460301"), got[:11].hex()
elif case == "long_list":
    got = exchange(split(hello(b"\x03\x01", b"\x03\x01", [0x1300 + i % 200 for i in range(10000)] + [0x000A])))
    assert got[:1] == b"\x16" and got[76:78] == b"\x00\x0a", got[:80].hex()
elif case == "sslv2":
    challenge = os.urandom(16)
    body = b"\x01\x03\x01" + struct.pack(">HHH", 3, 0, 16) + b"\x00\x00\x0a" + challenge
    got = exchange(b"\x80" + bytes([len(body)]) + body)
    assert got[:6] == bytes.fromhex("160301004a02"), got[:6].hex()
    assert b"\x16\x03\x01\x00\x04\x0e\x00\x00\x00" in got
elif case == "overflow":
    assert exchange(b"\x16\x03\x01\x48\x01") == bytes.fromhex("15030100020216")
elif case == "silence":
    start = time.time()
    got = exchange(hello(b"\x03\x01", b"\x03\x01", [0x000A]), wait=20)
    took = time.time() - start
    assert got[:1] == b"\x16" and 9 <= took <= 12.5, took
elif case == "random":
    for n in range(20):
        got = exchange(os.urandom(300 + 37 * n), wait=1)
        assert got == b"" or got[:1] == b"\x15", got[:8].hex()
PY
}
for c in version suite record_version long_list sslv2 overflow random; do
  check "raw $c" probe $c
done
check "a hello, then silence: closed at the deadline" probe silence
grep -q "TLS: handshake with 127.0.0.1:[0-9]* not completed in 10 s" "$run/stderr.txt" ||
  { echo "FAIL no deadline log line"; failed=$((failed + 1)); }

# 8. sipsak: OPTIONS, and REGISTER with digest, over TLS.
tls_default_priority "$tls_3des"
pass201=$(awk '$1 == 201 { print $2 }' "$run/extensions.txt")
sipsak_options() {
  timeout 10 sipsak -E tls --tls-ignore-cert-failure -s sip:201@127.0.0.1:5061 -vv \
    >"$tmp/sipsak.out" 2>&1
  grep -q "SIP/2.0 200" "$tmp/sipsak.out"
}
check "sipsak OPTIONS" sipsak_options
sipsak_register() {
  timeout 10 sipsak -U -E tls --tls-ignore-cert-failure -s sip:201@localhost:5061 \
    -u 201 -a "$pass201" -vv >"$tmp/register.out" 2>&1
  # Challenged ("authorizing"), then granted.
  grep -q "^authorizing" "$tmp/register.out" &&
    grep -q "All usrloc tests completed successful" "$tmp/register.out"
}
check "sipsak REGISTER with digest" sipsak_register
tls_default_priority

# 9. HTTPS: the certificate as text, with wget and with gnutls-cli.
https_wget() {
  timeout 10 wget -q --no-check-certificate --secure-protocol=TLSv1 \
    --ciphers="$tls_3des" -O "$tmp/wget-cert.txt" https://127.0.0.1/cert.txt &&
    [ "$(openssl x509 -in "$tmp/wget-cert.txt" -noout -fingerprint -sha256)" = "$fingerprint" ]
}
check "cert.txt with wget" https_wget
cert_text() {
  (printf 'GET /cert.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'; sleep 1) |
    tls_cli "$tmp/c.log" "$tls_3des" 443 --insecure >"$tmp/cert.out" 2>/dev/null
  sed -n '/-----BEGIN CERTIFICATE-----/,/-----END CERTIFICATE-----/p' "$tmp/cert.out" | tr -d '\r' >"$tmp/cert.txt"
  [ "$(openssl x509 -in "$tmp/cert.txt" -noout -fingerprint -sha256)" = "$fingerprint" ]
}
check "cert.txt over HTTPS" cert_text
pipelined() {
  (printf 'GET /cert.txt HTTP/1.1\r\nHost: a\r\n\r\nGET /cert.txt HTTP/1.1\r\nHost: a\r\n\r\n'; sleep 1) |
    tls_cli "$tmp/p.log" "$tls_rc4_sha" 443 --insecure >"$tmp/pipelined.out" 2>/dev/null
  [ "$(grep -c '^HTTP/1.1 200' "$tmp/pipelined.out")" = 2 ]
}
check "two pipelined requests over HTTPS" pipelined
download() {
  timeout 30 wget -q --no-check-certificate --secure-protocol=TLSv1 \
    --ciphers="$tls_3des" -O "$tmp/big.bin" https://127.0.0.1/tftp/big.bin &&
    [ "$(md5sum <"$tmp/big.bin")" = "$(md5sum <"$run/tftp/big.bin")" ]
}
check "5 MB streamed download over HTTPS" download

# 10. No key material reached the log.
no_secrets() {
  local secret
  [ -s "$tmp/keys.log" ] || return 1
  for secret in $(awk '$1 == "CLIENT_RANDOM" { print $3 }' "$tmp/keys.log"); do
    grep -rqi "$secret" "$run/stderr.txt" "$run/log" 2>/dev/null && return 1
  done
  for line in $(sed -n '/BEGIN RSA PRIVATE KEY/,/END RSA/p' "$run/server.pem" | sed '1d;$d' | head -5); do
    grep -rqF "$line" "$run/stderr.txt" "$run/log" 2>/dev/null && return 1
  done
  return 0
}
check "no master secret or key line in the log" no_secrets

# 11. A second start keeps the pair.
stop_server
start_server "$run" --log 5
same_key() {
  [ "$(openssl x509 -in "$run/server.pem" -noout -fingerprint -sha256)" = "$fingerprint" ] &&
    ! grep -q "Generated a new server key" "$run/stderr.txt"
}
check "second start keeps server.pem" same_key
stop_server

echo "tls_sessions: $failed failed"
[ "$failed" = 0 ]

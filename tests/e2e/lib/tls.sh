# Helpers of the end-to-end scripts that speak TLS to the server with the
# GnuTLS tools. Source it after setting tmp (a scratch folder). Every tool
# runs with a GnuTLS system configuration of the test's own (the machine's
# may disable suites): $tmp/gnutls.conf, rewritten by tls_default_priority.

tls_3des='NONE:+VERS-TLS1.0:+3DES-CBC:+SHA1:+RSA:+COMP-NULL:+SIGN-ALL'
tls_rc4_sha='NONE:+VERS-TLS1.0:+ARCFOUR-128:+SHA1:+RSA:+COMP-NULL:+SIGN-ALL'
tls_rc4_md5='NONE:+VERS-TLS1.0:+ARCFOUR-128:+MD5:+RSA:+COMP-NULL:+SIGN-ALL'
tls_mixed='NORMAL:-VERS-ALL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA'

# tls_default_priority [PRIORITY]: the priority tools use when they name
# none (sipsak, wget); without an argument, GnuTLS's own default.
tls_default_priority() {
  printf '[overrides]\n' >"$tmp/gnutls.conf"
  [ -n "${1:-}" ] && printf 'default-priority-string = %s\n' "$1" >>"$tmp/gnutls.conf"
  export GNUTLS_SYSTEM_PRIORITY_FILE=$tmp/gnutls.conf
}
tls_default_priority

# tls_cli LOG PRIORITY PORT [gnutls-cli options]: gnutls-cli to 127.0.0.1
# with its log in LOG, so that standard input and output carry only the
# data; ends after 10 s at most.
tls_cli() {
  local log=$1 priority=$2 port=$3
  shift 3
  SSLKEYLOGFILE=$tmp/keys.log timeout 10 gnutls-cli --priority "$priority" \
    -p "$port" --logfile="$log" "$@" 127.0.0.1
}

# sip_options PORT: an OPTIONS request to 201 over TLS, as text.
sip_options() {
  printf 'OPTIONS sip:201@127.0.0.1:%s SIP/2.0\r\nVia: SIP/2.0/TLS 127.0.0.1:5999;branch=z9hG4bK%s\r\nFrom: <sip:probe@127.0.0.1>;tag=%s\r\nTo: <sip:201@127.0.0.1>\r\nCall-ID: %s@probe\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n' \
    "$1" "$RANDOM$RANDOM" "$RANDOM" "$RANDOM$RANDOM"
}

# tls_suite_of LOG: the suite gnutls-cli logged, e.g.
# (TLS1.0-X.509)-(RSA)-(3DES-CBC)-(SHA1).
tls_suite_of() { sed -n 's/^- Description: //p' "$1" | head -1; }

# The one key and certificate of this test run for fresh folders that do
# not test generation: put_server_pem FOLDER.
put_server_pem() {
  local shared=/tmp/deravud_test_server.pem t
  if [ ! -s "$shared" ]; then
    t=$(mktemp /tmp/deravud_pem_XXXXXX)
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t.key" -out "$t.crt" \
      -days 3650 -subj /CN=test.pbx >/dev/null 2>&1 &&
      openssl rsa -traditional -in "$t.key" >>"$t.crt" 2>/dev/null &&
      mv "$t.crt" "$shared"
    rm -f "$t" "$t.key" "$t.crt"
  fi
  mkdir -p "$1"
  [ -e "$1/server.pem" ] || cp "$shared" "$1/server.pem"
}

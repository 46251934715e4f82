// The installation's own key and self-signed certificate.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <ctime>

#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "tls/der.h"
#include "tls/server_certificate.h"

namespace {

const str oid_sha256_rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9);
const str oid_rsa_encryption("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);
const str oid_common_name("\x55\x04\x03", 3);
const str oid_basic_constraints("\x55\x1D\x13", 3);
const str oid_key_usage("\x55\x1D\x0F", 3);
const str oid_ext_key_usage("\x55\x1D\x25", 3);
const str oid_subject_alt_name("\x55\x1D\x11", 3);
const str oid_server_auth("\x2B\x06\x01\x05\x05\x07\x03\x01", 8);
const str oid_client_auth("\x2B\x06\x01\x05\x05\x07\x03\x02", 8);

str seq(const str& contents) { return der_encode(der_tag_sequence, contents); }
str oid(const str& value) { return der_encode(der_tag_oid, value); }
str integer(const bigint& v) { return der_integer(bigint_to_byte_str(v)); }

// Accepts the characters of the ASN.1 PrintableString type. A host name with an underscore fails
// here, and name() then encodes it as UTF-8.
bool printable(const str& s) {
  for (int i = 0; i < s.length(); i++) {
    char c = char(s[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || str(" '()+,-./:=?").contains(c);
    if (!ok) return false;
  }
  return true;
}

// A name with a single part: a sequence holding a set, which holds the pair of attribute type and
// value. make_server_pem uses it for issuer and subject alike, as a self-signed certificate needs
// the two equal.
str name(const str& host) {
  int tag = printable(host) ? der_tag_printable_string : der_tag_utf8_string;
  return seq(der_encode(der_tag_set,
                        seq(oid(oid_common_name) + der_encode(tag, host))));
}

str time_value(int64_t t) {
  time_t tt = time_t(t);
  struct tm tm;
  gmtime_r(&tt, &tm);
  int year = tm.tm_year + 1900;
  // X.509 writes dates through 2049 as UTCTime with a two-digit year and later ones as
  // GeneralizedTime: 2049 becomes "49", 2050 stays "2050". Both end in Z, so the fields must come
  // from gmtime_r and not from local time.
  if (year >= 1950 && year < 2050)
    return der_encode(
        der_tag_utc_time,
        str::format("%02d%02d%02d%02d%02d%02dZ", year % 100, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
  return der_encode(
      der_tag_generalized_time,
      str::format("%04d%02d%02d%02d%02d%02dZ", year, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec));
}

str extension(const str& id, bool critical, const str& value) {
  str body = oid(id);
  // The flag defaults to false, and DER leaves out a default value, so it is written only when
  // true.
  if (critical) body += str("\x01\x01\xFF", 3);
  return seq(body + der_encode(der_tag_octet_string, value));
}

str public_key_info(const rsa_key_record& key) {
  str rsa_key = seq(integer(key.n) + integer(key.e));
  // The zero byte before the key says that the bit string has no unused bits at its end.
  return seq(seq(oid(oid_rsa_encryption) + str("\x05\x00", 2)) +
             der_encode(der_tag_bit_string, str::x_00 + rsa_key));
}

str private_key_der(const rsa_key_record& key) {
  // PKCS#1 stores q^-1 mod p, while the record holds qp, which is that inverse times q. For p = 3
  // and q = 11 the inverse is 2 and qp is 22, so the inverse is computed here.
  bigint qinv;
  bigint_init(qinv);
  if (bigint_invmod(key.q, key.p, qinv) != bigint_ok) return str::null;
  // PKCS#1 fixes this order, and read_pkcs1 relies on it when the file is loaded again.
  return seq(der_integer(str::x_00) + integer(key.n) + integer(key.e) +
             integer(key.d) + integer(key.p) + integer(key.q) +
             integer(key.dp) + integer(key.dq) + integer(qinv));
}

std::vector<str> host_addresses() {
  std::vector<str> out;
  struct ifaddrs* list = nullptr;
  // On failure the list is empty, and the certificate still names the host and the loopback
  // addresses.
  if (getifaddrs(&list) != 0) return out;
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs gives a null address for an interface that has none.
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET)
      out.push_back(str(&((struct sockaddr_in*)a->ifa_addr)->sin_addr, 4));
    else if (a->ifa_addr->sa_family == AF_INET6)
      out.push_back(str(&((struct sockaddr_in6*)a->ifa_addr)->sin6_addr, 16));
  }
  freeifaddrs(list);
  return out;
}

str host_name() {
  char buf[256] = {};
  // The buffer starts as zeros and its last byte is not offered to gethostname, so even a
  // truncated name is terminated.
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return str("localhost");
  return str(buf);
}

}  // namespace

str make_server_pem(int bits, const str& host,
                    const std::vector<str>& addresses) {
  auto key = std::make_unique<rsa_key_record>();
  if (rsa_generate_key(bits, *key) != 1) return str::null;
  str serial = secret_random_bytes(16);
  // The first byte ends up between 1 and 127: the clear top bit keeps the serial positive, and the
  // set low bit keeps it from being zero or starting with a zero byte.
  serial.set_char(0, char((serial[0] & 0x7F) | 0x01));
  int64_t now = int64_t(time(nullptr));
  str sig_alg = seq(oid(oid_sha256_rsa) + str("\x05\x00", 2));

  std::vector<str> ips = {str("\x7F\x00\x00\x01", 4),
                          str("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1", 16)};
  for (const str& a : addresses) {
    bool known = false;
    for (const str& b : ips) known = known || a == b;
    if (!known && (a.length() == 4 || a.length() == 16)) ips.push_back(a);
  }
  // In a subjectAltName, 0x82 tags a DNS name and 0x87 a raw IP address.
  str alt = der_encode(0x82, host);
  if (!host.equals_nocase("localhost")) alt += der_encode(0x82, "localhost");
  for (const str& a : ips) alt += der_encode(0x87, a);
  // The empty basic constraints mean that this is not a CA certificate. The key usage bits allow
  // digital signatures and key encipherment.
  str extensions =
      extension(oid_basic_constraints, true, seq(str::null)) +
      extension(oid_key_usage, true,
                der_encode(der_tag_bit_string, str("\x05\xA0", 2))) +
      extension(oid_ext_key_usage, false,
                seq(oid(oid_server_auth) + oid(oid_client_auth))) +
      extension(oid_subject_alt_name, false, seq(alt));

  // The field order is fixed by X.509. Version number 2 means v3, which extensions require, and
  // sig_alg must match the copy outside the signed part.
  str tbs = seq(
      der_encode(0xA0, der_integer(str("\x02", 1))) + der_integer(serial) +
      sig_alg + name(host) +
      seq(time_value(now - 86400) + time_value(now + 3650 * 86400LL)) +
      name(host) + public_key_info(*key) + der_encode(0xA3, seq(extensions)));
  // The signature covers these exact bytes, so tbs goes into the certificate unchanged.
  str signature = rsa_sign_digest(rsa_digest_sha256, sha256(tbs), *key);
  str key_der = private_key_der(*key);
  if (signature.empty() || key_der.empty()) return str::null;
  str certificate = seq(tbs + sig_alg +
                        der_encode(der_tag_bit_string, str::x_00 + signature));
  return pem_block("CERTIFICATE", certificate) +
         pem_block("RSA PRIVATE KEY", key_der);
}

str default_certificate_text() {
  str text = read_file(str(server_pem_file), true);
  str reason;
  // A usable file is returned as it is, so clients see the same certificate after a restart.
  if (!text.empty() && server_identity_from_pem(text, reason)) return text;
  str host = host_name();
  text = make_server_pem(2048, host, host_addresses());
  if (text.empty()) return text;
  // If the file cannot be written, the new pair still serves this run, without the log line.
  if (!write_file(text, str(server_pem_file))) return text;
  if (log_enabled(log_general, 3))
    log_write(
        log_general, 3,
        str::format("Generated a new server key and certificate for %s", &host),
        str::null);
  return text;
}

// The client's side of the handshake: the hello, the server's chain and
// name, the key exchange and the answer to a certificate request.
#include <arpa/inet.h>

#include <ctime>
#include <memory>

#include "foundation/encoding.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "tls/ecdhe.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls12_keys.h"
#include "tls/tls_keys.h"
#include "tls/tls_random.h"
#include "tls/tls_session.h"

namespace {

// Runs the client's handshake as a chain of steps, each started by a server message and each
// moving state on. start_client sends the hello, server_hello_received settles version and suite,
// certificate_received keeps the chain, and server_key_exchange_received stores the server's share
// when there is one. server_hello_done_received then judges the chain and sends the client's whole
// answer, through send_ecdhe_key_exchange for TLS 1.2. The steps share the randoms,
// peer_certificate and handshake_messages, so their order matters. A step that finds bad input
// calls fail with an alert and returns at once.
constexpr int chain_limit = 4;
constexpr int modulus_limit = 512;  // bytes: 4096 bits
constexpr int extended_master_secret_extension = 0x0017;
constexpr int named_curve = 3;
constexpr int rsa_pkcs1_sha256 = 0x0401;

// True when groups (two bytes each) holds code.
bool groups_hold(const str& groups, int code) {
  for (int i = 0; i + 2 <= groups.length(); i += 2)
    if (groups.get_u16_be(i) == code) return true;
  return false;
}

// The groups a hello offers by default: X25519 first, then P-256.
str default_groups() {
  return uint_to_bytes(unsigned(tls_group_x25519), 2) +
         uint_to_bytes(unsigned(tls_group_secp256r1), 2);
}

// The TLS 1.2 hello extensions: server_name for a host name, the groups,
// uncompressed points, RSA PKCS#1 signatures over SHA-256, the extended
// master secret.
str tls12_extensions(const str& peer_name, const str& groups,
                     bool extended_master) {
  str out;
  unsigned char raw[16];
  // The server_name extension carries host names only, so an address, an empty name or one over
  // 255 bytes leaves it out; raw is just scratch space for the parse.
  bool address = peer_name.empty() ||
                 inet_pton(AF_INET, peer_name.c_str(), raw) == 1 ||
                 inet_pton(AF_INET6, peer_name.c_str(), raw) == 1 ||
                 peer_name.length() > 255;
  if (!address) {
    // Three lengths nest here: an 11-byte name makes a 14-byte entry, a 16-byte list and a 20-byte
    // extension.
    str entry =
        str::x_00 + uint_to_bytes(unsigned(peer_name.length()), 2) + peer_name;
    str list = uint_to_bytes(unsigned(entry.length()), 2) + entry;
    out +=
        str("\x00\x00", 2) + uint_to_bytes(unsigned(list.length()), 2) + list;
  }
  out += str("\x00\x0A", 2) + uint_to_bytes(unsigned(groups.length() + 2), 2) +
         uint_to_bytes(unsigned(groups.length()), 2) + groups;
  out += str("\x00\x0B\x00\x02\x01\x00", 6);
  // Offers the single pair 04 01, the same value server_key_exchange_received insists on; a change
  // to one needs the other.
  out += str("\x00\x0D\x00\x04\x00\x02\x04\x01", 8);
  if (extended_master) out += str("\x00\x17\x00\x00", 4);
  return out;
}

// Links two certificates by name first and then by signature, so the RSA work is done only when
// the issuer's subject fits. A signature_digest of 0 counts as not signed.
bool signed_by(const x509_certificate& cert, const x509_certificate& issuer) {
  if (cert.issuer != issuer.subject || cert.signature_digest == 0) return false;
  auto key = std::make_unique<rsa_key_record>();
  if (rsa_public_key(issuer.modulus, issuer.exponent, *key) != 1) return false;
  str digest = cert.signature_digest == rsa_digest_sha1 ? sha1(cert.tbs)
                                                        : sha256(cert.tbs);
  return rsa_verify_digest(cert.signature_digest, digest, cert.signature,
                           *key) == 1;
}

bool name_matches(const x509_certificate& cert, const str& name) {
  unsigned char raw[16];
  str address;
  // Strips the brackets of an IPv6 literal, so [::1] is parsed as ::1.
  str text = trim(trim_left(trim_right(name, ']'), '['), str::lws);
  if (inet_pton(AF_INET, text.c_str(), raw) == 1)
    address = str(raw, 4);
  else if (inet_pton(AF_INET6, text.c_str(), raw) == 1)
    address = str(raw, 16);
  // The common name counts only when the certificate has no alternative names at all.
  if (!cert.has_alt_names) return cert.common_name.equals_nocase(text);
  // An address is compared with the IP entries alone and never falls through to the DNS names or
  // wildcards.
  if (!address.empty()) {
    for (const str& a : cert.ip_addresses)
      if (a == address) return true;
    return false;
  }
  for (const str& d : cert.dns_names) {
    if (d.equals_nocase(text)) return true;
    if (d.left(2) == "*.") {
      int dot = text.find(str("."));
      if (dot > 0 && text.substr(dot + 1).equals_nocase(d.substr(2)))
        return true;
    }
  }
  return false;
}

}  // namespace

void tls_session::start_client() {
  is_client = 1;
  started = true;
  client_random =
      uint_to_bytes(unsigned(time(nullptr)), 4) + random_session_id(7);
  str suites = offered_suites;
  // Only the local copy is filled; offered_suites stays empty, which server_hello_received reads
  // as every known suite being offered.
  if (suites.empty()) {
    suites = uint_to_bytes(unsigned(tls_suite_code_ecdhe_aes128_gcm), 2);
    for (const tls_suite& s : tls_suites)
      suites += uint_to_bytes(unsigned(s.code), 2);
  }
  // Whether the hello offers TLS 1.2 follows from the suite list alone, and it decides both the
  // version sent and whether extensions are added.
  for (int i = 0; i + 2 <= suites.length(); i += 2)
    if (suites.get_u16_be(i) == tls_suite_code_ecdhe_aes128_gcm)
      offered_tls12 = true;
  str hello =
      (offered_tls12 ? str("\x03\x03", 2) : version_bytes) + client_random;
  hello += str::x_00;            // no session id
  suites += str("\x00\xFF", 2);  // the renegotiation SCSV
  hello += uint_to_bytes(unsigned(suites.length()), 2) + suites;
  hello += str("\x01\x00", 2);
  if (offered_tls12) {
    // Stored in the member, not just sent, because the group the server picks is checked against
    // it later.
    if (offered_groups.empty()) offered_groups = default_groups();
    str extensions =
        tls12_extensions(peer_name, offered_groups, offer_extended_master);
    hello += uint_to_bytes(unsigned(extensions.length()), 2) + extensions;
  }
  send_handshake(1, hello);
  state = st_server_hello;
}

void tls_session::server_hello_received(const str& body) {
  int n = body.length();
  // The shortest hello has 38 bytes: version 2, random 32, id length 1, suite 2 and compression 1.
  if (n < 38) {
    fail(tls_alert_decode_error);
    return;
  }
  if (body[0] != 3 || (body[1] != 1 && !(body[1] == 3 && offered_tls12))) {
    fail(tls_alert_protocol_version);
    return;
  }
  int id_length = body[34];
  int pos = 35 + id_length;
  // With a 32-byte id, pos is 67 and the body needs at least 70 bytes for the suite and the
  // compression method.
  if (id_length > 32 || pos + 3 > n) {
    fail(tls_alert_decode_error);
    return;
  }
  // Extensions may be missing, but if anything follows the compression byte, its two-byte length
  // must reach exactly to the end of the body.
  if (pos + 3 < n && (pos + 5 > n || pos + 5 + body.get_u16_be(pos + 3) != n)) {
    fail(tls_alert_decode_error);
    return;
  }
  suite = tls_find_suite(body.get_u16_be(pos));
  bool offered = offered_suites.empty();
  for (int i = 0; i + 2 <= offered_suites.length(); i += 2)
    if (offered_suites.get_u16_be(i) == body.get_u16_be(pos)) offered = true;
  // TLS 1.2 comes with its suite only, TLS 1.0 with the others.
  bool version_fits =
      suite && (suite == &tls_suite_ecdhe_aes128_gcm) == (body[1] == 3);
  if (!suite || !offered || !version_fits || body[pos + 2] != 0) {
    fail(tls_alert_handshake_failure);
    return;
  }
  // From here on both the session and its record layer use 03 03; the hello itself was recorded as
  // offered through offered_tls12.
  if (body[1] == 3) {
    version_bytes = str("\x03\x03", 2);
    records.version_bytes = version_bytes;
  }
  // A TLS 1.0 server may answer the extended master secret too.
  for (int at = pos + 5; offered_tls12 && offer_extended_master && at + 4 <= n;
       at += 4 + body.get_u16_be(at + 2))
    if (body.get_u16_be(at) == extended_master_secret_extension)
      extended_master = true;
  server_random = body.substr(2, 32);
  state = st_certificate;
}

void tls_session::certificate_received(const str& body) {
  int n = body.length();
  if (n < 3 || (body[0] << 16 | body.get_u16_be(1)) != n - 3) {
    fail(tls_alert_decode_error);
    return;
  }
  peer_chain.clear();
  for (int pos = 3; pos < n;) {
    // A length of -1 marks an entry too short for its own three-byte length, so one test below
    // covers both kinds of truncation.
    int length = pos + 3 <= n ? body[pos] << 16 | body.get_u16_be(pos + 1) : -1;
    if (length < 0 || pos + 3 + length > n) {
      fail(tls_alert_decode_error);
      return;
    }
    // Only the first 8 certificates are kept; later ones are still walked so that a malformed list
    // fails.
    if (int(peer_chain.size()) < 2 * chain_limit)
      peer_chain.push_back(body.substr(pos + 3, length));
    pos += 3 + length;
  }
  str reason;
  // Only the server's own certificate is parsed here; the others are parsed in check_server_chain
  // if the walk gets to them.
  if (peer_chain.empty() ||
      !x509_read(peer_chain[0], peer_certificate, reason)) {
    fail(tls_alert_bad_certificate);
    return;
  }
  state = st_hello_done;
}

// Returns 0 when the chain is accepted, otherwise the alert to send, with reason filled for the
// log. An empty peer_name skips the name check.
int tls_session::check_server_chain(str& reason) {
  if (!peer_name.empty() && !name_matches(peer_certificate, peer_name)) {
    reason = str::format("it does not name %s", &peer_name);
    return tls_alert_bad_certificate;
  }
  // Holding the shared_ptr keeps this root store alive for the whole walk.
  std::shared_ptr<const root_store> roots = current_roots();
  int64_t now = int64_t(time(nullptr));
  x509_certificate current = peer_certificate;
  for (int depth = 0; depth < chain_limit; depth++) {
    if (now < current.not_before || now > current.not_after) {
      reason = depth ? str("a certificate of its chain is out of its dates")
                     : str("it is expired or not yet valid");
      return tls_alert_certificate_expired;
    }
    // The roots are tried at each depth before the next sent certificate, so the walk ends at the
    // first one a root has signed and the server need not send the root.
    for (const x509_certificate& root : roots->certificates)
      if (signed_by(current, root)) return 0;
    x509_certificate next;
    str why;
    // Certificates must come in order, each signed by the one right after it; the walk looks at no
    // more than chain_limit of them.
    if (depth + 1 >= int(peer_chain.size()) ||
        !x509_read(peer_chain[depth + 1], next, why) ||
        !signed_by(current, next))
      break;
    current = next;
  }
  reason = "no trusted root certificate signed it";
  return tls_alert_unknown_ca;
}

void tls_session::server_key_exchange_received(const str& body) {
  // A named curve the hello offered, its share, rsa_pkcs1_sha256 and the
  // signature.
  int n = body.length();
  if (n < 4) {
    fail(tls_alert_decode_error);
    return;
  }
  int group = body.get_u16_be(1);
  if (body[0] != named_curve || !groups_hold(offered_groups, group)) {
    fail(tls_alert_illegal_parameter);
    return;
  }
  int share_bytes = ecdhe_share_bytes(group);
  // An X25519 share has 32 bytes, so pos is 36: curve type 1, group 2, length 1 and share 32. The
  // signature then starts at 40, after its algorithm and length.
  int pos = 4 + share_bytes;
  if (body[3] != share_bytes || pos + 4 > n ||
      pos + 4 + body.get_u16_be(pos + 2) != n) {
    fail(tls_alert_decode_error);
    return;
  }
  if (body.get_u16_be(pos) != rsa_pkcs1_sha256) {
    fail(tls_alert_illegal_parameter);
    return;
  }
  str params = body.left(pos);
  auto key = std::make_unique<rsa_key_record>();
  // The signature covers both randoms as well as the parameters, which ties the share to this
  // handshake. The key is the certificate's own; whether that certificate is acceptable is decided
  // later, at the hello done.
  if (rsa_public_key(peer_certificate.modulus, peer_certificate.exponent,
                     *key) != 1 ||
      rsa_verify_digest(rsa_digest_sha256,
                        sha256(client_random + server_random + params),
                        body.substr(pos + 4), *key) != 1) {
    fail(tls_alert_decrypt_error);
    return;
  }
  // Set only once the signature holds, so a peer_share that is not empty means a verified one.
  ecdhe_group = group;
  peer_share = body.substr(4, share_bytes);
}

void tls_session::send_client_certificate() {
  identity = current_server_identity();
  str own = identity ? identity->certificate : str::null;
  // Without a certificate the message still goes out with an empty list, which is how TLS declines
  // a request.
  str list =
      own.empty() ? str::null : uint_to_bytes(unsigned(own.length()), 3) + own;
  send_handshake(11, uint_to_bytes(unsigned(list.length()), 3) + list);
  // Dropping the identity makes send_certificate_verify do nothing, as there is no certificate to
  // prove.
  if (own.empty()) identity.reset();
}

void tls_session::send_certificate_verify() {
  if (!identity) return;
  if (tls12()) {
    str signature = rsa_sign_digest(rsa_digest_sha256,
                                    sha256(handshake_messages), identity->key);
    send_handshake(15, str("\x04\x01", 2) +
                           uint_to_bytes(unsigned(signature.length()), 2) +
                           signature);
    return;
  }
  // TLS 1.0 signs the 36 bytes of MD5 and SHA-1 joined, with no algorithm named in the message,
  // unlike the TLS 1.2 form above.
  str digests = md5(handshake_messages) + sha1(handshake_messages);
  str signature = rsa_sign_block(digests, identity->key);
  send_handshake(15,
                 uint_to_bytes(unsigned(signature.length()), 2) + signature);
}

bool tls_session::send_ecdhe_key_exchange() {
  // An empty share means no key exchange message was accepted before the hello done; the state
  // alone does not catch that, as certificate_received already moves it to st_hello_done.
  if (peer_share.empty()) {
    fail(tls_alert_unexpected_message);
    return false;
  }
  str own_private = ecdhe_new_private(ecdhe_group), shared;
  if (!ecdhe_shared(ecdhe_group, own_private, peer_share, shared)) {
    fail(tls_alert_illegal_parameter);
    return false;
  }
  str share = ecdhe_public(ecdhe_group, own_private);
  own_private.clear();
  if (cert_requested) send_client_certificate();
  send_handshake(16, str((unsigned char)share.length(), 1) + share);
  // Must stay between the key exchange and the certificate verify: the extended master secret
  // hashes the messages up to the ClientKeyExchange and no further.
  make_keys(tls12_master_secret(shared, extended_master, client_random,
                                server_random, handshake_messages));
  send_certificate_verify();
  send_change_cipher_and_finished();
  state = st_change_cipher;
  return true;
}

void tls_session::server_hello_done_received(const str& body) {
  if (!body.empty()) {
    fail(tls_alert_decode_error);
    return;
  }
  str reason;
  int alert = check_server_chain(reason);
  if (alert) {
    str who = peer_label.empty() ? peer_name : peer_label;
    if (log_enabled(log_general, 3))
      log_write(
          log_general, 3,
          str::format("TLS: certificate of %s not accepted: %s", &who, &reason),
          str::null);
    fail(alert);
    return;
  }
  if (tls12()) {
    send_ecdhe_key_exchange();
    return;
  }
  int k = peer_certificate.modulus.length();
  // The bounds protect what follows: out holds at most 512 bytes of result, and k - 51 leaves at
  // least 13 padding bytes.
  if (k > modulus_limit || k < 64) {
    fail(tls_alert_handshake_failure);
    return;
  }
  if (cert_requested) send_client_certificate();
  // The pre-master secret starts with the version the hello offered.
  str pre_master = (offered_tls12 ? str("\x03\x03", 2) : version_bytes) +
                   secret_random_bytes(46);
  str block("\x00\x02", 2);
  // The block fills the modulus exactly: 2 + (k - 51) + 1 + 48 = k, so a 256-byte modulus gets 205
  // padding bytes. None of them is zero, since the first zero marks where the secret starts.
  block += random_nonzero_bytes(k - 51);
  block += str::x_00;
  block += pre_master;
  auto key = std::make_unique<rsa_key_record>();
  unsigned char out[modulus_limit + 8];
  int capacity = k;
  if (rsa_public_key(peer_certificate.modulus, peer_certificate.exponent,
                     *key) != 1 ||
      rsa_modexp((const unsigned char*)block.data(), k, out, &capacity, 1,
                 *key) != 1) {
    fail(tls_alert_handshake_failure);
    return;
  }
  // The result may come out shorter than the modulus, so it is padded with zeros in front: 255
  // bytes for a k of 256 get one.
  str encrypted = str((unsigned char)0, k - capacity) + str(out, capacity);
  send_handshake(16, uint_to_bytes(unsigned(k), 2) + encrypted);
  // Taken before the certificate verify is sent, for the same reason as in
  // send_ecdhe_key_exchange.
  str master =
      extended_master
          ? tls_prf(pre_master, "extended master secret",
                    md5(handshake_messages) + sha1(handshake_messages), 48)
          : tls_master_secret(pre_master, client_random, server_random);
  send_certificate_verify();
  make_keys(master);
  send_change_cipher_and_finished();
  state = st_change_cipher;
}

// The server's side of the handshake: both hello formats, the choice of
// suite, resumption, and the pre-master secret.
#include <cstring>
#include <ctime>

#include "foundation/encoding.h"
#include "foundation/hash.h"
#include "foundation/text_util.h"
#include "tls/ecdhe.h"
#include "tls/server_certificate.h"
#include "tls/tls12_keys.h"
#include "tls/tls_cache.h"
#include "tls/tls_keys.h"
#include "tls/tls_random.h"
#include "tls/tls_session.h"

namespace {

// Brings a client's hello, in TLS or SSLv2 format, down to a random, a session id and a suite
// list; server_hello_flight then picks the suite, decides on resumption and sends the server's
// messages. The later ClientKeyExchange gives the master secret, by RSA at TLS 1.0 or ECDHE at TLS
// 1.2, which make_keys expands. The helpers keep no state; the methods share the session's fields.
// version_bytes must be settled before server_hello_flight, which reads it through tls12().
constexpr int renegotiation_scsv = 0x00FF;
constexpr int fallback_scsv = 0x5600;
constexpr int null_compression = 0;
constexpr int renegotiation_info_extension = 0xFF01;
constexpr int supported_groups_extension = 0x000A;
constexpr int signature_algorithms_extension = 0x000D;
constexpr int extended_master_secret_extension = 0x0017;
constexpr int rsa_pkcs1_sha256 = 0x0401;
constexpr int named_curve = 3;

// True when a list (two-byte length, two-byte entries) holds code.
bool list_holds(const str& data, int code) {
  // A list whose length field disagrees with its size counts as not holding the code. In 00 04 00
  // 1D 00 17 the length 4 equals 6 - 2, and entries are read at 2 and 4.
  if (data.length() < 2 || data.get_u16_be(0) != data.length() - 2)
    return false;
  for (int i = 2; i + 2 <= data.length(); i += 2)
    if (data.get_u16_be(i) == code) return true;
  return false;
}

// What a ClientHello's extensions allow.
struct hello_extensions {
  bool renegotiation_info = false;
  bool x25519 = false;
  bool p256 = false;
  bool sha256_signatures = true;  // no signature_algorithms: not restricted
  bool extended_master = false;
};

// Reads the extensions block from pos; false when it is malformed.
bool read_extensions(const str& body, int pos, hello_extensions& out) {
  int n = body.length();
  // A hello that ends after its compression list has no extensions, which is valid and leaves the
  // defaults in out.
  if (pos >= n) return true;
  if (pos + 2 > n || pos + 2 + body.get_u16_be(pos) != n) return false;
  for (pos += 2; pos < n;) {
    if (pos + 4 > n || pos + 4 + body.get_u16_be(pos + 2) > n) return false;
    int type = body.get_u16_be(pos);
    str data = body.substr(pos + 4, body.get_u16_be(pos + 2));
    if (type == renegotiation_info_extension) out.renegotiation_info = true;
    if (type == supported_groups_extension) {
      out.x25519 = list_holds(data, tls_group_x25519);
      out.p256 = list_holds(data, tls_group_secp256r1);
    }
    if (type == signature_algorithms_extension)
      out.sha256_signatures = list_holds(data, rsa_pkcs1_sha256);
    if (type == extended_master_secret_extension) out.extended_master = true;
    pos += 4 + data.length();
  }
  return true;
}

// True when a list of entries of entry_bytes (the code in the last two)
// holds code.
bool suites_hold(const str& suites, int entry_bytes, int code) {
  for (int i = 0; i + entry_bytes <= suites.length(); i += entry_bytes)
    if (suites.get_u16_be(i + entry_bytes - 2) == code &&
        (entry_bytes == 2 || suites[i] == 0))
      return true;
  return false;
}

// RFC 7507: a client that fell back below TLS 1.2, the highest version
// here, says so with the SCSV; the hello is then refused.
bool inappropriate_fallback(const str& suites, int entry_bytes, int major,
                            int minor) {
  return suites_hold(suites, entry_bytes, fallback_scsv) &&
         (major << 8 | minor) < 0x0303;
}

str hello_random() {
  return uint_to_bytes(unsigned(time(nullptr)), 4) + random_session_id(7);
}

// The pre-master secret of an RSA-encrypted block of k bytes, decrypted
// and checked without a branch on its contents; a random secret when the
// block is not 00 02, eight or more non-zero bytes, 00 and 48 bytes.
str decrypt_pre_master(const str& encrypted, const rsa_key_record& key, int k) {
  unsigned char out[bigint_capacity * 4 + 8];
  unsigned char block[bigint_capacity * 4 + 8];
  std::memset(block, 0, sizeof block);
  int capacity = k;
  int ok = rsa_modexp((const unsigned char*)encrypted.data(), k, out, &capacity,
                      0, key);
  // Sets the number flush right, because it may come out shorter than k bytes: with k = 256 and
  // 255 bytes returned, the copy starts at block + 1 and block[0] stays 0.
  if (ok && capacity <= k)
    std::memcpy(block + k - capacity, out, size_t(capacity));
  // The & operators evaluate every test, where && would stop at the first that fails. With k = 256
  // the padding is at 2 to 206, the zero at 207 and the secret at 208 to 255.
  unsigned good = unsigned(ok != 0) & unsigned(block[0] == 0) &
                  unsigned(block[1] == 2) & unsigned(block[k - 49] == 0);
  for (int i = 2; i < k - 49; i++) good &= unsigned(block[i] != 0);
  // When good is 1, 0 - 1 wraps to all ones and the mask is 0xFF; when it is 0 the mask is 0x00.
  // Each byte below thus comes wholly from one source.
  unsigned char mask = (unsigned char)(0u - good);
  str substitute = secret_random_bytes(48);
  unsigned char pre[48];
  for (int i = 0; i < 48; i++)
    pre[i] = (unsigned char)((block[k - 48 + i] & mask) |
                             (substitute[i] & (unsigned char)~mask));
  std::memset(block, 0, sizeof block);
  std::memset(out, 0, sizeof out);
  return str(pre, 48);
}

}  // namespace

// Walks body with pos, checking each length before the bytes behind it are read. Version, group
// and extended master secret are stored only once the whole hello has passed.
void tls_session::client_hello_received(const str& body) {
  int n = body.length();
  // 35 bytes are the version (2), the random (32) and the session id's length byte, so body[34]
  // can be read below.
  if (n < 35) {
    fail(tls_alert_decode_error);
    return;
  }
  if (body[0] != 3 || body[1] < 1) {
    fail(tls_alert_protocol_version);
    return;
  }
  int pos = 34;
  int id_length = body[pos];
  if (id_length > 32 || pos + 1 + id_length + 2 > n) {
    fail(tls_alert_decode_error);
    return;
  }
  str offered_id = body.substr(pos + 1, id_length);
  pos += 1 + id_length;
  int suites_length = body.get_u16_be(pos);
  if (suites_length < 2 || suites_length % 2 ||
      pos + 2 + suites_length + 1 > n) {
    fail(tls_alert_decode_error);
    return;
  }
  str suites = body.substr(pos + 2, suites_length);
  pos += 2 + suites_length;
  int compressions = body[pos];
  if (compressions < 1 || pos + 1 + compressions > n) {
    fail(tls_alert_decode_error);
    return;
  }
  // RFC 5246 7.4.1.2: the list must offer null compression.
  bool null_offered = false;
  for (int i = 0; i < compressions; i++)
    if (body[pos + 1 + i] == null_compression) null_offered = true;
  if (!null_offered) {
    fail(tls_alert_illegal_parameter);
    return;
  }
  pos += 1 + compressions;
  hello_extensions ext;
  if (!read_extensions(body, pos, ext)) {
    fail(tls_alert_decode_error);
    return;
  }
  if (inappropriate_fallback(suites, 2, body[0], body[1])) {
    fail(tls_alert_inappropriate_fallback);
    return;
  }
  bool gcm_offered = suites_hold(suites, 2, tls_suite_code_ecdhe_aes128_gcm);
  // TLS 1.2 needs the version, the suite, a shared group and SHA-256 signatures together. A hello
  // that lacks one goes on at TLS 1.0, where extended_master stays false.
  if (body[1] >= 3 && gcm_offered && (ext.x25519 || ext.p256) &&
      ext.sha256_signatures) {
    version_bytes = str("\x03\x03", 2);
    records.version_bytes = version_bytes;
    extended_master = ext.extended_master;
    // X25519 whenever offered: faster, and no point to check.
    ecdhe_group = ext.x25519 ? tls_group_x25519 : tls_group_secp256r1;
  }
  server_hello_flight(body.substr(2, 32), offered_id, suites, 2,
                      ext.renegotiation_info);
}

void tls_session::handle_sslv2_hello(const str& body) {
  // Type, version, cipher-spec, session-id and challenge lengths.
  if (body.length() < 9 || body[0] != 1) {
    fail(tls_alert_unexpected_message);
    return;
  }
  if (body[1] != 3 || body[2] < 1) {
    fail(tls_alert_protocol_version);
    return;
  }
  int specs = body.get_u16_be(3), id = body.get_u16_be(5),
      challenge = body.get_u16_be(7);
  // The three lengths must fill body exactly: 6 bytes of specs, no id and a 16-byte challenge make
  // 9 + 6 + 16 = 31.
  if (specs % 3 || specs == 0 || challenge < 16 || challenge > 32 ||
      9 + specs + id + challenge != body.length()) {
    fail(tls_alert_decode_error);
    return;
  }
  is_client = 0;
  started = true;
  // This hello does not pass through handle_handshake, so the transcript that Finished covers is
  // started here, without the record header.
  handshake_messages = body;
  str suites;
  // Keeps the specs whose first byte is 0 and drops that byte: 00 00 05 becomes 00 05, while 01 00
  // 80 is left out.
  for (int i = 0; i < specs; i += 3)
    if (body[9 + i] == 0) suites += body.substr(9 + i + 1, 2);
  if (inappropriate_fallback(suites, 2, body[1], body[2])) {
    fail(tls_alert_inappropriate_fallback);
    return;
  }
  // A challenge shorter than 32 bytes is padded with zeros in front: 16 bytes of challenge follow
  // 16 zero bytes.
  str random = str((unsigned char)0, 32 - challenge) +
               body.substr(9 + specs + id, challenge);
  if (suites.empty()) {
    fail(tls_alert_handshake_failure);
    return;
  }
  // This format has no extensions and its session id is not used, so the handshake is a full one
  // at TLS 1.0.
  server_hello_flight(random, str::null, suites, 2, false);
}

void tls_session::server_hello_flight(const str& random, const str& offered_id,
                                      const str& suites, int entry_bytes,
                                      bool renegotiation_info) {
  const tls_suite* chosen = tls12() ? &tls_suite_ecdhe_aes128_gcm : nullptr;
  bool scsv = suites_hold(suites, entry_bytes, renegotiation_scsv);
  // The outer loop runs over this side's table, so the server's order decides: a client listing
  // 0x0004 before 0x000A still gets 0x000A. At TLS 1.2 chosen is already set.
  for (const tls_suite& s : tls_suites) {
    for (int i = 0; !chosen && i + entry_bytes <= suites.length();
         i += entry_bytes)
      if (suites.get_u16_be(i) == s.code) chosen = &s;
    if (chosen) break;
  }
  if (!chosen) {
    fail(tls_alert_handshake_failure);
    return;
  }
  // Held until the session is established, so the private key used later belongs to the
  // certificate sent, even if the current identity changes meanwhile.
  identity = current_server_identity();
  if (!identity) {
    fail(tls_alert_handshake_failure);
    return;
  }
  secure_renegotiation = scsv || renegotiation_info;
  client_random = random;
  server_random = hello_random();
  tls_cached_session cached;
  bool resume = offered_id.length() == 32 && tls_cache_find(offered_id, cached);
  if (resume) {
    // An entry resumes only at the version it was made with.
    const tls_suite* previous = nullptr;
    for (int i = 0; i + entry_bytes <= suites.length(); i += entry_bytes)
      if (suites.get_u16_be(i) == cached.suite)
        previous = tls_find_suite(cached.suite);
    if (previous && (previous == &tls_suite_ecdhe_aes128_gcm) != tls12())
      previous = nullptr;
    resume = previous != nullptr;
    // RFC 7627 5.3: a session made with the extended master secret is not
    // resumed without it (the hello is refused); one made without it gets
    // a full handshake when the hello offers the extension.
    if (resume && cached.extended_master && !extended_master) {
      fail(tls_alert_handshake_failure);
      return;
    }
    if (resume && !cached.extended_master && extended_master) resume = false;
    if (resume) chosen = previous;
  }
  suite = chosen;
  // Returning the offered id tells the client that its session resumes. A new entry has no master
  // secret yet; finished_received adds it through tls_cache_complete.
  session_id =
      resume ? offered_id : tls_cache_add(chosen->code, extended_master);
  str hello = version_bytes + server_random;
  hello += char(session_id.length());
  hello += session_id;
  hello += uint_to_bytes(unsigned(chosen->code), 2);
  hello += str::x_00;
  str extensions;
  if (secure_renegotiation) extensions += str("\xFF\x01\x00\x01\x00", 5);
  if (tls12()) extensions += str("\x00\x0B\x00\x02\x01\x00", 6);
  if (extended_master) extensions += str("\x00\x17\x00\x00", 4);
  if (!extensions.empty())
    hello += uint_to_bytes(unsigned(extensions.length()), 2) + extensions;
  send_handshake(2, hello);
  if (resume) {
    resumed_session = true;
    // The old master secret is expanded with this handshake's randoms, so the keys are new. Here
    // the server's Finished goes out before the client's.
    make_keys(cached.master_secret);
    send_change_cipher_and_finished();
    state = st_change_cipher;
    return;
  }
  if (tls12()) {
    send_tls12_server_flight();
    return;
  }
  str certificate = identity->certificate;
  // The outer length counts the inner length field: a certificate of 1000 bytes gives 1003, then
  // 1000.
  send_handshake(11, uint_to_bytes(unsigned(certificate.length() + 3), 3) +
                         uint_to_bytes(unsigned(certificate.length()), 3) +
                         certificate);
  send_handshake(14, str::null);
  state = st_key_exchange;
}

void tls_session::send_tls12_server_flight() {
  str certificate = identity->certificate;
  send_handshake(11, uint_to_bytes(unsigned(certificate.length() + 3), 3) +
                         uint_to_bytes(unsigned(certificate.length()), 3) +
                         certificate);
  ecdhe_private = ecdhe_new_private(ecdhe_group);
  str share = ecdhe_public(ecdhe_group, ecdhe_private);
  // These bytes are signed and sent alike, so they are built once. A 32-byte share makes 1 + 2 + 1
  // + 32 = 36 bytes.
  str params = str((unsigned char)named_curve, 1) +
               uint_to_bytes(unsigned(ecdhe_group), 2) +
               str((unsigned char)share.length(), 1) + share;
  // Signing both randoms ties the share to this handshake; a signature from another one would not
  // check.
  str signature = rsa_sign_digest(
      rsa_digest_sha256, sha256(client_random + server_random + params),
      identity->key);
  if (signature.empty()) {
    fail(tls_alert_handshake_failure);
    return;
  }
  send_handshake(12, params + uint_to_bytes(unsigned(rsa_pkcs1_sha256), 2) +
                         uint_to_bytes(unsigned(signature.length()), 2) +
                         signature);
  send_handshake(14, str::null);
  state = st_key_exchange;
}

void tls_session::ecdhe_key_exchange_received(const str& body) {
  int share_bytes = ecdhe_share_bytes(ecdhe_group);
  if (body.length() != 1 + share_bytes || body[0] != share_bytes) {
    fail(tls_alert_decode_error);
    return;
  }
  str shared;
  bool ok = ecdhe_shared(ecdhe_group, ecdhe_private, body.substr(1), shared);
  ecdhe_private.clear();
  if (!ok) {
    fail(tls_alert_illegal_parameter);
    return;
  }
  // handle_handshake has already added the ClientKeyExchange to handshake_messages, as the
  // extended master secret is computed over the transcript up to and including it.
  make_keys(tls12_master_secret(shared, extended_master, client_random,
                                server_random, handshake_messages));
  state = st_change_cipher;
}

void tls_session::client_key_exchange_received(const str& body) {
  if (tls12()) {
    ecdhe_key_exchange_received(body);
    return;
  }
  int k = bigint_byte_size(identity->key.n);
  if (body.length() != 2 + k || body.get_u16_be(0) != k) {
    fail(tls_alert_decode_error);
    return;
  }
  str pre_master = decrypt_pre_master(body.substr(2), identity->key, k);
  make_keys(tls_master_secret(pre_master, client_random, server_random));
  state = st_change_cipher;
}

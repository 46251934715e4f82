// The server's side of the handshake: both hello formats, the choice of
// suite, resumption, and the pre-master secret.
#include <cstring>
#include <ctime>

#include "foundation/encoding.h"
#include "foundation/text_util.h"
#include "tls/server_certificate.h"
#include "tls/tls_cache.h"
#include "tls/tls_keys.h"
#include "tls/tls_random.h"
#include "tls/tls_session.h"

namespace {

constexpr int renegotiation_scsv = 0x00FF;
constexpr int renegotiation_info_extension = 0xFF01;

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
  if (ok && capacity <= k)
    std::memcpy(block + k - capacity, out, size_t(capacity));
  unsigned good = unsigned(ok != 0) & unsigned(block[0] == 0) &
                  unsigned(block[1] == 2) & unsigned(block[k - 49] == 0);
  for (int i = 2; i < k - 49; i++) good &= unsigned(block[i] != 0);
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

void tls_session::client_hello_received(const str& body) {
  int n = body.length();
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
  pos += 1 + compressions;
  bool renegotiation_info = false;
  if (pos < n) {
    if (pos + 2 > n || pos + 2 + body.get_u16_be(pos) != n) {
      fail(tls_alert_decode_error);
      return;
    }
    for (pos += 2; pos < n;) {
      if (pos + 4 > n || pos + 4 + body.get_u16_be(pos + 2) > n) {
        fail(tls_alert_decode_error);
        return;
      }
      if (body.get_u16_be(pos) == renegotiation_info_extension)
        renegotiation_info = true;
      pos += 4 + body.get_u16_be(pos + 2);
    }
  }
  server_hello_flight(body.substr(2, 32), offered_id, suites, 2,
                      renegotiation_info);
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
  if (specs % 3 || specs == 0 || challenge < 16 || challenge > 32 ||
      9 + specs + id + challenge != body.length()) {
    fail(tls_alert_decode_error);
    return;
  }
  is_client = 0;
  started = true;
  handshake_messages = body;
  str suites;
  for (int i = 0; i < specs; i += 3)
    if (body[9 + i] == 0) suites += body.substr(9 + i + 1, 2);
  str random = str((unsigned char)0, 32 - challenge) +
               body.substr(9 + specs + id, challenge);
  if (suites.empty()) {
    fail(tls_alert_handshake_failure);
    return;
  }
  server_hello_flight(random, str::null, suites, 2, false);
}

void tls_session::server_hello_flight(const str& random, const str& offered_id,
                                      const str& suites, int entry_bytes,
                                      bool renegotiation_info) {
  const tls_suite* chosen = nullptr;
  bool scsv = false;
  for (int i = 0; i + entry_bytes <= suites.length(); i += entry_bytes)
    if (suites.get_u16_be(i) == renegotiation_scsv) scsv = true;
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
    const tls_suite* previous = nullptr;
    for (int i = 0; i + entry_bytes <= suites.length(); i += entry_bytes)
      if (suites.get_u16_be(i) == cached.suite)
        previous = tls_find_suite(cached.suite);
    resume = previous != nullptr;
    if (resume) chosen = previous;
  }
  suite = chosen;
  session_id = resume ? offered_id : tls_cache_add(chosen->code);
  str hello = version_bytes + server_random;
  hello += char(session_id.length());
  hello += session_id;
  hello += uint_to_bytes(unsigned(chosen->code), 2);
  hello += str::x_00;
  if (secure_renegotiation) hello += str("\x00\x05\xFF\x01\x00\x01\x00", 7);
  send_handshake(2, hello);
  if (resume) {
    resumed_session = true;
    make_keys(cached.master_secret);
    send_change_cipher_and_finished();
    state = st_change_cipher;
    return;
  }
  str certificate = identity->certificate;
  send_handshake(11, uint_to_bytes(unsigned(certificate.length() + 3), 3) +
                         uint_to_bytes(unsigned(certificate.length()), 3) +
                         certificate);
  send_handshake(14, str::null);
  state = st_key_exchange;
}

void tls_session::client_key_exchange_received(const str& body) {
  int k = bigint_byte_size(identity->key.n);
  if (body.length() != 2 + k || body.get_u16_be(0) != k) {
    fail(tls_alert_decode_error);
    return;
  }
  str pre_master = decrypt_pre_master(body.substr(2), identity->key, k);
  make_keys(tls_master_secret(pre_master, client_random, server_random));
  state = st_change_cipher;
}

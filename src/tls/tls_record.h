// The TLS record layer: the cipher-suite table, the keys of one direction,
// and the protection and check of records under RC4 or triple DES in CBC
// mode with an HMAC of MD5 or SHA-1 (TLS 1.0), or AES-128-GCM with a 4-byte
// implicit and an 8-byte explicit nonce (TLS 1.2). Works on one session's
// state; no lock, no global.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "tls/aes.h"
#include "tls/des.h"
#include "tls/rc4.h"

constexpr int tls_content_change_cipher_spec = 20;
constexpr int tls_content_alert = 21;
constexpr int tls_content_handshake = 22;
constexpr int tls_content_application_data = 23;

// Plaintext bytes per record this side builds.
constexpr int tls_fragment_limit = 16000;
// Largest protected fragment accepted from a peer (RFC 2246 6.2.3).
constexpr int tls_received_fragment_limit = 16384 + 2048;

constexpr int tls_cipher_rc4 = 1;
constexpr int tls_cipher_3des = 4;
constexpr int tls_cipher_aes_gcm = 8;
constexpr int tls_mac_md5 = 1;
constexpr int tls_mac_sha1 = 2;

struct tls_suite {
  int code;         // the two bytes of the suite
  int cipher_kind;  // tls_cipher_rc4, tls_cipher_3des or tls_cipher_aes_gcm
  int mac_kind;     // tls_mac_md5 or tls_mac_sha1; 0 under GCM
  int mac_length;   // 16 or 20; 0 under GCM
  int key_length;   // 16 (RC4, AES) or 24 (triple DES)
  int iv_length;    // 0 (RC4), 8 (triple DES) or 4 (the GCM implicit nonce)
};

// The suites this system speaks, in its order of preference:
// TLS_RSA_WITH_3DES_EDE_CBC_SHA (0x000A), TLS_RSA_WITH_RC4_128_SHA (0x0005),
// TLS_RSA_WITH_RC4_128_MD5 (0x0004).
extern const tls_suite tls_suites[3];
constexpr int tls_suite_count = 3;
// TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 (0xC02F), the TLS 1.2 suite.
extern const tls_suite tls_suite_ecdhe_aes128_gcm;
constexpr int tls_suite_code_ecdhe_aes128_gcm = 0xC02F;
// Largest AES-GCM record plaintext accepted.
constexpr int tls_plaintext_limit = 16384;
// The row of a code (either version's); null when this system does not
// speak it.
const tls_suite* tls_find_suite(int code);
// Bytes of the key block a suite needs: two MAC secrets, keys and IVs.
int tls_key_block_length(const tls_suite& suite);

// The keys and state of one direction of a connection.
struct tls_direction {
  str mac_secret;
  str key;
  str iv;  // CBC chain: the last ciphertext block of this direction
  rc4_state rc4;
  aes_gcm gcm;
  uint64_t sequence = 0;
};

// Both directions' keys from a key block, split client MAC secret, server
// MAC secret, client key, server key, client IV, server IV.
void tls_split_key_block(const tls_suite& suite, const str& key_block,
                         tls_direction& client_write,
                         tls_direction& server_write);

class tls_record_layer {
 public:
  // Starts protection of this side's records under suite with the keys of
  // dir (taken over, sequence number 0); version is the two record version
  // bytes.
  void start_write(const tls_suite& suite, const tls_direction& dir,
                   const str& version);
  // The same for received records.
  void start_read(const tls_suite& suite, const tls_direction& dir);
  bool write_active() const { return write_suite != nullptr; }
  bool read_active() const { return read_suite != nullptr; }

  // One record of content_type around fragment (at most 16,384 bytes):
  // plain before start_write, else MAC, padding and encryption with the
  // next write sequence number (under GCM: the sequence number as explicit
  // nonce, the ciphertext and the tag).
  str record(int content_type, const str& fragment);
  // Records for data cut into fragments of tls_fragment_limit bytes; under
  // a block cipher each data record follows an empty record of the same
  // type. Empty data gives nothing and uses no sequence number.
  str encrypt_records(const str& data, int content_type);
  // Checks and decrypts one received protected fragment of content_type
  // (record version bytes version). True with the plaintext when the
  // padding and the MAC (or the GCM tag) hold; false otherwise, also for a
  // GCM record too short or over tls_plaintext_limit, with nothing
  // delivered. The read sequence number advances either way.
  bool decrypt_record(int content_type, const str& version, const str& fragment,
                      str& plaintext);

  str version_bytes = str("\x03\x01");
  const tls_suite* write_suite = nullptr;
  const tls_suite* read_suite = nullptr;
  tls_direction write_state;
  tls_direction read_state;

 private:
  cbc_cipher cipher_context;
};

// HMAC of the record's sequence number, type, version, length and fragment
// with the MAC of kind; 16 or 20 bytes.
str tls_record_mac(int mac_kind, const str& secret, uint64_t sequence,
                   int content_type, const str& version, const str& fragment);

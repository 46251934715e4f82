// Record protection and checking.
#include "tls/tls_record.h"

#include <cstring>

#include "foundation/hash.h"
#include "tls/tls_keys.h"

// Turns plaintext fragments into protected records and back, by the suite set for each direction.
// tls_split_key_block cuts the derived keys into two directions, start_write and start_read take
// one each and reset its sequence number, and from then on encrypt_records and decrypt_record use
// them. GCM suites go through gcm_seal_record and gcm_open_record; the RC4 and 3DES suites append
// tls_record_mac and then encrypt. Both ends must handle records in the same order, because
// sequence numbers, the RC4 state and the CBC chaining carry over from record to record.
const tls_suite tls_suites[3] = {
    {0x000A, tls_cipher_3des, tls_mac_sha1, 20, 24, 8},
    {0x0005, tls_cipher_rc4, tls_mac_sha1, 20, 16, 0},
    {0x0004, tls_cipher_rc4, tls_mac_md5, 16, 16, 0},
};

const tls_suite tls_suite_ecdhe_aes128_gcm = {
    tls_suite_code_ecdhe_aes128_gcm, tls_cipher_aes_gcm, 0, 0, 16, 4};

const tls_suite* tls_find_suite(int code) {
  if (code == tls_suite_code_ecdhe_aes128_gcm)
    return &tls_suite_ecdhe_aes128_gcm;
  for (const tls_suite& s : tls_suites)
    if (s.code == code) return &s;
  return nullptr;
}

// Both directions together: 2 * (20 + 24 + 8) = 104 bytes for the 3DES suite and 2 * (0 + 16 + 4)
// = 40 for GCM.
int tls_key_block_length(const tls_suite& suite) {
  return 2 * (suite.mac_length + suite.key_length + suite.iv_length);
}

void tls_split_key_block(const tls_suite& suite, const str& key_block,
                         tls_direction& client_write,
                         tls_direction& server_write) {
  // The order of the takes is the key block's layout in TLS: both MAC secrets, both keys, both
  // IVs, the client's first each time. Swapping two of them would give keys the peer does not
  // share.
  int pos = 0;
  auto take = [&](int n) {
    str s = key_block.substr(pos, n);
    pos += n;
    return s;
  };
  client_write.mac_secret = take(suite.mac_length);
  server_write.mac_secret = take(suite.mac_length);
  client_write.key = take(suite.key_length);
  server_write.key = take(suite.key_length);
  client_write.iv = take(suite.iv_length);
  server_write.iv = take(suite.iv_length);
}

namespace {

// HMAC over header and fragment without joining them first. The digest is a template parameter,
// and finish hides that the two contexts end through differently named methods.
template <class context, int digest_length>
str hmac_record(const str& secret, const unsigned char* header, int header_n,
                const str& fragment, void (*finish)(context&, unsigned char*)) {
  unsigned char ipad[64], opad[64];
  std::memset(ipad, 0x36, 64);
  std::memset(opad, 0x5C, 64);
  for (int i = 0; i < secret.length() && i < 64; i++) {
    ipad[i] ^= secret[i];
    opad[i] ^= secret[i];
  }
  unsigned char inner[digest_length], out[digest_length];
  context a;
  a.update(ipad, 64);
  a.update(header, unsigned(header_n));
  if (!fragment.empty()) a.update(fragment.data(), unsigned(fragment.length()));
  finish(a, inner);
  context b;
  b.update(opad, 64);
  b.update(inner, digest_length);
  finish(b, out);
  return str(out, digest_length);
}

void finish_md5(md5_context& c, unsigned char* out) { c.final_raw(out); }
void finish_sha1(sha1_context& c, unsigned char* out) { c.final_bytes(out); }

}  // namespace

namespace {

constexpr int gcm_explicit_nonce = 8;
constexpr int gcm_tag = 16;

// The nonce (implicit part and sequence number) and the additional data
// (sequence number, type, version, plaintext length) of a GCM record.
void gcm_inputs(const tls_direction& dir, uint64_t sequence, int content_type,
                const str& version, int length, unsigned char nonce[12],
                unsigned char aad[13]) {
  // Fills only the first 4 bytes of the nonce; the caller adds the other 8, from the sequence
  // number when sealing and from the record when opening.
  std::memcpy(nonce, dir.iv.data(), 4);
  for (int i = 0; i < 8; i++)
    aad[i] = (unsigned char)(sequence >> (56 - 8 * i));
  aad[8] = (unsigned char)content_type;
  aad[9] = version[0];
  aad[10] = version[1];
  // This is the plaintext length, without the explicit nonce and the tag, so the opening side must
  // subtract those 24 bytes first.
  aad[11] = (unsigned char)(length >> 8);
  aad[12] = (unsigned char)length;
}

str gcm_seal_record(tls_direction& dir, int content_type, const str& version,
                    const str& fragment) {
  unsigned char nonce[12], aad[13];
  uint64_t sequence = dir.sequence++;
  gcm_inputs(dir, sequence, content_type, version, fragment.length(), nonce,
             aad);
  // The explicit nonce is the sequence number, already in big-endian form at the start of aad, so
  // it does not repeat under one key while the counter runs on.
  std::memcpy(nonce + 4, aad, 8);
  // Lays out nonce, fragment and room for the tag, then encrypts in place: a 5-byte fragment makes
  // a 29-byte body.
  str body = str(nonce + 4, gcm_explicit_nonce) + fragment +
             str((unsigned char)0, gcm_tag);
  unsigned char* p = (unsigned char*)body.writable_data();
  aes_gcm_seal(dir.gcm, nonce, 12, aad, 13, p + gcm_explicit_nonce,
               fragment.length(), p + gcm_explicit_nonce,
               p + gcm_explicit_nonce + fragment.length());
  return body;
}

bool gcm_open_record(const tls_direction& dir, uint64_t sequence,
                     int content_type, const str& version, const str& fragment,
                     str& plaintext) {
  // Negative when the record cannot even hold the nonce and the tag.
  int n = fragment.length() - gcm_explicit_nonce - gcm_tag;
  if (n < 0 || n > tls_plaintext_limit) return false;
  unsigned char nonce[12], aad[13];
  // The additional data uses the sequence number counted here, not the nonce the record carries,
  // so a record that is replayed or out of order fails the tag.
  gcm_inputs(dir, sequence, content_type, version, n, nonce, aad);
  const unsigned char* p = (const unsigned char*)fragment.data();
  std::memcpy(nonce + 4, p, gcm_explicit_nonce);
  str out = str((unsigned char)0, n);
  if (!aes_gcm_open(dir.gcm, nonce, 12, aad, 13, p + gcm_explicit_nonce, n,
                    (unsigned char*)out.writable_data(),
                    p + gcm_explicit_nonce + n, gcm_tag))
    return false;
  // Handed over only after the tag has matched; on failure the caller's plaintext is not given the
  // decrypted bytes.
  plaintext = out;
  return true;
}

}  // namespace

str tls_record_mac(int mac_kind, const str& secret, uint64_t sequence,
                   int content_type, const str& version, const str& fragment) {
  unsigned char header[13];
  // The sequence number is authenticated but never sent in these suites, so both sides have to
  // count alike.
  for (int i = 0; i < 8; i++)
    header[i] = (unsigned char)(sequence >> (56 - 8 * i));
  header[8] = (unsigned char)content_type;
  header[9] = version[0];
  header[10] = version[1];
  header[11] = (unsigned char)(fragment.length() >> 8);
  header[12] = (unsigned char)fragment.length();
  if (mac_kind == tls_mac_md5)
    return hmac_record<md5_context, 16>(secret, header, 13, fragment,
                                        finish_md5);
  return hmac_record<sha1_context, 20>(secret, header, 13, fragment,
                                       finish_sha1);
}

void tls_record_layer::start_write(const tls_suite& suite,
                                   const tls_direction& dir,
                                   const str& version) {
  // Keeps a pointer, so the suite must outlive the record layer, as the constant tables above do.
  write_suite = &suite;
  write_state = dir;
  // Numbering restarts with each new set of keys, and the cipher state is set up in the layer's
  // own copy of the direction.
  write_state.sequence = 0;
  version_bytes = version;
  if (suite.cipher_kind == tls_cipher_rc4) rc4_setup(write_state.rc4, dir.key);
  if (suite.cipher_kind == tls_cipher_aes_gcm)
    aes_gcm_init(write_state.gcm, (const unsigned char*)dir.key.data());
}

void tls_record_layer::start_read(const tls_suite& suite,
                                  const tls_direction& dir) {
  read_suite = &suite;
  read_state = dir;
  read_state.sequence = 0;
  if (suite.cipher_kind == tls_cipher_rc4) rc4_setup(read_state.rc4, dir.key);
  if (suite.cipher_kind == tls_cipher_aes_gcm)
    aes_gcm_init(read_state.gcm, (const unsigned char*)dir.key.data());
}

str tls_record_layer::record(int content_type, const str& fragment) {
  str out;
  out += char(content_type);
  out += version_bytes;
  // Until start_write has run, records go out unprotected, with the plain fragment as their body.
  if (!write_suite) {
    out += char(fragment.length() >> 8);
    out += char(fragment.length());
    out += fragment;
    return out;
  }
  const tls_suite& s = *write_suite;
  if (s.cipher_kind == tls_cipher_aes_gcm) {
    str body =
        gcm_seal_record(write_state, content_type, version_bytes, fragment);
    out += char(body.length() >> 8);
    out += char(body.length());
    out += body;
    return out;
  }
  str mac =
      tls_record_mac(s.mac_kind, write_state.mac_secret, write_state.sequence++,
                     content_type, version_bytes, fragment);
  str body = fragment + mac;
  if (s.cipher_kind == tls_cipher_rc4) {
    body = rc4_crypt(write_state.rc4, body);
  } else {
    // A 5-byte fragment with a 20-byte MAC has 25 bytes, so pad is 7: seven bytes of value 6 bring
    // it to 32. A body that is already a multiple of 8 still gets 8 bytes, because the last byte
    // must always be a padding length.
    int pad = 8 - body.length() % 8;  // 1 to 8 bytes of value pad - 1
    body += str((unsigned char)(pad - 1), pad);
    cbc_cipher_init(write_state.iv,
                    (const unsigned char*)write_state.key.data(),
                    write_state.key.length(), 0, cipher_context, true);
    cbc_crypt_buffer((unsigned char*)body.writable_data(), body.length(),
                     cipher_context, true, false);
    // TLS 1.0 chains CBC across records: the next one starts from the IV this one leaves behind.
    write_state.iv = cipher_context.iv;
  }
  out += char(body.length() >> 8);
  out += char(body.length());
  out += body;
  return out;
}

str tls_record_layer::encrypt_records(const str& data, int content_type) {
  str out;
  bool block = write_suite && write_suite->cipher_kind == tls_cipher_3des;
  for (int pos = 0; pos < data.length(); pos += tls_fragment_limit) {
    // An empty record goes before each block-cipher fragment, so the data is chained from a block
    // that depends on a fresh MAC rather than on the last block already sent. Empty data sends no
    // record at all.
    if (block) out += record(content_type, str::null);
    out += record(content_type, data.substr(pos, tls_fragment_limit));
  }
  return out;
}

// Needs start_read to have been called, as read_suite is used without a check. A false return
// leaves plaintext empty.
bool tls_record_layer::decrypt_record(int content_type, const str& version,
                                      const str& fragment, str& plaintext) {
  plaintext.clear();
  const tls_suite& s = *read_suite;
  // Counted before any check, so a record that fails uses up its number as well.
  uint64_t sequence = read_state.sequence++;
  if (s.cipher_kind == tls_cipher_aes_gcm)
    return gcm_open_record(read_state, sequence, content_type, version,
                           fragment, plaintext);
  str body;
  int data_length;
  unsigned bad = 0;
  if (s.cipher_kind == tls_cipher_rc4) {
    if (fragment.length() < s.mac_length) return false;
    body = rc4_crypt(read_state.rc4, fragment);
    data_length = body.length() - s.mac_length;
  } else {
    int n = fragment.length();
    // The smallest body is a MAC and one padding length byte; this also keeps data_length from
    // going negative when the padding is taken as none.
    if (n % 8 != 0 || n < s.mac_length + 1) return false;
    body = fragment;
    cbc_cipher_init(read_state.iv, (const unsigned char*)read_state.key.data(),
                    read_state.key.length(), 0, cipher_context, true);
    cbc_crypt_buffer((unsigned char*)body.writable_data(), n, cipher_context,
                     true, true);
    read_state.iv = cipher_context.iv;
    const unsigned char* p = (const unsigned char*)body.data();
    unsigned pad = p[n - 1];
    // Too long a padding counts as none; the MAC is computed either way.
    unsigned too_long = unsigned(int(pad) + 1 + s.mac_length > n);
    // All ones when the padding fits and 0 when it is too long, so the mask leaves pad alone or
    // sets it to 0 without a branch.
    unsigned keep = 0u - (1u - too_long);
    pad &= keep;
    bad |= too_long;
    // A padding length is at most 255, so 256 bytes, the length byte included, cover the longest
    // case.
    int limit = n < 256 ? n : 256;
    // Looks at the same number of bytes whatever pad is; in_pad makes only the last pad + 1 of
    // them count. With a pad of 6, seven bytes must have the value 6.
    for (int i = 0; i < limit; i++) {
      unsigned in_pad = unsigned(unsigned(i) <= pad);
      bad |= in_pad & unsigned(p[n - 1 - i] != (unsigned char)pad);
    }
    // For the 32-byte body with a pad of 6 and a 20-byte MAC this gives 32 - 6 - 1 - 20 = 5.
    data_length = n - int(pad) - 1 - s.mac_length;
  }
  str data = body.left(data_length);
  str mac = tls_record_mac(s.mac_kind, read_state.mac_secret, sequence,
                           content_type, version, data);
  if (!equal_constant_time(mac, body.substr(data_length, s.mac_length)))
    bad = 1;
  // Wrong padding and a wrong MAC end in this one return, so the caller cannot tell them apart.
  if (bad) return false;
  plaintext = data;
  return true;
}

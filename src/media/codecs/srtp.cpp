// SRTP packet operations: counter-mode payloads, HMAC-SHA1 tags with the key
// pads hashed once per session key, and the receive packet index with its
// replay window.
#include "media/codecs/srtp.h"

#include <cstring>

namespace {

constexpr int master_key_bytes = 16;
constexpr int master_salt_bytes = 14;
constexpr int sha1_block_bytes = 64;
constexpr int sha1_digest_bytes = 20;
constexpr int sequence_half = 32768;

const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Compares without an early exit, so the time does not tell where a forged
// tag first differs.
bool same_bytes(const unsigned char* a, const unsigned char* b, int n) {
  unsigned char diff = 0;
  for (int i = 0; i < n; ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

void srtp_context::key_cipher(const str& master_key, const str& master_salt) {
  is_keyed = srtp_derive_rtp_keys(cipher, master_key, master_salt);
  if (!is_keyed) return;
  unsigned char ipad[sha1_block_bytes], opad[sha1_block_bytes];
  std::memset(ipad, 0x36, sizeof ipad);
  std::memset(opad, 0x5c, sizeof opad);
  const unsigned char* k = bytes(cipher.session_auth_key);
  for (int i = 0; i < sha1_digest_bytes; ++i) {
    ipad[i] ^= k[i];
    opad[i] ^= k[i];
  }
  inner = sha1_context();
  inner.update(ipad, sizeof ipad);
  outer = sha1_context();
  outer.update(opad, sizeof opad);
  // The context needs only the derived cipher and pads.
  cipher.session_auth_key.clear();
  cipher.session_key.clear();
}

void srtp_context::init(const str& master_key, const str& master_salt,
                        uint32_t stream_ssrc) {
  ssrc = stream_ssrc;
  rollover = 0;
  index = srtp_index();
  key_cipher(master_key, master_salt);
}

void srtp_context::rekey(const str& master_key, const str& master_salt) {
  key_cipher(master_key, master_salt);
}

void srtp_context::clear() { *this = srtp_context(); }

bool srtp_context::crypt(str& payload, int sequence, uint32_t stream,
                         uint32_t roc) {
  unsigned char block[16] = {0};
  const unsigned char* salt = bytes(cipher.session_salt);
  std::memcpy(block, salt, master_salt_bytes);
  unsigned char v[4];
  put32(v, stream);
  for (int i = 0; i < 4; ++i) block[4 + i] ^= v[i];
  put32(v, roc);
  for (int i = 0; i < 4; ++i) block[8 + i] ^= v[i];
  block[12] ^= uint8_t(sequence >> 8);
  block[13] ^= uint8_t(sequence);
  cipher.set_counter(block);
  return cipher.crypt(payload, payload.length());
}

bool srtp_context::encrypt_rtp(str& payload, int sequence, int roc) {
  if (!is_keyed) return false;
  if (!crypt(payload, sequence & 0xFFFF, ssrc, uint32_t(roc))) return false;
  rollover = uint32_t(roc);
  return true;
}

void srtp_context::decrypt_rtp(str& payload, int sequence, uint32_t stream) {
  if (!is_keyed) return;
  crypt(payload, sequence & 0xFFFF, stream, rollover);
}

void srtp_context::mac(const unsigned char* data, int length, uint32_t roc,
                       unsigned char out[20]) const {
  sha1_context h = inner;
  if (length > 0) h.update(data, unsigned(length));
  unsigned char r[4];
  put32(r, roc);
  h.update(r, 4);
  unsigned char digest[sha1_digest_bytes];
  h.final_bytes(digest);
  sha1_context o = outer;
  o.update(digest, sizeof digest);
  o.final_bytes(out);
}

str srtp_context::rtp_tag(const str& packet, int roc, int tag_length) {
  if (tag_length <= 0 || !is_keyed) return str();
  if (tag_length > sha1_digest_bytes) tag_length = sha1_digest_bytes;
  unsigned char out[sha1_digest_bytes];
  mac(bytes(packet), packet.length(), uint32_t(roc), out);
  return str(out, tag_length);
}

srtp_check srtp_context::check_rtp(const unsigned char* authenticated,
                                   int length, const unsigned char* tag,
                                   int tag_length, int sequence) {
  if (!is_keyed || tag_length <= 0 || tag_length > sha1_digest_bytes)
    return srtp_check::wrong_tag;
  sequence &= 0xFFFF;
  // RFC 3711's estimate: the rollover of the highest index, one less or one
  // more, whichever puts the packet nearest to it.
  int64_t guess = 0;
  int64_t delta = 1;
  if (index.started) {
    int64_t roc = index.rollover;
    int s_l = index.highest_sequence;
    if (s_l < sequence_half) {
      if (sequence - s_l > sequence_half) --roc;
    } else if (s_l - sequence_half > sequence) {
      ++roc;
    }
    if (roc < 0 || roc > 0xFFFFFFFFLL) return srtp_check::replayed;
    guess = roc;
    delta = ((roc << 16) | sequence) - ((int64_t(index.rollover) << 16) | s_l);
    if (delta <= 0 &&
        (-delta >= srtp_index::window_size || index.window[size_t(-delta)]))
      return srtp_check::replayed;
  }
  unsigned char expected[sha1_digest_bytes];
  mac(authenticated, length, uint32_t(guess), expected);
  if (!same_bytes(expected, tag, tag_length)) return srtp_check::wrong_tag;
  if (!index.started || delta > 0) {
    if (!index.started || delta >= srtp_index::window_size)
      index.window.reset();
    else
      index.window <<= size_t(delta);
    index.window.set(0);
    index.started = true;
    index.rollover = uint32_t(guess);
    index.highest_sequence = sequence;
  } else {
    index.window.set(size_t(-delta));
  }
  rollover = uint32_t(guess);
  return srtp_check::accepted;
}

bool srtp_context::check_rtp_tag(const str& authenticated, const str& tag,
                                 int sequence) {
  return check_rtp(bytes(authenticated), authenticated.length(), bytes(tag),
                   tag.length(), sequence) == srtp_check::accepted;
}

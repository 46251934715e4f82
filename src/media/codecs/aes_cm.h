// AES-128 in counter mode (RFC 3711 AES-CM) and the SRTP key derivation
// with key derivation rate 0.
#pragma once

#include "foundation/str.h"
#include "media/codecs/aes.h"

// Counter-mode cipher state. Not thread-safe; the owner serialises use.
class aes_cm {
 public:
  // Counter block: the IV; bytes 14 and 15 are the 16-bit block counter.
  unsigned char counter[16] = {0};
  aes_key expanded{};
  // Outputs of srtp_derive_rtp_keys: session key (16 bytes), session
  // authentication key (20) and session salt (14).
  str session_key;
  str session_auth_key;
  str session_salt;

  // Expands the 16-byte key and sets the counter block to the first 16
  // bytes of salt (missing bytes 0) with the block counter cleared.
  void set_key(const str& key, const str& salt);
  // Replaces the counter block (16 bytes); the block counter is taken as
  // given.
  void set_counter(const unsigned char block[16]);
  // XORs the first length bytes of data with the keystream, from a fresh
  // block at the current block counter; the counter moves past the blocks
  // used. A length the 16-bit block counter cannot reach from where it
  // stands is refused: false, nothing changed. No keystream carries over to
  // the next call.
  bool crypt(unsigned char* data, int length);
  // The same on the first length bytes of a str (unshared first); a length
  // past its end is refused.
  bool crypt(str& data, int length);
};

// Derives the RTP session key, authentication key and salt from a 16-byte
// master key and 14-byte master salt into cipher's outputs, then keys cipher
// with the session key and salt. False (cipher unchanged) for other sizes.
bool srtp_derive_rtp_keys(aes_cm& cipher, const str& master_key,
                          const str& master_salt);

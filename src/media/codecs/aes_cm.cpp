// AES counter mode and the SRTP key derivation.
#include "media/codecs/aes_cm.h"

#include <cstring>

namespace {

constexpr int block_bytes = 16;
constexpr int block_counter_limit = 65536;
constexpr int master_key_bytes = 16;
constexpr int master_salt_bytes = 14;
constexpr int auth_key_bytes = 20;
constexpr int label_cipher_key = 0;
constexpr int label_auth_key = 1;
constexpr int label_salt = 2;

const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Keystream of one label: the master salt with the label in byte 7.
str derive(aes_cm& master, const str& salt, int label, int n) {
  unsigned char block[block_bytes] = {0};
  std::memcpy(block, salt.data(), master_salt_bytes);
  block[7] ^= uint8_t(label);
  master.set_counter(block);
  unsigned char out[32] = {0};
  master.crypt(out, n);
  return str(out, n);
}

}  // namespace

void aes_cm::set_key(const str& key, const str& salt) {
  aes_expand_key(expanded, bytes(key));
  std::memset(counter, 0, sizeof counter);
  std::memcpy(counter, salt.data(),
              salt.length() < block_bytes ? salt.length() : block_bytes);
  counter[14] = 0;
  counter[15] = 0;
}

void aes_cm::set_counter(const unsigned char block[16]) {
  std::memcpy(counter, block, block_bytes);
}

bool aes_cm::crypt(unsigned char* data, int length) {
  if (length < 0) return false;
  int at = counter[14] << 8 | counter[15];
  int blocks = (length + block_bytes - 1) / block_bytes;
  if (at + blocks > block_counter_limit) return false;
  unsigned char keystream[block_bytes];
  for (int pos = 0; pos < length; pos += block_bytes) {
    aes_encrypt_block(expanded, counter, keystream);
    if (++counter[15] == 0) ++counter[14];
    int n = length - pos < block_bytes ? length - pos : block_bytes;
    for (int i = 0; i < n; ++i) data[pos + i] ^= keystream[i];
  }
  return true;
}

bool aes_cm::crypt(str& data, int length) {
  if (length < 0 || length > data.length()) return false;
  if (length == 0) return true;
  return crypt(reinterpret_cast<unsigned char*>(data.writable_data()), length);
}

bool srtp_derive_rtp_keys(aes_cm& cipher, const str& master_key,
                          const str& master_salt) {
  if (master_key.length() != master_key_bytes ||
      master_salt.length() != master_salt_bytes)
    return false;
  aes_cm master;
  master.set_key(master_key, master_salt);
  cipher.session_key =
      derive(master, master_salt, label_cipher_key, master_key_bytes);
  cipher.session_salt =
      derive(master, master_salt, label_salt, master_salt_bytes);
  cipher.session_auth_key =
      derive(master, master_salt, label_auth_key, auth_key_bytes);
  cipher.set_key(cipher.session_key, cipher.session_salt);
  return true;
}

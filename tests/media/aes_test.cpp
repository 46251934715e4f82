// AES-128, counter mode and the SRTP key derivation against published
// vectors (FIPS-197, RFC 3711 appendix B) and openssl known answers.
#include "media/codecs/aes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/encoding.h"
#include "foundation/hash.h"
#include "media/codecs/aes_cm.h"

namespace {

str hex(const char* text) { return hex_decode(str(text)); }
str lower_hex(const str& data) { return hex_encode(data, 0); }

class aes_test : public ::testing::Test {
 protected:
  void SetUp() override { aes_init_tables(); }
};

TEST_F(aes_test, fips197_block) {
  aes_key key;
  str k = hex("000102030405060708090a0b0c0d0e0f");
  aes_expand_key(key, reinterpret_cast<const unsigned char*>(k.data()));
  str in = hex("00112233445566778899aabbccddeeff");
  unsigned char out[16];
  aes_encrypt_block(key, reinterpret_cast<const unsigned char*>(in.data()),
                    out);
  EXPECT_EQ(lower_hex(str(out, 16)), str("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST_F(aes_test, tables_and_second_build) {
  EXPECT_EQ(aes_sbox(0x00), 0x63);
  EXPECT_EQ(aes_sbox(0x53), 0xED);
  EXPECT_EQ(aes_sbox(0x01), 0x7C);
  EXPECT_EQ(aes_sbox(0xFF), 0x16);
  // S-box 0x63 -> table 0 word (2s, s, s, 3s) = c6 63 63 a5.
  EXPECT_EQ(aes_round_table(0, 0x00), 0xc66363a5u);
  EXPECT_EQ(aes_round_table(1, 0x00), 0xa5c66363u);
  EXPECT_EQ(aes_round_table(3, 0x00), 0x6363a5c6u);
  uint8_t sbox_before[256];
  uint32_t tables_before[4][256];
  for (int x = 0; x < 256; ++x) {
    sbox_before[x] = aes_sbox(uint8_t(x));
    for (int t = 0; t < 4; ++t) tables_before[t][x] = aes_round_table(t, x);
  }
  aes_init_tables();
  for (int x = 0; x < 256; ++x) {
    ASSERT_EQ(aes_sbox(uint8_t(x)), sbox_before[x]);
    for (int t = 0; t < 4; ++t)
      ASSERT_EQ(aes_round_table(t, x), tables_before[t][x]);
  }
}

aes_cm rfc_keystream_cipher() {
  aes_cm cm;
  cm.set_key(hex("2B7E151628AED2A6ABF7158809CF4F3C"),
             hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD"));
  return cm;
}

TEST_F(aes_test, counter_mode_keystream) {
  aes_cm cm = rfc_keystream_cipher();
  str data(char(0), 48);
  ASSERT_TRUE(cm.crypt(data, 48));
  EXPECT_EQ(lower_hex(data), str("e03ead0935c95e80e166b16dd92b4eb4"
                                 "d23513162b02d0f72a43a2fe4a5f97ab"
                                 "41e95b3bb0a2e8dd477901e4fca894c0"));
  // SHA-1 of the first 1500 keystream bytes, from openssl -aes-128-ctr.
  aes_cm whole = rfc_keystream_cipher();
  str long_data(char(0), 1500);
  ASSERT_TRUE(whole.crypt(long_data, 1500));
  EXPECT_EQ(lower_hex(sha1(long_data)),
            str("5e342b4b5773803f31dc05d1df80f951013f4437"));
  // Every length takes a prefix of that keystream, starting at block 0.
  for (int n : {1, 15, 16, 17, 1500}) {
    aes_cm c = rfc_keystream_cipher();
    unsigned char block0[16];
    std::memcpy(block0, c.counter, 16);
    str d(char(0), n);
    ASSERT_TRUE(c.crypt(d, n)) << n;
    EXPECT_EQ(d, long_data.left(n)) << n;
    // Nothing left over: a new packet from block 0 again gives the start.
    c.set_counter(block0);
    str e(char(0), 5);
    ASSERT_TRUE(c.crypt(e, 5));
    EXPECT_EQ(e, long_data.left(5)) << n;
  }
}

TEST_F(aes_test, counter_mode_refuses_past_block_counter) {
  aes_cm cm = rfc_keystream_cipher();
  unsigned char block[16];
  std::memcpy(block, cm.counter, 16);
  block[14] = 0xFF;
  block[15] = 0xFF;  // one block left
  cm.set_counter(block);
  str two(char(0x55), 17);
  EXPECT_FALSE(cm.crypt(two, 17));
  EXPECT_EQ(two, str(char(0x55), 17));
  cm.set_counter(block);
  str one(char(0), 16);
  EXPECT_TRUE(cm.crypt(one, 16));
  str over(char(0), 10);
  EXPECT_FALSE(cm.crypt(over, 11));
}

TEST_F(aes_test, key_derivation_rfc3711) {
  aes_cm cm;
  ASSERT_TRUE(srtp_derive_rtp_keys(cm, hex("E1F97A0D3E018BE0D64FA32C06DE4139"),
                                   hex("0EC675AD498AFEEBB6960B3AABE6")));
  EXPECT_EQ(lower_hex(cm.session_key), str("c61e7a93744f39ee10734afe3ff7a087"));
  EXPECT_EQ(lower_hex(cm.session_salt), str("30cbbc08863d8c85d49db34a9ae1"));
  EXPECT_EQ(lower_hex(cm.session_auth_key),
            str("cebe321f6ff7716b6fd4ab49af256a156d38baa4"));
  aes_cm bad;
  EXPECT_FALSE(srtp_derive_rtp_keys(bad, hex("E1F97A0D3E018BE0D64FA32C06DE41"),
                                    hex("0EC675AD498AFEEBB6960B3AABE6")));
}

}  // namespace

// P-256 Diffie-Hellman: the RFC 5903 and NIST CAVP vectors, the ends of
// the scalar range, agreement of random pairs, and refused points.
#include "tls/p256.h"

#include <gtest/gtest.h>

#include "foundation/encoding.h"

namespace {

str hx(const char* h) { return hex_decode(str(h)); }
// The second argument 0 gives lower-case digits, so the expected strings in this file must be
// lower case as well.
std::string hex_of(const str& s) { return hex_encode(s, 0).c_str(); }

// Affine coordinates of the base point, 32 bytes each. The scalar 1 must give back exactly these
// two values behind the 04 prefix.
const char* const gx =
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const char* const gy =
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

TEST(p256, rfc5903_section_8_1) {
  str i =
      hx("c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433");
  str r =
      hx("c6ef9c5d78ae012a011164acb397ce2088685d8f06bf9be0b283ab46476bee53");
  // A public point is 65 bytes: 04 for the uncompressed form, then x and y with 32 bytes each. The
  // shared secret below is only the x coordinate, hence 32 bytes.
  std::string gi =
      "04dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"
      "5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3";
  std::string gr =
      "04d12dfb5289c8d4f81208b70270398c342296970a0bccb74c736fc7554494bf63"
      "56fbf3ca366cc23e8157854c13c58d6aac23f046ada30f8353e74f33039872ab";
  const char* girx =
      "d6840f6b42f6edafd13116e0e12565202fef8e9ece7dce03812464d04b9442de";
  EXPECT_EQ(hex_of(p256_public(i)), gi);
  EXPECT_EQ(hex_of(p256_public(r)), gr);
  str out;
  ASSERT_TRUE(p256_shared(i, hx(gr.c_str()), out));
  EXPECT_EQ(hex_of(out), girx);
  ASSERT_TRUE(p256_shared(r, hx(gi.c_str()), out));
  EXPECT_EQ(hex_of(out), girx);
}

TEST(p256, nist_cavp_ecdh_kas_count_0) {
  str d =
      hx("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534");
  str peer =
      hx("04700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287"
         "db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac");
  EXPECT_EQ(hex_of(p256_public(d)),
            "04ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230"
            "28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141");
  str out;
  ASSERT_TRUE(p256_shared(d, peer, out));
  EXPECT_EQ(hex_of(out),
            "46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b");
}

TEST(p256, scalar_range_ends) {
  str n =
      hx("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
  // The cast makes 0 a fill byte, so this is 31 zero bytes followed by 01, the scalar 1 in
  // big-endian order.
  str n_minus_1 = n, one = str((unsigned char)0, 31) + hx("01");
  // The last byte of n is 0x51, so subtracting 1 changes only byte 31 and needs no borrow.
  n_minus_1.set_char(31, char(0x50));
  EXPECT_EQ(hex_of(p256_public(one)), std::string("04") + gx + gy);
  EXPECT_EQ(hex_of(p256_public(str((unsigned char)0, 31) + hx("02"))),
            "047cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978"
            "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1");
  // (n - 1) G = -G: the same x, y = p - Gy.
  EXPECT_EQ(hex_of(p256_public(n_minus_1)),
            std::string("04") + gx +
                "b01cbd1c01e58065711814b583f061e9d431cca994cea1313449bf97c840"
                "ae0a");
  // Valid scalars run from 1 to n - 1. The values n, 0 and 2^256 - 1 lie outside and give an empty
  // string instead of a point.
  EXPECT_TRUE(p256_public(n).empty());
  EXPECT_TRUE(p256_public(str((unsigned char)0, 32)).empty());
  EXPECT_TRUE(p256_public(str((unsigned char)0xff, 32)).empty());
  EXPECT_TRUE(p256_public(one.left(31)).empty());
}

TEST(p256, random_pairs_agree) {
  for (int i = 0; i < 16; i++) {
    str a = p256_new_private(), b = p256_new_private();
    str pa = p256_public(a), pb = p256_public(b), ab, ba;
    ASSERT_EQ(pa.length(), p256_point_bytes);
    // Both sides compute the same point, a(bG) = b(aG), so the secrets must match for any pair of
    // private keys.
    ASSERT_TRUE(p256_shared(a, pb, ab));
    ASSERT_TRUE(p256_shared(b, pa, ba));
    EXPECT_EQ(hex_of(ab), hex_of(ba));
  }
}

TEST(p256, bad_points_are_refused) {
  std::string g = std::string("04") + gx + gy;
  std::string p_hex =
      "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
  // In hexadecimal g has 130 digits, so cutting it to 128 drops the last byte of y. Adding f6 in
  // place of f5 gives y + 1, and for this x the curve holds only y and p - y. Coordinates must be
  // below p, so p itself is refused and not reduced to 0. The point (0, 0) does not satisfy the
  // curve equation.
  std::string rows[] = {
      "00",                                       // infinity
      std::string("02") + gx,                     // compressed
      std::string("03") + gx,                     // compressed
      g.substr(0, 128),                           // one byte short
      g + "00",                                   // one byte long
      std::string("06") + gx + gy,                // hybrid form
      g.substr(0, 128) + "f6",                    // y + 1: not on the curve
      std::string("04") + p_hex + gy,             // x = p
      std::string("04") + gx + p_hex,             // y = p
      std::string("04") + std::string(128, '0'),  // (0, 0)
  };
  str k = p256_new_private();
  for (const std::string& row : rows) {
    // The old content shows that a refusal also clears the output, so a caller that misses the
    // return value is not left with an earlier secret.
    str out("stale");
    EXPECT_FALSE(p256_shared(k, hx(row.c_str()), out)) << row;
    EXPECT_TRUE(out.empty()) << row;
  }
  str out;
  // The point is valid here, so the refusal is due to the zero scalar alone.
  EXPECT_FALSE(p256_shared(str((unsigned char)0, 32), hx(g.c_str()), out));
}

}  // namespace

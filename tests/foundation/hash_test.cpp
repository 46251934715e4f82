#include "foundation/hash.h"

#include <gtest/gtest.h>

#include "peer_process.h"

namespace {

std::string md5_of(const std::string& s) { return to_std(md5_hex(to_str(s))); }
std::string sha1_of(const std::string& s) {
  return hex_of(to_std(sha1(to_str(s))));
}

TEST(Md5, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901"
       "234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5_of(c.text), c.digest) << c.text;
    EXPECT_EQ(hex_of(to_std(md5(str(c.text)))), c.digest) << c.text;
  }
}

// Every length from 0 to 300 (block edges 55, 56, 63, 64, 65 among them), with
// NUL and high bytes, against md5sum and sha1sum.
TEST(Digests, RandomInputsMatchCoreutils) {
  std::mt19937 rng(1321);
  temp_dir dir;
  std::vector<std::string> inputs;
  for (int n = 0; n <= 300; n++) {
    inputs.push_back(random_bytes(rng, n));
    dir.write("m" + std::to_string(n), inputs.back());
  }
  std::string md5_out = run_peer("cd '" + dir.path + "' && md5sum m*");
  std::string sha1_out = run_peer("cd '" + dir.path + "' && sha1sum m*");
  ASSERT_NE(md5_out, "<failed>");
  ASSERT_NE(sha1_out, "<failed>");
  auto parse = [](const std::string& out) {
    std::map<std::string, std::string> sums;
    std::istringstream in(out);
    std::string digest, name;
    while (in >> digest >> name) sums[name] = digest;
    return sums;
  };
  auto md5s = parse(md5_out), sha1s = parse(sha1_out);
  for (int n = 0; n <= 300; n++) {
    std::string name = "m" + std::to_string(n);
    EXPECT_EQ(md5_of(inputs[n]), md5s[name]) << "length " << n;
    EXPECT_EQ(sha1_of(inputs[n]), sha1s[name]) << "length " << n;
  }
}

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_of(std::string(1000000, 'a')),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Feeding the contexts in uneven pieces gives the one-shot digest.
TEST(Digests, StreamingInPiecesEqualsOneShot) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; round++) {
    std::string data = random_bytes(rng, int(rng() % 700));
    md5_context m;
    sha1_context s;
    size_t pos = 0;
    while (pos < data.size()) {
      size_t piece = std::min<size_t>(rng() % 130, data.size() - pos);
      m.update(to_str(data.substr(pos, piece)));
      s.update(data.data() + pos, unsigned(piece));
      pos += piece;
    }
    s.update(data.data(), 0);
    unsigned char digest[20];
    s.final_bytes(digest);
    EXPECT_EQ(to_std(m.final_hex()), md5_of(data));
    EXPECT_EQ(hex_of(std::string((char*)digest, 20)), sha1_of(data));
  }
  md5_context m;
  m.update(str("abc"));
  EXPECT_EQ(hex_of(to_std(m.final_bytes())),
            "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Hmac, Rfc2202Vectors) {
  const std::string k80(80, '\xaa');
  const std::string big_key_msg =
      "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string big_both_msg =
      "Test Using Larger Than Block-Size Key and Larger Than One Block-Size "
      "Data";
  const struct {
    std::string key, data, md5, sha1;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d",
       ""},
      {std::string(20, '\x0b'), "Hi There", "",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?",
       "750c783e6ab0b503eaa86e310a5db738",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'),
       "56be34521d144c88dbb8c733f0e8b3f6", ""},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79",
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(16, '\x0c'), "Test With Truncation",
       "56461ef2342edc00f9bab995690efd4c", ""},
      {std::string(20, '\x0c'), "Test With Truncation", "",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {k80, big_key_msg, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {k80, big_both_msg, "6f630fad67cda0ee1fb1f562db3aa53e",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    if (!c.md5.empty()) {
      EXPECT_EQ(hex_of(to_std(hmac_md5(to_str(c.key), to_str(c.data)))), c.md5)
          << c.data;
    }
    if (!c.sha1.empty()) {
      EXPECT_EQ(hex_of(to_std(hmac_sha1(to_str(c.key), to_str(c.data)))),
                c.sha1)
          << c.data;
    }
  }
}

// Keys around the block size (64 used as is, 65 hashed first) and random
// messages against openssl.
TEST(Hmac, RandomPairsMatchOpenssl) {
  std::mt19937 rng(2104);
  const int key_lengths[] = {1, 20, 63, 64, 65, 80, 131};
  for (int klen : key_lengths) {
    std::string key = random_bytes(rng, klen);
    std::string msg = random_bytes(rng, int(rng() % 300));
    for (const char* alg : {"md5", "sha1"}) {
      std::string out =
          run_peer(std::string("openssl dgst -") + alg +
                       " -mac HMAC -macopt hexkey:" + hex_of(key) + " -r",
                   msg);
      ASSERT_NE(out, "<failed>");
      std::string expected = out.substr(0, out.find(' '));
      str mine = std::string(alg) == "md5"
                     ? hmac_md5(to_str(key), to_str(msg))
                     : hmac_sha1(to_str(key), to_str(msg));
      EXPECT_EQ(hex_of(to_std(mine)), expected)
          << alg << " key length " << klen;
    }
  }
}

TEST(Hmac, EmptyKeyAndMessage) {
  // Known values of HMAC with an empty key over an empty message.
  EXPECT_EQ(hex_of(to_std(hmac_md5(str(), str()))),
            "74e6f7298a9c2d168935f58c001bad88");
  EXPECT_EQ(hex_of(to_std(hmac_sha1(str(), str()))),
            "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(PHash, LengthsAreWholeBlocks) {
  const struct {
    int n, md5_len, sha1_len;
  } cases[] = {{48, 48, 60}, {12, 16, 20}, {0, 0, 0},      {-5, 0, 0},
               {1, 16, 20},  {20, 32, 20}, {104, 112, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(p_hash_md5(str("secret"), str("seed"), c.n).length(), c.md5_len)
        << c.n;
    EXPECT_EQ(p_hash_sha1(str("secret"), str("seed"), c.n).length(), c.sha1_len)
        << c.n;
  }
}

TEST(PHash, MatchesOpensslTls1Prf) {
  EXPECT_EQ(hex_of(to_std(p_hash_sha1(str("abc"), str("xyz"), 20))),
            "9c489d3bb2eca829d43dd421e44da5d99b686350");
  std::mt19937 rng(2246);
  const int lengths[] = {13, 48, 100};
  for (int n : lengths) {
    std::string secret = random_bytes(rng, 1 + int(rng() % 70));
    std::string seed = random_bytes(rng, 1 + int(rng() % 77));
    for (const char* digest : {"MD5", "SHA1"}) {
      std::string out = run_peer(
          "openssl kdf -keylen " + std::to_string(n) +
          " -kdfopt digest:" + digest + " -kdfopt hexsecret:" + hex_of(secret) +
          " -kdfopt hexseed:" + hex_of(seed) + " TLS1-PRF");
      ASSERT_NE(out, "<failed>");
      std::string expected;
      for (char c : out)
        if (std::isxdigit((unsigned char)c))
          expected += char(std::tolower((unsigned char)c));
      ASSERT_EQ(expected.size(), size_t(2 * n));
      str mine = std::string(digest) == "MD5"
                     ? p_hash_md5(to_str(secret), to_str(seed), n)
                     : p_hash_sha1(to_str(secret), to_str(seed), n);
      EXPECT_EQ(hex_of(to_std(mine)).substr(0, 2 * n), expected)
          << digest << " n=" << n;
    }
  }
}

TEST(DigestResponse, Rfc2617Example) {
  str nonce("dcd98b7102dd2f0e8b11d0f600bfb0c093"), user("Mufasa"),
      realm("testrealm@host.com"), password("Circle Of Life"), method("GET"),
      uri("/dir/index.html");
  EXPECT_EQ(to_std(http_digest_response(nonce, user, realm, password, method,
                                        uri, str("auth"), str("00000001"),
                                        str("0a4f113b"))),
            "6629fae49393a05397450978507c4ef1");
  // Empty qop: nc and cnonce take no part.
  const char* empty_qop = "670fd8c2df070c60b045671b8b24ff02";
  EXPECT_EQ(
      to_std(http_digest_response(nonce, user, realm, password, method, uri,
                                  str(), str("00000001"), str("0a4f113b"))),
      empty_qop);
  EXPECT_EQ(to_std(http_digest_response(nonce, user, realm, password, method,
                                        uri, str(), str(), str())),
            empty_qop);
  EXPECT_EQ(
      to_std(http_digest_response(nonce, user, realm, password, method, uri,
                                  str(), str("ffffffff"), str("other"))),
      empty_qop);
}

// Another qop is hashed as given with the plain HA2 (no body digest), and
// inputs are taken as raw bytes: quotes, NULs and high bytes included.
TEST(DigestResponse, InputsHashedExactly) {
  auto composed = [](const std::string& ha1_in,
                     const std::string& rest_before_ha2,
                     const std::string& ha2_in) {
    return md5_of(md5_of(ha1_in) + rest_before_ha2 + md5_of(ha2_in));
  };
  EXPECT_EQ(to_std(http_digest_response(
                str("n"), str("u"), str("r"), str("p"), str("INVITE"),
                str("sip:a@b"), str("auth-int"), str("00000002"), str("c"))),
            composed("u:r:p", ":n:00000002:c:auth-int:", "INVITE:sip:a@b"));
  std::string user("\"bob\"\0\xe9", 7);
  EXPECT_EQ(to_std(http_digest_response(str("\"n\""), to_str(user), str("r"),
                                        str("p"), str("REGISTER"), str("sip:x"),
                                        str(), str(), str())),
            composed(user + ":r:p", ":\"n\":", "REGISTER:sip:x"));
}

}  // namespace

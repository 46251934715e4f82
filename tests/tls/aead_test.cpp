#include <gtest/gtest.h>

#include <regex>

#include "../foundation/peer_process.h"
#include "../support/crypto_vectors.h"
#include "foundation/encoding.h"
#include "tls/aes.h"
#include "tls/tls12_keys.h"
#include "tls/x25519.h"

namespace {

const unsigned char* bytes(const std::string& s) {
  return (const unsigned char*)s.data();
}

// Runs body once with the instruction path and once in software.
template <class F>
void both_paths(F body) {
  for (bool instructions : {true, false}) {
    set_aes_instructions(instructions);
    if (instructions && !aes_instructions_available()) continue;
    SCOPED_TRACE(instructions ? "instructions" : "software");
    body();
  }
  set_aes_instructions(true);
}

std::string aes_block(const std::string& key, const std::string& plain) {
  aes128_key k;
  aes128_expand(k, bytes(key));
  unsigned char out[16];
  aes128_encrypt(k, bytes(plain), out);
  return std::string((const char*)out, 16);
}

TEST(aes, fips197_example_both_paths) {
  both_paths([] {
    EXPECT_EQ(hex_of(aes_block(unhex("000102030405060708090a0b0c0d0e0f"),
                               unhex("00112233445566778899aabbccddeeff"))),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
  });
}

TEST(aes, cavp_ecb_files_both_paths) {
  REQUIRE_CRYPTO_VECTORS();
  for (const char* name : {"ECBGFSbox128", "ECBKeySbox128", "ECBVarKey128",
                           "ECBVarTxt128", "ECBMMT128"}) {
    auto records = parse_rsp(
        read_vector_file(std::string("ciphers/AES/ECB/") + name + ".rsp"));
    ASSERT_GT(records.size(), 4u) << name;
    both_paths([&] {
      for (auto& r : records) {
        std::string key = unhex(r["KEY"]), plain = unhex(r["PLAINTEXT"]);
        std::string out;
        for (size_t pos = 0; pos < plain.size(); pos += 16)
          out += aes_block(key, plain.substr(pos, 16));
        EXPECT_EQ(hex_of(out), r["CIPHERTEXT"]) << name << " " << r["COUNT"];
      }
    });
  }
}

// The GCM files; a "FAIL" line becomes a field, empty values stay empty.
std::vector<vector_record> gcm_records(const char* file) {
  std::string text = read_vector_file(std::string("ciphers/AES/GCM/") + file);
  text = std::regex_replace(text, std::regex("\nFAIL"), "\nFAIL = 1");
  text = std::regex_replace(text, std::regex(" =[ ]*\r?\n"), " = \n");
  return parse_rsp(text);
}

TEST(aes_gcm, cavp_encrypt_file_both_paths) {
  REQUIRE_CRYPTO_VECTORS();
  auto records = gcm_records("gcmEncryptExtIV128.rsp");
  ASSERT_GT(records.size(), 1000u);
  both_paths([&] {
    for (auto& r : records) {
      std::string key = unhex(r["Key"]), iv = unhex(r["IV"]),
                  pt = unhex(r["PT"]), aad = unhex(r["AAD"]);
      aes_gcm gcm;
      aes_gcm_init(gcm, bytes(key));
      std::string ct(pt.size(), '\0');
      unsigned char tag[16];
      aes_gcm_seal(gcm, bytes(iv), int(iv.size()), bytes(aad), int(aad.size()),
                   bytes(pt), int(pt.size()), (unsigned char*)ct.data(), tag);
      std::string want_tag = r["Tag"];
      ASSERT_EQ(hex_of(ct), r["CT"]) << r["section"] << " " << r["Count"];
      ASSERT_EQ(hex_of(std::string((char*)tag, 16)).substr(0, want_tag.size()),
                want_tag)
          << r["section"] << " " << r["Count"];
    }
  });
}

TEST(aes_gcm, cavp_decrypt_file_refuses_fail_cases) {
  REQUIRE_CRYPTO_VECTORS();
  auto records = gcm_records("gcmDecrypt128.rsp");
  ASSERT_GT(records.size(), 1000u);
  int refused = 0;
  both_paths([&] {
    for (auto& r : records) {
      std::string key = unhex(r["Key"]), iv = unhex(r["IV"]),
                  ct = unhex(r["CT"]), aad = unhex(r["AAD"]),
                  tag = unhex(r["Tag"]);
      aes_gcm gcm;
      aes_gcm_init(gcm, bytes(key));
      std::string pt(ct.size(), '\x55');
      bool ok =
          aes_gcm_open(gcm, bytes(iv), int(iv.size()), bytes(aad),
                       int(aad.size()), bytes(ct), int(ct.size()),
                       (unsigned char*)pt.data(), bytes(tag), int(tag.size()));
      bool fail = r.count("FAIL") > 0;
      ASSERT_EQ(ok, !fail) << r["section"] << " " << r["Count"];
      if (fail) {
        refused++;
        EXPECT_EQ(pt, std::string(ct.size(), '\0'));
      } else {
        ASSERT_EQ(hex_of(pt), r["PT"]) << r["section"] << " " << r["Count"];
      }
    }
  });
  EXPECT_GT(refused, 0);
}

TEST(aes_gcm, software_and_instructions_agree_on_random_inputs) {
  if (!aes_instructions_available()) GTEST_SKIP() << "no AES instructions";
  std::mt19937 rng(7);
  for (int round = 0; round < 50; round++) {
    std::string key = random_bytes(rng, 16), iv = random_bytes(rng, 12),
                aad = random_bytes(rng, int(rng() % 40)),
                pt = random_bytes(rng, int(rng() % 300));
    std::string out[2];
    for (int path = 0; path < 2; path++) {
      set_aes_instructions(path == 0);
      aes_gcm gcm;
      aes_gcm_init(gcm, bytes(key));
      std::string ct(pt.size(), '\0');
      unsigned char tag[16];
      aes_gcm_seal(gcm, bytes(iv), 12, bytes(aad), int(aad.size()), bytes(pt),
                   int(pt.size()), (unsigned char*)ct.data(), tag);
      out[path] = ct + std::string((char*)tag, 16);
    }
    set_aes_instructions(true);
    ASSERT_EQ(hex_of(out[0]), hex_of(out[1])) << round;
  }
}

str hex_str(const std::string& h) { return to_str(unhex(h)); }

TEST(x25519, rfc7748_vectors) {
  REQUIRE_CRYPTO_VECTORS();
  std::string text = read_vector_file("asymmetric/X25519/rfc7748.txt");
  std::regex row(
      "INPUT_SCALAR = ([0-9a-f]+)\\s+INPUT_U = ([0-9a-f]+)\\s+OUTPUT_U = "
      "([0-9a-f]+)");
  int n = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end;
       ++it, n++) {
    str out;
    ASSERT_TRUE(x25519(hex_str((*it)[1]), hex_str((*it)[2]), out));
    EXPECT_EQ(hex_of(to_std(out)), (*it)[3].str());
  }
  EXPECT_GE(n, 2);
}

TEST(x25519, iterated_once_and_a_thousand_times) {
  std::string k =
      unhex("0900000000000000000000000000000000000000000000000000000000000000");
  std::string u = k;
  for (int i = 1; i <= 1000; i++) {
    str out;
    ASSERT_TRUE(x25519(to_str(k), to_str(u), out));
    u = k;
    k = to_std(out);
    if (i == 1) {
      EXPECT_EQ(
          hex_of(k),
          "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }
  }
  EXPECT_EQ(hex_of(k),
            "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(x25519, rfc7748_key_agreement_and_small_order_points) {
  str alice = hex_str(
      "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  str bob = hex_str(
      "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(hex_of(to_std(x25519_public(alice))),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  str shared_a, shared_b;
  ASSERT_TRUE(x25519(alice, x25519_public(bob), shared_a));
  ASSERT_TRUE(x25519(bob, x25519_public(alice), shared_b));
  EXPECT_EQ(hex_of(to_std(shared_a)),
            "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(shared_a, shared_b);
  // u = 0, u = 1 and u = p (reduced to 0) give the all-zero result.
  for (const char* u :
       {"0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"}) {
    str out;
    EXPECT_FALSE(x25519(alice, hex_str(u), out)) << u;
    EXPECT_TRUE(out.empty());
  }
  str out;
  EXPECT_FALSE(x25519(alice, hex_str("0900"), out));
}

TEST(hmac_sha256, rfc4231_cases) {
  struct row {
    std::string key, data, mac;
  } rows[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than "
       "block-size data. The key needs to be hashed before being used by the "
       "HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (auto& r : rows)
    EXPECT_EQ(hex_of(to_std(hmac_sha256(to_str(r.key), to_str(r.data)))),
              r.mac);
}

TEST(tls12_prf, matches_openssl_kdf) {
  for (int n : {12, 48, 40, 100}) {
    std::string secret_hex, seed_hex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    for (int i = 0; i < 48; i++) {
      char b[3];
      snprintf(b, sizeof b, "%02x", (i * 53 + n) & 255);
      secret_hex += b;
    }
    std::string want =
        shell_line("openssl kdf -keylen " + std::to_string(n) +
                   " -kdfopt digest:SHA256 -kdfopt hexsecret:" + secret_hex +
                   " -kdfopt seed:'key expansion' -kdfopt hexseed:" + seed_hex +
                   " TLS1-PRF 2>/dev/null | tr -d ':' | tr A-F a-f");
    if (want.empty()) GTEST_SKIP() << "openssl kdf not available";
    str got =
        tls12_prf(hex_str(secret_hex), "key expansion", hex_str(seed_hex), n);
    EXPECT_EQ(hex_of(to_std(got)), want) << n;
  }
}

}  // namespace

#include "tls/rsa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "../foundation/peer_process.h"
#include "../support/crypto_vectors.h"
#include "crypto_test_util.h"
#include "foundation/hash.h"
#include "tls/tls_random.h"

namespace {

std::string hex_upper(const std::string& bytes) {
  std::string h = hex_of(bytes);
  for (auto& c : h) c = char(toupper(c));
  return h;
}

std::unique_ptr<rsa_key_record> new_key() {
  auto k = std::make_unique<rsa_key_record>();
  std::memset(k.get(), 0, sizeof(rsa_key_record));
  return k;
}

std::string key_n(const rsa_key_record& key) {
  return to_std(bigint_to_byte_str(key.n));
}

// The labelled hexadecimal fields of a PKCS#1 vector file, in file order.
std::vector<std::pair<std::string, std::string>> vector_fields(
    const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && isspace((unsigned char)line.back()))
      line.pop_back();
    if (line.rfind("# ", 0) == 0) {
      if (line.find("Example") != std::string::npos &&
          line.find("key") != std::string::npos)
        out.push_back({"key", ""});
      size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 1 == line.size() &&
          line.find("Example") == std::string::npos)
        out.push_back({line.substr(2, colon - 2), ""});
      continue;
    }
    if (out.empty() || line.empty() || line[0] == '=') continue;
    for (char c : line)
      if (isxdigit((unsigned char)c)) out.back().second += c;
  }
  return out;
}

struct vector_key {
  std::unique_ptr<rsa_key_record> key;
  std::vector<std::pair<std::string, std::string>> cases;  // message, result
};

// Keys built from their primes, with the cases that follow each key.
std::vector<vector_key> read_pkcs1_file(const std::string& name,
                                        const std::string& message_label,
                                        const std::string& result_label) {
  std::vector<vector_key> keys;
  std::string modulus, e, p, q, message, seed;
  for (auto& [label, value] : vector_fields(read_vector_file(name))) {
    if (label == "key") {
      keys.push_back({new_key(), {}});
      modulus = e = p = q = "";
    } else if (label == "Modulus") {
      modulus = value;
    } else if (label == "Public exponent") {
      e = value;
    } else if (label == "Prime 1") {
      p = value;
    } else if (label == "Prime 2") {
      q = value;
      EXPECT_EQ(rsa_key_from_primes(str(e.c_str()), str(p.c_str()),
                                    str(q.c_str()), *keys.back().key),
                1);
      EXPECT_EQ(hex_of(key_n(*keys.back().key)), modulus);
    } else if (label == message_label) {
      message = unhex(value);
    } else if (label == "Seed") {
      seed = unhex(value);
    } else if (label == result_label) {
      // Decryption results: 02, the padding, 00, the message.
      std::string m = seed.empty() ? message : '\x02' + seed + '\0' + message;
      keys.back().cases.push_back({m, unhex(value)});
    }
  }
  return keys;
}

TEST(Rsa, ModexpHexAndEdgeCases) {
  EXPECT_EQ(to_std(modexp_hex(str("2"), str("A"), str("3E9"))), "\x17");
  EXPECT_EQ(modexp_hex(str("abcdef"), str("1f"), str("fedcba987")),
            modexp_hex(str("ABCDEF"), str("1F"), str("FEDCBA987")));
  struct c {
    const char *g, *x, *m;
  } empty_cases[] = {{"0", "5", "3E9"}, {"3E9", "5", "3E9"}, {"2", "A", "0"},
                     {"", "A", "3E9"},  {"2", "A", ""},      {"2", "A", "zz"},
                     {"1", "0", "1"},   {"3E9", "7", "-3E9"}};
  for (auto& k : empty_cases)
    EXPECT_TRUE(modexp_hex(str(k.g), str(k.x), str(k.m)).empty())
        << k.g << " " << k.x << " " << k.m;
  // Odd-length and damaged texts read up to their first non-digit.
  EXPECT_EQ(to_std(modexp_hex(str("2"), str("Axyz"), str("3E9"))), "\x17");
  EXPECT_EQ(to_std(modexp_hex(str("002"), str("00A"), str("03E9"))), "\x17");

  // The input equal to n gives no byte; n + 1 fails.
  auto key = new_key();
  ASSERT_EQ(rsa_key_from_primes(str("10001"), str("FB"), str("F1"), *key), 1);
  unsigned char n_bytes[2] = {0xEC, 0x4B};  // 251 * 241
  ASSERT_EQ(hex_of(key_n(*key)), "ec4b");
  unsigned char out[8];
  int capacity = 8;
  EXPECT_EQ(rsa_modexp(n_bytes, 2, out, &capacity, 1, *key), 1);
  EXPECT_EQ(capacity, 0);
  capacity = 8;
  EXPECT_EQ(rsa_modexp(n_bytes, 2, out, &capacity, 0, *key), 1);
  EXPECT_EQ(capacity, 0);
  unsigned char above[2] = {0xEC, 0x4C};
  capacity = 8;
  EXPECT_EQ(rsa_modexp(above, 2, out, &capacity, 0, *key), 0);
  EXPECT_EQ(capacity, 8);

  // e = 3 with 3 | p - 1: no key, numbers zero, type kept.
  auto bad = new_key();
  bad->type = rsa_key_private;
  EXPECT_EQ(rsa_key_from_primes(str("3"), str("7"), str("B"), *bad), 0);
  EXPECT_EQ(bad->n.used + bad->d.used + bad->e.used + bad->p.used, 0);
  EXPECT_EQ(bad->type, rsa_key_private);
  EXPECT_TRUE(rsa_private_raw(str("\x05", 1), 1, *bad).empty());

  // Before any key the server key refuses every private operation.
  EXPECT_TRUE(rsa_private_raw(str("\x05", 1), 1, tls::rkey).empty());
  EXPECT_TRUE(rsa_sign_block(str("abc"), tls::rkey).empty());
}

class RsaVectors : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_CRYPTO_VECTORS(); }
};

// Every key of the signature file: the listed SHA-1 signatures (keys of
// 1025 to 1031 bits include results below 2^(8k-8)), their checks and
// their refusals.
TEST_F(RsaVectors, Pkcs1SignatureFile) {
  auto keys = read_pkcs1_file("asymmetric/RSA/pkcs1v15sign-vectors.txt",
                              "Message to be signed", "Signature");
  ASSERT_EQ(keys.size(), 15u);
  for (size_t i = 0; i < keys.size(); i++) {
    auto& key = *keys[i].key;
    ASSERT_FALSE(keys[i].cases.empty());
    for (auto& [message, signature] : keys[i].cases) {
      str digest = sha1(to_str(message));
      str ours = rsa_sign_digest(rsa_digest_sha1, digest, key);
      EXPECT_EQ(hex_of(to_std(ours)), hex_of(signature)) << "key " << i + 1;
      EXPECT_EQ(
          rsa_verify_digest(rsa_digest_sha1, digest, to_str(signature), key),
          1);
      std::string flipped = signature;
      flipped[flipped.size() / 2] ^= 0x10;
      EXPECT_EQ(
          rsa_verify_digest(rsa_digest_sha1, digest, to_str(flipped), key), 0);
      EXPECT_EQ(rsa_verify_digest(rsa_digest_sha1, sha1(to_str(message + "x")),
                                  to_str(signature), key),
                0);
      EXPECT_EQ(rsa_verify_digest(rsa_digest_sha1, digest,
                                  to_str(signature.substr(1)), key),
                0);
    }
  }
}

TEST_F(RsaVectors, Pkcs1EncryptionFile) {
  auto keys = read_pkcs1_file("asymmetric/RSA/pkcs1v15crypt-vectors.txt",
                              "Message", "Encryption");
  ASSERT_FALSE(keys.empty());
  for (size_t i = 0; i < keys.size(); i++) {
    ASSERT_FALSE(keys[i].cases.empty());
    for (auto& [block, ciphertext] : keys[i].cases) {
      str got = rsa_private_raw(to_str(ciphertext), int(ciphertext.size()),
                                *keys[i].key);
      EXPECT_EQ(hex_of(to_std(got)), hex_of(block)) << "key " << i + 1;
    }
  }
}

// A key that openssl generated, with the files the openssl commands use.
struct openssl_key {
  temp_dir dir;
  std::unique_ptr<rsa_key_record> key = new_key();
  std::map<std::string, std::string> fields;  // hex, no leading zero bytes
};

// Reads the "name:" blocks of openssl rsa -text.
std::map<std::string, std::string> rsa_text_fields(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("publicExponent:", 0) == 0) {
      size_t x = line.find("(0x");
      out["publicExponent"] = line.substr(x + 3, line.find(')') - x - 3);
      current = "";
    } else if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      current = line.substr(0, line.size() - 1);
    } else if (!current.empty() && !line.empty() && line[0] == ' ') {
      for (char c : line)
        if (isxdigit((unsigned char)c)) out[current] += char(toupper(c));
    }
  }
  for (auto& [name, value] : out)
    while (value.size() > 1 && value[0] == '0') value.erase(0, 1);
  return out;
}

void make_openssl_key(int bits, openssl_key& k) {
  std::string d = k.dir.path;
  ASSERT_EQ(
      shell_line("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" +
                 std::to_string(bits) + " -out " + d +
                 "/key.pem 2>/dev/null && openssl rsa -in " + d +
                 "/key.pem -pubout -out " + d +
                 "/pub.pem 2>/dev/null && echo ok"),
      "ok");
  k.fields = rsa_text_fields(
      shell_output("openssl rsa -in " + d + "/key.pem -noout -text"));
  ASSERT_EQ(rsa_key_from_primes(str(k.fields["publicExponent"].c_str()),
                                str(k.fields["prime1"].c_str()),
                                str(k.fields["prime2"].c_str()), *k.key),
            1);
}

TEST(RsaOpenssl, KeysSignaturesAndEncryptionBothWays) {
  for (int bits : {1024, 2048, 3072, 4096}) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    openssl_key k;
    make_openssl_key(bits, k);
    const rsa_key_record& key = *k.key;
    std::string d = k.dir.path;
    int kb = bits / 8;
    EXPECT_EQ(hex(key.n), k.fields["modulus"]);
    EXPECT_EQ(hex(key.dp), k.fields["exponent1"]);
    EXPECT_EQ(hex(key.dq), k.fields["exponent2"]);
    bigint iqmp;
    bigint_init(iqmp);
    bigint_divmod(key.qp, key.q, &iqmp, nullptr);  // qp = q (q^-1 mod p)
    EXPECT_EQ(hex(iqmp), k.fields["coefficient"]);

    std::string msg = "message signed at " + std::to_string(bits) + " bits";
    k.dir.write("msg", msg);
    for (auto [kind, name] : {std::pair{rsa_digest_sha256, "sha256"},
                              std::pair{rsa_digest_sha1, "sha1"}}) {
      str digest =
          kind == rsa_digest_sha256 ? sha256(to_str(msg)) : sha1(to_str(msg));
      str sig = rsa_sign_digest(kind, digest, key);
      ASSERT_EQ(sig.length(), kb);
      k.dir.write("sig", to_std(sig));
      EXPECT_EQ(
          shell_line(std::string("openssl dgst -") + name + " -verify " + d +
                     "/pub.pem -signature " + d + "/sig " + d + "/msg"),
          "Verified OK");
      std::string theirs =
          shell_output(std::string("openssl dgst -") + name + " -sign " + d +
                       "/key.pem " + d + "/msg");
      EXPECT_EQ(rsa_verify_digest(kind, digest, to_str(theirs), key), 1)
          << name;
    }
    // The raw type-1 block over 36 bytes, byte for byte.
    std::string d36 = std::string(36, '\0');
    for (int i = 0; i < 36; i++) d36[size_t(i)] = char(i * 7 + 1);
    k.dir.write("d36.bin", d36);
    std::string theirs = shell_output("openssl pkeyutl -sign -inkey " + d +
                                      "/key.pem -in " + d + "/d36.bin");
    EXPECT_EQ(hex_of(to_std(rsa_sign_block(to_str(d36), key))), hex_of(theirs));

    // Our type-2 block raised with modexp_hex; openssl decrypts it.
    std::string secret = to_std(random_nonzero_bytes(48));
    std::string block = std::string("\x00\x02", 2) +
                        to_std(random_nonzero_bytes(kb - 51)) +
                        std::string(1, '\0') + secret;
    str encrypted = modexp_hex(str(hex_upper(block).c_str()),
                               str(k.fields["publicExponent"].c_str()),
                               str(k.fields["modulus"].c_str()));
    std::string enc =
        std::string(size_t(kb - encrypted.length()), '\0') + to_std(encrypted);
    k.dir.write("enc", enc);
    EXPECT_TRUE(shell_output("openssl pkeyutl -decrypt -inkey " + d +
                             "/key.pem -in " + d + "/enc") == secret);
    // openssl encrypts; the private operation gives 02, padding, 00, secret.
    k.dir.write("secret", secret);
    std::string from_openssl =
        shell_output("openssl pkeyutl -encrypt -pubin -inkey " + d +
                     "/pub.pem -in " + d + "/secret");
    ASSERT_EQ(int(from_openssl.size()), kb);
    std::string raw = to_std(rsa_private_raw(to_str(from_openssl), kb, key));
    ASSERT_EQ(int(raw.size()), kb - 1);
    EXPECT_EQ(raw[0], '\x02');
    EXPECT_EQ(raw[size_t(kb - 50)], '\0');
    EXPECT_TRUE(raw.substr(size_t(kb - 49)) == secret);
  }
}

}  // namespace

#include "tls/server_certificate.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"

namespace {

const char* const cert_block =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBszCCAV2gAwIBAgIUQ2VydGlmaWNhdGVGaXh0dXJlMA0GCSqGSIb3DQEBCwUA\n"
    "-----END CERTIFICATE-----\n";
const char* const key_block =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOgIBAAJBAKey0fFixtureSecretMaterialNeverLogged0123456789abcd\n"
    "-----END RSA PRIVATE KEY-----\n";

class ServerCertificateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    load_server_certificate(
        str(std::string(std::string(cert_block) + key_block).c_str()), false);
  }
  void TearDown() override { log_reset_state(); }

  // Every text in the in-memory log, one per line.
  std::string logged() {
    std::string all;
    log_mutex.lock();
    for (const log_entry& e : log_entries) {
      all += std::string(e.text.c_str()) + "\n";
      str extra = e.extra;
      all += std::string(extra.c_str()) + "\n";
    }
    log_mutex.unlock();
    return all;
  }
};

TEST_F(ServerCertificateTest, InstallsBothBlocksInAnyOrderAndCase) {
  EXPECT_EQ(server_certificate_pem(), cert_block);
  EXPECT_EQ(server_private_key_pem(), key_block);

  // Key first, lower-case markers with odd dash counts, CRLF line ends and
  // text around the blocks.
  std::string text =
      "garbage before\r\n"
      "---begin rsa private key---\r\nKEYLINE\r\n-----End Rsa Private "
      "Key-----\r\n"
      "subject=CN=pbx\r\n"
      "--BEGIN certificate--\r\nCERTLINE\r\n--end CERTIFICATE--\r\n";
  load_server_certificate(str(text.c_str()), false);
  EXPECT_EQ(server_certificate_pem(),
            "--BEGIN certificate--\nCERTLINE\n--end CERTIFICATE--\n");
  EXPECT_EQ(
      server_private_key_pem(),
      "---begin rsa private key---\nKEYLINE\n-----End Rsa Private Key-----\n");
  EXPECT_EQ(logged().find("Error reading certificate file"), std::string::npos);
}

TEST_F(ServerCertificateTest, IncompleteTextKeepsOrDropsThePairByFlag) {
  struct {
    std::string text;
    const char* why;
  } cases[] = {
      {cert_block, "no key"},
      {key_block, "no certificate"},
      {"", "empty"},
      // Only PKCS#1 key markers count.
      {std::string(cert_block) +
           "-----BEGIN PRIVATE KEY-----\nX\n-----END PRIVATE KEY-----\n",
       "PKCS#8 key"},
      {std::string(cert_block) + "-----BEGIN RSA PRIVATE KEY-----\nX\n",
       "key not ended"},
  };
  for (const auto& c : cases) {
    SetUp();
    load_server_certificate(str(c.text.c_str()), false);
    EXPECT_NE(logged().find("Error reading certificate file: Final."),
              std::string::npos)
        << c.why;
    EXPECT_EQ(server_certificate_pem(), cert_block) << c.why;  // unchanged
    EXPECT_EQ(server_private_key_pem(), key_block) << c.why;

    load_server_certificate(str(c.text.c_str()), true);
    EXPECT_NE(logged().find("Error reading certificate file: Loading defaults"),
              std::string::npos)
        << c.why;
    // No pair ships with the program: the built-in fallback is empty.
    EXPECT_TRUE(server_certificate_pem().empty()) << c.why;
    EXPECT_TRUE(server_private_key_pem().empty()) << c.why;
  }
  EXPECT_TRUE(builtin_server_certificate().empty());
  EXPECT_TRUE(builtin_server_private_key().empty());
}

TEST_F(ServerCertificateTest, TheKeyNeverReachesTheLog) {
  load_server_certificate(str(key_block), true);
  load_server_certificate(str(key_block), false);
  std::string all = logged();
  EXPECT_NE(all.find("Error reading certificate file"), std::string::npos);
  EXPECT_EQ(all.find("SecretMaterial"), std::string::npos);
}

}  // namespace

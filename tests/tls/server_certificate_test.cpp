// The server's pair from PEM text (openssl's keys of several sizes and both
// key forms), the refusals and their log lines, DER elements and the roots.
#include "tls/server_certificate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "tls/der.h"
#include "tls/root_certificates.h"

namespace {

// openssl's certificate and key of a size, PKCS#1 (traditional) or PKCS#8,
// made once per program.
std::string openssl_pair(int bits, bool pkcs8, const std::string& cn = "pbx") {
  static std::map<std::string, std::string> made;
  std::string key = std::to_string(bits) + (pkcs8 ? "p8" : "p1") + cn;
  if (made.count(key)) return made[key];
  temp_dir d;
  std::string k = d / "k.pem", c = d / "c.pem";
  std::string cmd = "openssl req -x509 -newkey rsa:" + std::to_string(bits) +
                    " -nodes -keyout " + k + " -out " + c +
                    " -days 30 -subj /CN=" + cn + " >/dev/null 2>&1 && ";
  cmd +=
      pkcs8 ? "cat " + k : "openssl rsa -traditional -in " + k + " 2>/dev/null";
  std::string key_text = shell_output(cmd);
  return made[key] = shell_output("cat " + c) + key_text;
}

std::string fingerprint_of(const std::string& pem) {
  temp_dir d;
  d.write("c.pem", pem);
  return shell_line("openssl x509 -in " + d.file("c.pem") +
                    " -noout -fingerprint -sha256");
}

std::string installed_fingerprint() {
  return fingerprint_of(std::string(server_certificate_pem().c_str()));
}

class ServerCertificateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(9);
  }
  void TearDown() override { log_reset_state(); }
  // Every text and extra text in the in-memory log.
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

TEST_F(ServerCertificateTest, OpensslPairsOfEverySizeAndForm) {
  for (int bits : {1024, 2048, 4096})
    for (bool pkcs8 : {false, true}) {
      std::string pem = openssl_pair(bits, pkcs8);
      ASSERT_NE(pem.find("PRIVATE KEY"), std::string::npos);
      load_server_certificate(str(pem.c_str()), false);
      EXPECT_EQ(installed_fingerprint(), fingerprint_of(pem)) << bits << pkcs8;
      auto id = current_server_identity();
      ASSERT_TRUE(id);
      EXPECT_EQ(bigint_bit_count(id->key.n), bits);
    }
  EXPECT_EQ(logged().find("Error reading certificate file"), std::string::npos);
}

TEST_F(ServerCertificateTest, MarkersInAnyCaseAndOrderAndBlanksInBase64) {
  std::string pem = openssl_pair(1024, false);
  size_t k = pem.find("-----BEGIN RSA");
  std::string cert = pem.substr(0, k), key = pem.substr(k);
  auto lower = [](std::string s) {
    for (char& c : s) c = char(tolower(c));
    return s;
  };
  std::string cert_lines = cert.substr(cert.find('\n') + 1);
  cert_lines = cert_lines.substr(0, cert_lines.find("-----END"));
  std::string spaced;
  for (char c : cert_lines) {
    spaced += c;
    if (c == 'A') spaced += ' ';
  }
  std::string variants[] = {
      key + cert,
      "-----begin certificate-----\n" + cert_lines +
          "-----end certificate-----\n" + lower(key.substr(0, 31)) +
          key.substr(31),
      "BEGIN CERTIFICATE\n" + spaced + "END CERTIFICATE\n" + key,
  };
  for (const std::string& v : variants) {
    load_server_certificate(str(v.c_str()), false);
    EXPECT_EQ(installed_fingerprint(), fingerprint_of(pem));
  }
}

TEST_F(ServerCertificateTest, UnusableTextsFallBackWithTheReasonAndNoKeyBytes) {
  std::string good = openssl_pair(1024, false);
  std::string other = openssl_pair(1024, false, "other");
  std::string cert = good.substr(0, good.find("-----BEGIN RSA"));
  std::string key = good.substr(good.find("-----BEGIN RSA"));
  std::string other_key = other.substr(other.find("-----BEGIN RSA"));
  std::string key_line = key.substr(key.find('\n') + 1, 64);
  std::string encrypted_header = key;
  encrypted_header.insert(
      encrypted_header.find('\n') + 1,
      "Proc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,00\n\n");
  struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {cert + other_key, "the private key does not match the certificate"},
      {cert + "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n"
              "-----END ENCRYPTED PRIVATE KEY-----\n",
       "the private key is encrypted"},
      {cert + encrypted_header, "the private key is encrypted"},
      {cert, "no private key block"},
      {key, "no certificate block"},
      {cert + "-----BEGIN RSA PRIVATE KEY-----\nMIIB!!!!\n"
              "-----END RSA PRIVATE KEY-----\n",
       "unreadable private key"},
  };
  // The fallback: the installation's own pair (here in a folder of its own).
  temp_dir d;
  std::string own = openssl_pair(2048, false, "own");
  d.write("server.pem", own);
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  for (const auto& c : cases) {
    SetUp();
    load_server_certificate(str(good.c_str()), false);
    load_server_certificate(str(c.text.c_str()), false);
    std::string log = logged();
    EXPECT_NE(log.find("Error reading certificate file: Final.\n" +
                       std::string(c.reason)),
              std::string::npos)
        << c.reason << "\n"
        << log;
    EXPECT_EQ(installed_fingerprint(), fingerprint_of(good)) << c.reason;
    load_server_certificate(str(c.text.c_str()), true);
    log = logged();
    EXPECT_NE(log.find("Error reading certificate file: Loading defaults\n" +
                       std::string(c.reason)),
              std::string::npos)
        << c.reason;
    EXPECT_EQ(installed_fingerprint(), fingerprint_of(own)) << c.reason;
    EXPECT_EQ(log.find(key_line), std::string::npos) << c.reason;
  }
  EXPECT_EQ(chdir(old), 0);
}

TEST_F(ServerCertificateTest, TheInstallationMakesItsPairOnceAndKeepsIt) {
  temp_dir d;
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  str first = default_certificate_text();
  EXPECT_NE(logged().find("Generated a new server key and certificate for"),
            std::string::npos);
  EXPECT_EQ(shell_line("stat -c %a server.pem"), "600");
  EXPECT_EQ(shell_line("openssl rsa -in server.pem -check -noout 2>&1"),
            "RSA key ok");
  std::string text = shell_output("openssl x509 -in server.pem -noout -text");
  EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos);
  EXPECT_NE(text.find("CA:FALSE"), std::string::npos);
  EXPECT_NE(text.find("Digital Signature, Key Encipherment"),
            std::string::npos);
  EXPECT_NE(text.find("TLS Web Server Authentication, TLS Web Client "
                      "Authentication"),
            std::string::npos);
  EXPECT_EQ(default_certificate_text(), first);  // read back, not remade
  EXPECT_EQ(chdir(old), 0);
}

TEST(Der, TakeAndEncode) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  set_log_category(log_web, true);
  str bytes = hex_decode(str("30030101FF"));
  int tag;
  str contents;
  EXPECT_TRUE(der_take(bytes, tag, contents));
  EXPECT_EQ(tag, 0x30);
  EXPECT_EQ(hex_encode(contents, 0), "0101ff");
  EXPECT_TRUE(bytes.empty());
  str shortened = hex_decode(str("30820100")) + str((unsigned char)1, 255);
  EXPECT_FALSE(der_take(shortened, tag, contents));
  bool found = false;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (e.text == "Certificate: Cannot read 256 bytes of certificate")
      found = true;
  log_mutex.unlock();
  EXPECT_TRUE(found);
  // A length field cut short claims 0 bytes: refused, not taken as an
  // empty element (which would never end a walk).
  for (const char* cut : {"3082", "3081", "308300"}) {
    str b = hex_decode(str(cut));
    EXPECT_FALSE(der_take(b, tag, contents)) << cut;
    EXPECT_TRUE(b.empty());
    str name, cn;
    root_certificate_names(hex_decode(str(cut)), name, cn);
    x509_certificate cert;
    str reason;
    EXPECT_FALSE(x509_read(hex_decode(str(cut)), cert, reason));
  }
  EXPECT_EQ(hex_encode(der_encode(0x30, str((unsigned char)0, 200)).left(3), 0),
            "3081c8");
  EXPECT_EQ(hex_encode(der_encode(0x30, str((unsigned char)0, 300)).left(4), 0),
            "3082012c");
  EXPECT_EQ(hex_encode(der_integer(hex_decode(str("0080"))), 0), "02020080");
  log_reset_state();
}

TEST(Roots, OnlyCerFilesInAnyCaseAndTheLaterOfOneName) {
  temp_dir d;
  std::system(("mkdir -p " + d.path + "/certs").c_str());
  std::string a = openssl_pair(1024, false, "rootA");
  std::string b = openssl_pair(1024, false, "rootB");
  std::string a2 = openssl_pair(2048, false, "rootA");
  auto cert_of = [](const std::string& p) {
    return p.substr(0, p.find("-----BEGIN RSA"));
  };
  d.write("certs/1.CER", cert_of(a));
  d.write("certs/2.cer", cert_of(a2));
  d.write("certs/ca.cer.bak", cert_of(b));
  d.write("certs/ca.pem", cert_of(b));
  load_root_certificates_from(str((d.path + "/certs").c_str()));
  auto roots = current_roots();
  ASSERT_EQ(roots->root_ca.size(), 1u);
  EXPECT_EQ(roots->root_ca.begin()->first, "rootA");
  EXPECT_EQ(roots->certificates.size(), 2u);
  // The later file's certificate gives the name's entry.
  str name, cn;
  std::vector<str> certs = pem_certificates(str(cert_of(a2).c_str()));
  root_certificate_names(certs[0], name, cn);
  EXPECT_EQ(roots->root_ca.begin()->second, name);
  load_root_certificates_from(str("/nonexistent"));
}

}  // namespace

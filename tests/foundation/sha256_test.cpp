#include <gtest/gtest.h>

#include "../support/crypto_vectors.h"
#include "foundation/hash.h"
#include "peer_process.h"

namespace {

std::string sha256_of(const std::string& s) {
  return hex_of(to_std(sha256(to_str(s))));
}

// The digest of data fed to one context in pieces of the given size.
std::string sha256_in_pieces(const std::string& data, size_t piece) {
  sha256_context c;
  for (size_t pos = 0; pos < data.size(); pos += piece)
    c.update(data.data() + pos, unsigned(std::min(piece, data.size() - pos)));
  unsigned char digest[32];
  c.final_bytes(digest);
  return hex_of(std::string((char*)digest, 32));
}

TEST(Sha256, Fips180Examples) {
  EXPECT_EQ(sha256_of("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(
      sha256_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_of(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha256_of(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Every message of the CAVP short and long files, whole and in updates of
// 1, 63, 64 and 65 bytes (a piece below, at and above the block size).
TEST(Sha256, CavpShortAndLongMessages) {
  REQUIRE_CRYPTO_VECTORS();
  for (const char* file :
       {"hashes/SHA2/SHA256ShortMsg.rsp", "hashes/SHA2/SHA256LongMsg.rsp"}) {
    auto records = parse_rsp(read_vector_file(file));
    ASSERT_FALSE(records.empty()) << file;
    for (auto& r : records) {
      if (!r.count("Len")) continue;
      int bits = std::stoi(r["Len"]);
      std::string msg = unhex(r["Msg"]).substr(0, size_t(bits / 8));
      EXPECT_EQ(sha256_of(msg), r["MD"]) << file << " Len " << bits;
      for (size_t piece : {1, 63, 64, 65})
        EXPECT_EQ(sha256_in_pieces(msg, piece), r["MD"])
            << file << " Len " << bits << " piece " << piece;
    }
  }
}

}  // namespace

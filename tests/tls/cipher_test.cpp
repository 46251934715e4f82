/*
 * Checks the DES, triple DES and RC4 ciphers and the random byte functions against published
 * vectors, the openssl command and the ciphers' own inverses. The helpers cbc_run, ecb_des and
 * rc4_pieces each set up a fresh context, push the data through it and hand back a std::string
 * that the tests compare, mostly as hexadecimal. Chaining value and key stream position live in
 * the context between calls, so blocks and pieces have to be fed in order. Tests that call openssl
 * first assert that the peer did not return "<failed>", since everything after that depends on its
 * output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "../foundation/peer_process.h"
#include "../support/crypto_vectors.h"
#include "tls/des.h"
#include "tls/rc4.h"
#include "tls/tls_random.h"

namespace {

// The pointer borrows the buffer of s, so s must outlive every use of the result.
const unsigned char* bytes(const std::string& s) {
  return (const unsigned char*)s.data();
}

// CBC over whole blocks with a fresh context; encrypt or decrypt.
std::string cbc_run(const std::string& key, const std::string& iv,
                    const std::string& data, bool triple, bool encrypt,
                    std::string* final_chain = nullptr) {
  cbc_cipher ctx;
  // The key size picks nothing by itself: triple must agree with it, 8 bytes for single DES and 24
  // for triple DES. EXPECT is used because ASSERT can't return from a function that yields a
  // value.
  EXPECT_EQ(
      cbc_cipher_init(to_str(iv), bytes(key), int(key.size()), 0, ctx, triple),
      1);
  std::string out;
  // The data length must be a multiple of 8, as no padding is added here. For 24 bytes the blocks
  // start at 0, 8 and 16, and ctx carries the chaining value from one to the next.
  for (size_t pos = 0; pos < data.size(); pos += 8) {
    str block = to_str(data.substr(pos, 8)), result;
    int rc = encrypt ? cbc_encrypt_block(block, result, ctx, triple)
                     : cbc_decrypt_block(block, result, ctx, triple);
    EXPECT_EQ(rc, 1);
    out += to_std(result);
  }
  // In both directions the chaining value left behind is the last ciphertext block, which is what
  // a following record would continue from.
  if (final_chain) *final_chain = to_std(ctx.iv);
  return out;
}

std::string ecb_des(const std::string& key, const std::string& data,
                    bool encrypt) {
  cbc_cipher ctx;
  EXPECT_EQ(des_setup(bytes(key), 8, 16, ctx), 1);
  str out;
  if (encrypt)
    des_encrypt_block(to_str(data), out, ctx);
  else
    des_decrypt_block(to_str(data), out, ctx);
  return to_std(out);
}

TEST(Des, PublishedExamples) {
  EXPECT_EQ(hex_of(ecb_des(unhex("133457799BBCDFF1"), unhex("0123456789ABCDEF"),
                           true)),
            "85e813540f0ab405");
  EXPECT_EQ(hex_of(ecb_des(unhex("133457799BBCDFF1"), unhex("85E813540F0AB405"),
                           false)),
            "0123456789abcdef");
  std::string chain;
  // The text is exactly 24 characters, so it fills three blocks and the ciphertext is 24 bytes
  // too.
  std::string c = cbc_run(unhex("0123456789ABCDEF"), unhex("1234567890ABCDEF"),
                          "Now is the time for all ", false, true, &chain);
  EXPECT_EQ(hex_of(c), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  EXPECT_EQ(hex_of(chain), "683788499a7c05f6");
  // Decryption must also end with the last ciphertext block as chaining value, not the last
  // plaintext block, so the same 683788499a7c05f6 is expected again.
  EXPECT_EQ(cbc_run(unhex("0123456789ABCDEF"), unhex("1234567890ABCDEF"), c,
                    false, false, &chain),
            "Now is the time for all ");
  EXPECT_EQ(hex_of(chain), "683788499a7c05f6");

  // Triple DES, block by block (ECB).
  cbc_cipher ctx;
  std::string k3 = unhex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  // The 24 key bytes are three 8-byte keys in a row. ASSERT stops here on failure, because the
  // loop below would otherwise run on a context without a key.
  ASSERT_EQ(des3_setup(bytes(k3), 24, 0, ctx), 1);
  std::string plain = "The qufck brown fox jump", out;
  for (int i = 0; i < 3; i++) {
    // A new empty string per round makes each result exactly 8 bytes; a longer reused one would
    // keep its tail.
    str block;
    des3_encrypt_block(to_str(plain.substr(size_t(8 * i), 8)), block, ctx);
    str back;
    des3_decrypt_block(block, back, ctx);
    EXPECT_EQ(to_std(back), plain.substr(size_t(8 * i), 8));
    out += to_std(block);
  }
  EXPECT_EQ(hex_of(out), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
}

// The CAVP files, every COUNT in both directions. The single-key files have
// K1 = K2 = K3 and so test single DES too.
TEST(Des, CavpKnownAnswerAndMultiBlockFiles) {
  REQUIRE_CRYPTO_VECTORS();
  for (const char* name :
       {"TCBCvarkey", "TCBCvartext", "TCBCinvperm", "TCBCpermop", "TCBCsubtab",
        "TCBCMMT1", "TCBCMMT2", "TCBCMMT3"}) {
    std::string file = std::string("ciphers/3DES/CBC/") + name + ".rsp";
    auto records = parse_rsp(read_vector_file(file));
    ASSERT_FALSE(records.empty()) << file;
    for (auto& r : records) {
      if (!r.count("COUNT")) continue;
      // A KEYs record gives one 8-byte key that stands for all three, so it is repeated to reach
      // 24 bytes. The other records give three separate keys, joined in order.
      std::string key = r.count("KEYs")
                            ? unhex(r["KEYs"] + r["KEYs"] + r["KEYs"])
                            : unhex(r["KEY1"] + r["KEY2"] + r["KEY3"]);
      std::string iv = unhex(r["IV"]), p = unhex(r["PLAINTEXT"]),
                  c = unhex(r["CIPHERTEXT"]);
      std::string where = file + " " + r["section"] + " COUNT " + r["COUNT"];
      if (r["section"] == "ENCRYPT")
        EXPECT_EQ(hex_of(cbc_run(key, iv, p, true, true)), hex_of(c)) << where;
      else
        EXPECT_EQ(hex_of(cbc_run(key, iv, c, true, false)), hex_of(p)) << where;
      // With equal keys the middle decryption of triple DES undoes the first encryption and one
      // encryption remains, so the first 8 key bytes alone must give the same ciphertext.
      if (r.count("KEYs") && r["section"] == "ENCRYPT")
        EXPECT_EQ(hex_of(cbc_run(key.substr(0, 8), iv, p, false, true)),
                  hex_of(c))
            << where << " single DES";
    }
  }
}

TEST(Des, CbcStepsAndSetupFailures) {
  std::string key = unhex("0123456789ABCDEF");
  cbc_cipher ctx;
  ASSERT_EQ(des_setup(bytes(key), 8, 0, ctx), 1);
  // A 5-byte block is read as if followed by three zero bytes.
  str a, b;
  des_encrypt_block(str("abcde"), a, ctx);
  des_encrypt_block(str("abcde\0\0\0", 8), b, ctx);
  EXPECT_EQ(a, b);
  // The output grows to 8 bytes and keeps what lies beyond.
  str longer("0123456789");
  // Ten bytes go in: the first 8 are overwritten by the cipher block and "89" stays.
  des_encrypt_block(str("abcde"), longer, ctx);
  EXPECT_EQ(longer.length(), 10);
  EXPECT_EQ(longer.substr(0, 8), a);
  EXPECT_EQ(longer.substr(8), str("89"));

  // Refused setups leave the context as it was.
  cbc_cipher before = ctx;
  // Each setup takes only its own key length, so 24 bytes are refused for single DES and 8 bytes
  // for triple DES.
  std::string k24(24, '\x11');
  EXPECT_EQ(des_setup(bytes(k24), 24, 0, ctx), 0);
  EXPECT_EQ(des3_setup(bytes(key), 8, 0, ctx), 0);
  // For the fourth argument 8 is refused, while 0 and 16 are both accepted.
  EXPECT_EQ(des_setup(bytes(key), 8, 8, ctx), 0);
  EXPECT_EQ(des_setup(bytes(key), 8, 16, ctx), 1);
  // The accepted setup with 16 ran just before, so equality shows two things: the refused calls
  // changed nothing, and 16 yields the same schedule as the 0 used at the start.
  EXPECT_EQ(memcmp(before.des_encrypt, ctx.des_encrypt, sizeof ctx.des_encrypt),
            0);
  EXPECT_EQ(
      memcmp(before.des3_encrypt, ctx.des3_encrypt, sizeof ctx.des3_encrypt),
      0);
  cbc_cipher fresh;
  // The marker value shows whether a refused init has already stored the new IV. The refusal comes
  // from asking for triple DES with an 8-byte key.
  fresh.iv = str("previous");
  EXPECT_EQ(cbc_cipher_init(str("12345678"), bytes(key), 8, 0, fresh, true), 0);
  EXPECT_EQ(fresh.block_length, 0);
  EXPECT_EQ(fresh.iv, str("previous"));

  // Triple DES with one key three times is single DES.
  std::mt19937 rng(5);
  std::string data = random_bytes(rng, 64), iv = random_bytes(rng, 8);
  EXPECT_EQ(cbc_run(key + key + key, iv, data, true, true),
            cbc_run(key, iv, data, false, true));
}

TEST(Des, TripleDesAgreesWithOpensslBothWays) {
  std::mt19937 rng(16000);
  std::string key = random_bytes(rng, 24), iv = random_bytes(rng, 8);
  std::string data = random_bytes(rng, 16000);
  // The option -nopad is needed for equal lengths: 16000 bytes are 2000 whole blocks, and with
  // padding openssl would append one more block and give 16008 bytes.
  std::string args = " -K " + hex_of(key) + " -iv " + hex_of(iv) + " -nopad";
  std::string theirs = run_peer("openssl enc -des-ede3-cbc" + args, data);
  ASSERT_NE(theirs, "<failed>");
  // Comparing inside EXPECT_TRUE keeps a failure from printing 16000 bytes of binary data.
  EXPECT_TRUE(cbc_run(key, iv, data, true, true) == theirs);
  std::string back = run_peer("openssl enc -d -des-ede3-cbc" + args, theirs);
  EXPECT_TRUE(back == data);
  EXPECT_TRUE(cbc_run(key, iv, theirs, true, false) == data);
}

std::string rc4_pieces(const std::string& key, size_t length, size_t piece) {
  rc4_state st;
  rc4_setup(st, to_str(key));
  std::string out;
  // RC4 XORs its key stream onto the input, so zero bytes give the key stream itself. The last
  // piece is cut to fit: length 32 with piece 7 runs as 7, 7, 7, 7 and 4.
  for (size_t pos = 0; pos < length; pos += piece)
    out += to_std(rc4_crypt(
        st, to_str(std::string(std::min(piece, length - pos), '\0'))));
  return out;
}

// Every key of the RFC 6229 files at every listed offset, the key stream
// taken in pieces of 1, 7 and 255 bytes.
TEST(Rc4, Rfc6229KeyStreams) {
  REQUIRE_CRYPTO_VECTORS();
  for (int bits : {40, 56, 64, 80, 128, 192, 256}) {
    std::string file = "ciphers/ARC4/rfc-6229-" + std::to_string(bits) + ".txt";
    auto records = parse_rsp(read_vector_file(file));
    ASSERT_FALSE(records.empty()) << file;
    std::map<std::string, std::string> streams;
    for (auto& r : records) {
      if (!r.count("KEY")) continue;
      size_t offset = size_t(std::stoi(r["OFFSET"]));
      std::string expect = unhex(r["CIPHERTEXT"]);
      for (size_t piece : {1, 7, 255}) {
        // The stream is kept per key and piece size, and s refers to the map entry, so the
        // assignment below updates it. A stream is rebuilt from its start only when it is shorter
        // than offset + 16.
        std::string& s = streams[r["KEY"] + std::to_string(piece)];
        if (s.size() < offset + 16)
          s = rc4_pieces(unhex(r["KEY"]), offset + 16, piece);
        EXPECT_EQ(hex_of(s.substr(offset, 16)), hex_of(expect))
            << file << " key " << r["KEY"] << " offset " << offset << " piece "
            << piece;
      }
    }
  }
}

TEST(Rc4, StateRunsOnAndInverts) {
  rc4_state a, b, c;
  rc4_setup(a, str("Secret"));
  rc4_setup(b, str("Secret"));
  // One call of 8 bytes must equal calls of 5 and 3 bytes, which holds only if the state keeps its
  // position between calls.
  str eight = rc4_crypt(a, str("abcdefgh"));
  str split = rc4_crypt(b, str("abcde"));
  split += rc4_crypt(b, str("fgh"));
  EXPECT_EQ(eight, split);
  rc4_setup(c, str("Secret"));
  // Decryption is the same XOR, but it needs a state set up anew, because a and b have already
  // moved 8 bytes on.
  EXPECT_EQ(rc4_crypt(c, eight), str("abcdefgh"));
  rc4_state e, z;
  // An empty key is accepted and acts like a key of one zero byte. That one-byte key needs the
  // explicit length, as "\0" alone would read as empty.
  rc4_setup(e, str());
  rc4_setup(z, str("\0", 1));
  EXPECT_EQ(rc4_crypt(e, str("0123456789")), rc4_crypt(z, str("0123456789")));
}

TEST(Rc4, AgreesWithOpenssl) {
  std::mt19937 rng(4);
  std::string key = random_bytes(rng, 16), data = random_bytes(rng, 16000);
  // OpenSSL keeps RC4 in its legacy provider. Naming a provider stops the default one from loading
  // by itself, so both are listed.
  std::string theirs = run_peer(
      "openssl enc -provider legacy -provider default -rc4 -nosalt -K " +
          hex_of(key),
      data);
  ASSERT_NE(theirs, "<failed>");
  rc4_state st;
  rc4_setup(st, to_str(key));
  EXPECT_TRUE(to_std(rc4_crypt(st, to_str(data))) == theirs);
}

TEST(TlsRandom, LengthsValuesAndSource) {
  // The argument counts units of four bytes: 7 gives 28 bytes and 8 gives 32. Zero and negative
  // counts give an empty string.
  EXPECT_EQ(random_bytes4(7).length(), 28);
  EXPECT_EQ(random_session_id(8).length(), 32);
  EXPECT_TRUE(random_bytes4(0).empty());
  EXPECT_TRUE(random_bytes4(-3).empty());
  str nz = random_nonzero_bytes(46);
  ASSERT_EQ(nz.length(), 46);
  for (int i = 0; i < nz.length(); i++) {
    EXPECT_NE(nz[i], 0x00);
    EXPECT_NE(nz[i], 0xFF);
  }
  // Not from rand: the same seed gives different draws.
  srand(1);
  str first = random_bytes4(8);
  srand(1);
  EXPECT_NE(first, random_bytes4(8));
  std::set<int> seen;
  // With 254 allowed values, 200000 draws give about 787 of each, so an absent value points to the
  // generator and not to chance.
  str many = random_nonzero_bytes(200000);
  ASSERT_EQ(many.length(), 200000);
  for (int i = 0; i < many.length(); i++) seen.insert(many[i]);
  EXPECT_EQ(seen.size(), 254u);
  EXPECT_FALSE(seen.count(0));
  EXPECT_FALSE(seen.count(255));
}

}  // namespace

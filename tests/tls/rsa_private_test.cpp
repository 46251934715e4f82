/*
 * Tests RSA key generation, the private operation and signatures, with Python as an independent
 * reference for the arithmetic. Keys come from generated(), which makes one per size and shares
 * it, so tests that damage a key first copy the record into one from blank_key(). Signatures are
 * checked by turning them back with the public operation or rsa_verify_digest. Refused input shows
 * as 0 from the functions that return a status and as an empty string from those that return
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../foundation/peer_process.h"
#include "crypto_test_util.h"
#include "foundation/hash.h"
#include "foundation/str_storage.h"
#include "tls/rsa.h"

namespace {

// The record is cleared with memset and copied with memcpy in the tests below, so it must stay a
// plain type whose fields own no memory.
std::unique_ptr<rsa_key_record> blank_key() {
  auto k = std::make_unique<rsa_key_record>();
  std::memset(k.get(), 0, sizeof(rsa_key_record));
  return k;
}

// One generated key per size, shared by the tests of this file.
const rsa_key_record& generated(int bits) {
  // k refers to the map slot, so assigning it stores the key for later calls. The returned
  // reference stays valid when other sizes are added, since map entries do not move. A failed
  // generation is reported once and its record stays in the map.
  static std::map<int, std::unique_ptr<rsa_key_record>> keys;
  auto& k = keys[bits];
  if (!k) {
    k = blank_key();
    EXPECT_EQ(rsa_generate_key(bits, *k), 1) << bits;
  }
  return *k;
}

// Reads the bit count, then e, d, p, q and n in hexadecimal, and prints one line of seven results
// in the order of the print call. The primality check is Miller-Rabin with 64 rounds; a composite
// passes one round with a chance of at most 1/4, so all of them with at most 2^-128. Its random
// bases are seeded with n, so a result can be repeated. The last result asks that p and q lie far
// apart, by more than 2^412 for 1024 bits.
const char* const miller_rabin_program = R"(
import sys, random
def probable_prime(n, rounds=64):
    if n < 4 or n % 2 == 0: return False
    d, s = n - 1, 0
    while d % 2 == 0: d //= 2; s += 1
    rng = random.Random(n)
    for _ in range(rounds):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1): continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1: break
        else: return False
    return True
bits = int(sys.stdin.readline())
e, d, p, q, n = (int(x, 16) for x in sys.stdin.readline().split())
print(probable_prime(p), probable_prime(q), n == p * q, n.bit_length() == bits,
      e == 65537, e * d % ((p - 1) * (q - 1)) == 1,
      abs(p - q) > 2 ** (bits // 2 - 100))
)";

TEST(RsaGenerate, KeysHaveTheRequiredProperties) {
  std::string first_n;
  for (int bits : {1024, 2048, 3072}) {
    const rsa_key_record& key = generated(bits);
    ASSERT_EQ(key.type, rsa_key_private_crt);
    auto out = python_lines(miller_rabin_program,
                            std::to_string(bits) + "\n" + hex(key.e) + " " +
                                hex(key.d) + " " + hex(key.p) + " " +
                                hex(key.q) + " " + hex(key.n) + "\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "True True True True True True True") << bits;
    str digest = sha256(str("a message"));
    str sig = rsa_sign_digest(rsa_digest_sha256, digest, key);
    // A signature is as long as the modulus, for example 128 bytes for 1024 bits.
    EXPECT_EQ(sig.length(), bits / 8);
    EXPECT_EQ(rsa_verify_digest(rsa_digest_sha256, digest, sig, key), 1);
    if (bits == 1024) first_n = hex(key.n);
  }
  // A second key of the same size must have another modulus, which would fail if the generator
  // repeated its draws.
  auto other = blank_key();
  ASSERT_EQ(rsa_generate_key(1024, *other), 1);
  EXPECT_NE(hex(other->n), first_n);
  EXPECT_EQ(rsa_generate_key(1023, *other), 0);
  EXPECT_EQ(rsa_generate_key(8192, *other), 0);
}

// The private operation in its safe form gives x^d mod n for 1,000 random
// inputs, checked by Python.
TEST(RsaPrivate, AgreesWithPythonOnRandomInputs) {
  const rsa_key_record& key = generated(2048);
  std::mt19937_64 rng(1000);
  std::string input = hex(key.d) + " " + hex(key.p) + " " + hex(key.q) + "\n";
  std::vector<std::string> results;
  for (int i = 0; i < 1000; i++) {
    // The inputs have 1 to 2047 bits and the modulus has 2048, so x is below n and needs no
    // reduction.
    std::string x = random_hex(rng, 1 + int(rng() % 2047), false);
    // unhex works on pairs of digits, so an odd count gets a leading zero: "ABC" becomes "0ABC".
    str in = to_str(unhex(std::string(x.size() % 2, '0') + x));
    str y = rsa_private_raw(in, in.length(), key);
    input += x + "\n";
    // Going through a bigint drops leading zero bytes, so the text matches what Python prints with
    // %X.
    bigint v;
    bigint_init(v);
    bigint_from_bytes(v, (const unsigned char*)y.data(), y.length());
    results.push_back(hex(v));
  }
  // The two halves a and b are joined as b + q((a - b)qi mod p). With p = 5, q = 3, a = 2 and b =
  // 1, qi is 2 and the result is 1 + 3 * 2 = 7, which is 2 mod 5 and 1 mod 3.
  auto expected = python_lines(
      // x^d mod n by Python's own CRT over the primes.
      "import sys\nd, p, q = (int(v, 16) for v in "
      "sys.stdin.readline().split())\n"
      "dp, dq, qi = d % (p - 1), d % (q - 1), pow(q, -1, p)\n"
      "for line in sys.stdin:\n"
      "  x = int(line, 16); a = pow(x, dp, p); b = pow(x, dq, q)\n"
      "  print('%X' % (b + q * ((a - b) * qi % p)))\n",
      input);
  ASSERT_EQ(expected.size(), results.size());
  for (size_t i = 0; i < results.size(); i++)
    EXPECT_EQ(results[i], expected[i]) << i;
}

// A damaged CRT value makes the private operation fail instead of giving a
// wrong value (which would give a prime away).
TEST(RsaPrivate, DamagedKeyFailsInsteadOfAnsweringWrong) {
  // The damage goes into a copy, because the generated key is shared with the other tests.
  auto key = blank_key();
  std::memcpy(key.get(), &generated(1024), sizeof(rsa_key_record));
  str block(char(0), char(2));
  block += str('\x55', 126);
  // The intact copy must answer first; only then do the empty results below point to the damage.
  EXPECT_FALSE(rsa_private_raw(block, 128, *key).empty());
  bigint_add_digit(key->dp, 2, key->dp);
  EXPECT_TRUE(rsa_private_raw(block, 128, *key).empty());
  EXPECT_TRUE(rsa_sign_block(str("abc"), *key).empty());
  // Restoring the record first leaves the flipped bit in qp as the only difference.
  std::memcpy(key.get(), &generated(1024), sizeof(rsa_key_record));
  key->qp.digits[0] ^= 4;
  EXPECT_TRUE(rsa_sign_block(str("abc"), *key).empty());
}

// The type-1 block as long as the modulus: k - 3 bytes of data fit, k - 2
// do not; the public operation shows the block.
TEST(RsaPrivate, SignBlockLayout) {
  const rsa_key_record& key = generated(1024);
  // The filler takes what the data and three fixed bytes leave of 128: 128 - 3 - 36 = 89, and 128
  // - 3 - 125 = 0.
  struct c {
    int length;
    int ff_bytes;  // -1: refused
  } cases[] = {{36, 89}, {125, 0}, {126, -1}, {0, 125}};
  for (auto& k : cases) {
    std::string data(size_t(k.length), '\x5A');
    str sig = rsa_sign_block(to_str(data), key);
    if (k.ff_bytes < 0) {
      EXPECT_TRUE(sig.empty()) << k.length;
      continue;
    }
    ASSERT_EQ(sig.length(), 128) << k.length;
    unsigned char out[128];
    int capacity = 128;
    // capacity goes in as the size of the buffer and comes back as the number of bytes written.
    // The block starts with a zero byte that the result may lack, so the front is filled up to 128
    // bytes before comparing.
    ASSERT_EQ(rsa_modexp((const unsigned char*)sig.data(), 128, out, &capacity,
                         1, key),
              1);
    std::string block = std::string(size_t(128 - capacity), '\0') +
                        std::string((const char*)out, size_t(capacity));
    EXPECT_EQ(block, std::string("\x00\x01", 2) +
                         std::string(size_t(k.ff_bytes), '\xFF') +
                         std::string(1, '\0') + data)
        << k.length;
  }
}

TEST(RsaPrivate, BadInputIsRefused) {
  const rsa_key_record& key = generated(1024);
  unsigned char out[600];
  int capacity = int(sizeof out);
  // One byte more than the 128-byte modulus, refused by the private operation (0) and the public
  // one (1) alike.
  std::string longer(129, '\x01');
  EXPECT_EQ(rsa_modexp((const unsigned char*)longer.data(), 129, out, &capacity,
                       0, key),
            0);
  EXPECT_EQ(rsa_modexp((const unsigned char*)longer.data(), 129, out, &capacity,
                       1, key),
            0);
  // Moduli of 0, 1 and 2 and an even modulus in a private key.
  for (const char* n : {"0", "1", "2", "10"}) {
    // big() reads hexadecimal, so "10" is 16 and the "A" put into p is 10. capacity is set again
    // each round because the call may change it.
    auto bad = blank_key();
    std::memcpy(bad.get(), &key, sizeof(rsa_key_record));
    bad->n = big(n);
    if (std::string(n) == "10") bad->p = big("A");
    capacity = int(sizeof out);
    unsigned char one = 1;
    EXPECT_EQ(rsa_modexp(&one, 1, out, &capacity, 0, *bad), 0) << n;
  }
  // A public key has no private operation.
  auto pub = blank_key();
  // The exponent bytes 01 00 01 are 65537; the explicit length is needed because of the zero byte
  // in the middle.
  ASSERT_EQ(
      rsa_public_key(bigint_to_byte_str(key.n), str("\x01\x00\x01", 3), *pub),
      1);
  EXPECT_TRUE(rsa_private_raw(str("\x05", 1), 1, *pub).empty());
  EXPECT_EQ(rsa_public_key(str(), str("\x03", 1), *pub), 0);
  // Signatures of another length, of zeros, of n - 1.
  str digest = sha1(str("m"));
  str good = rsa_sign_digest(rsa_digest_sha1, digest, key);
  ASSERT_EQ(rsa_verify_digest(rsa_digest_sha1, digest, good, *pub), 1);
  // The signature is good, but a digest and signature made for SHA-1 must not pass under the
  // SHA-256 identifier.
  EXPECT_EQ(rsa_verify_digest(rsa_digest_sha256, digest, good, *pub), 0);
  str zeros(char(0), 128);
  bigint n1;
  bigint_init(n1);
  bigint_sub_digit(key.n, 1, n1);
  // The first two are 129 and 127 bytes long, the others have the right length but a bad value. As
  // the exponent is odd, n - 1 raised to it is n - 1 again, which is no signature block, and n
  // itself is not below the modulus.
  for (const str& s : {good + str("\x00", 1), good.substr(1), zeros,
                       bigint_to_byte_str(n1), bigint_to_byte_str(key.n)})
    EXPECT_EQ(rsa_verify_digest(rsa_digest_sha1, digest, s, *pub), 0);
  // SHA-1 digests have 20 bytes, so a 5-byte one is not signed.
  EXPECT_TRUE(rsa_sign_digest(rsa_digest_sha1, str("short"), key).empty());
}

// Neither the exponentiation nor the private operation takes heap memory.
TEST(RsaPrivate, NoHeapMemory) {
  const rsa_key_record& key = generated(2048);
  str block(char(0), char(2));
  // 2 + 253 = 255 bytes, one fewer than the modulus, so the value is below n.
  block += str('\x33', 253);
  bigint g = big("123456789"), c;
  bigint_init(c);
  // The key, the block and the numbers are all made before this reading, so their own allocations
  // do not count.
  uint64_t before = allocated_memory;
  bigint_exptmod(g, key.d, key.n, c);
  bigint_exptmod_fixed(g, key.dp, key.p, c);
  // Read into a variable straight after the calls, before any test macro runs.
  uint64_t after = allocated_memory;
  EXPECT_EQ(after, before);
  unsigned char out[256];
  int capacity = 256;
  EXPECT_EQ(rsa_modexp((const unsigned char*)block.data(), 255, out, &capacity,
                       0, key),
            1);
  EXPECT_EQ(allocated_memory, before);
}

}  // namespace

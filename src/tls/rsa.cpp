// RSA operations, PKCS#1 v1.5 blocks and signatures over a digest.
#include "tls/rsa.h"

#include <cstring>

#include "foundation/text_util.h"

namespace tls {
// Static storage starts this record at zero, so its type reads as rsa_key_private and passes the
// type tests. What stops a private operation before the key is built is the test of n.used in
// rsa_modexp.
rsa_key_record rkey;
}  // namespace tls

namespace {

// Sets three fields and leaves the digits as they were on the stack, so nothing may read a digit
// before a bigint call has stored one.
void blank(bigint& t) { t.used = t.alloc = t.sign = 0; }

// The index is not checked. A number added to the record must also go in this table and in the
// loops that count to 9, or a reset would leave its old value behind.
bigint* key_numbers(rsa_key_record& key, int i) {
  bigint* all[9] = {&key.e,  &key.d,  &key.n, &key.qp, &key.pq,
                    &key.dp, &key.dq, &key.p, &key.q};
  return all[i];
}

// Draws r with 1 < r < n that has an inverse; fresh for every operation.
// The bytes come from the kernel's generator a word at a time, so that the
// private operation takes no heap memory.
bool draw_blinding(const bigint& n, bigint& r, bigint& r_inverse) {
  // Eight bytes beyond the size of n make the remainder modulo n almost uniform. The loop below
  // writes whole words and can pass k by three bytes, hence the 12 spare bytes of the buffer.
  int k = bigint_byte_size(n) + 8;
  unsigned char bytes[bigint_capacity * 4 + 12];
  for (int attempt = 0; attempt < 16; attempt++) {
    for (int i = 0; i < k; i += 4) {
      unsigned v = secret_random32();
      std::memcpy(bytes + i, &v, 4);
    }
    if (bigint_from_bytes(r, bytes, k) != bigint_ok ||
        bigint_mod(r, n, r) != bigint_ok)
      return false;
    if (bigint_cmp_digit(r, 1) <= 0) continue;
    // The inverse is missing when r shares a factor with n; another r is then drawn, within the 16
    // attempts.
    if (bigint_invmod(r, n, r_inverse) == bigint_ok) return true;
  }
  return false;
}

// y := x^d mod n in the safe form: blinded, fixed-window CRT halves (or d
// itself for a key without them), checked with e.
bool private_operation(const bigint& x, const rsa_key_record& key, bigint& y) {
  const bigint& n = key.n;
  bigint r, r_inverse, blinded, t, a, b;
  blank(r);
  blank(r_inverse);
  blank(blinded);
  blank(t);
  blank(a);
  blank(b);
  if (key.e.used == 0 || !draw_blinding(n, r, r_inverse)) return false;
  // With t = r^e, blinded is x r^e, and raising it to d gives x^d r. The secret exponents are thus
  // never applied to x itself, and the last line removes r with its inverse.
  if (bigint_exptmod(r, key.e, n, t) != bigint_ok ||
      bigint_mulmod(x, t, n, blinded) != bigint_ok)
    return false;
  if (key.type == rsa_key_private_crt) {
    if (key.p.used == 0 || key.q.used == 0) return false;
    // The factors qp and pq join the halves without a further inversion. For p = 3, q = 11, e = 3
    // and d = 7, dp is 1, dq 7, qp 22 and pq 12. A blinded value of 5 gives a = 2 and b = 3, and 2
    // * 22 + 3 * 12 = 80 is 14 modulo 33, which is 5^7 mod 33.
    if (bigint_exptmod_fixed(blinded, key.dp, key.p, a) != bigint_ok ||
        bigint_exptmod_fixed(blinded, key.dq, key.q, b) != bigint_ok ||
        bigint_mul(a, key.qp, a) != bigint_ok ||
        bigint_mul(b, key.pq, b) != bigint_ok ||
        bigint_addmod(a, b, n, t) != bigint_ok)
      return false;
  } else if (bigint_exptmod_fixed(blinded, key.d, n, t) != bigint_ok) {
    return false;
  }
  // A fault in one half would give away a prime: check before answering.
  if (bigint_exptmod(t, key.e, n, a) != bigint_ok ||
      bigint_cmp(a, blinded) != 0)
    return false;
  return bigint_mulmod(t, r_inverse, n, y) == bigint_ok;
}

// 00 01 FF .. FF 00 data, k bytes; empty when data is longer than k - 3.
str type1_block(const str& data, int k) {
  int l = data.length();
  if (k < 3 || l > k - 3) return str();
  str block(char(0), char(1));
  // The fill takes what the three fixed bytes and the data leave: for k = 64 and the 35 bytes of a
  // SHA-1 DigestInfo, 64 - 3 - 35 = 26 bytes of FF.
  block += str((unsigned char)0xFF, k - 3 - l);
  block += char(0);
  block += data;
  return block;
}

const unsigned char sha1_prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06,
                                     0x05, 0x2B, 0x0E, 0x03, 0x02,
                                     0x1A, 0x05, 0x00, 0x04, 0x14};
const unsigned char sha256_prefix[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60,
                                       0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                       0x01, 0x05, 0x00, 0x04, 0x20};

// DigestInfo followed by the digest; empty for a wrong kind or length.
str digest_info(int kind, const str& digest) {
  // The prefix encodes a fixed digest length, so a digest of another length must not be joined to
  // it.
  if (kind == rsa_digest_sha1 && digest.length() == 20)
    return str(sha1_prefix, int(sizeof sha1_prefix)) + digest;
  if (kind == rsa_digest_sha256 && digest.length() == 32)
    return str(sha256_prefix, int(sizeof sha256_prefix)) + digest;
  return str();
}

}  // namespace

int rsa_modexp(const unsigned char* input, int n, unsigned char* output,
               int* capacity, int public_op, const rsa_key_record& key) {
  if (!public_op && key.type != rsa_key_private &&
      key.type != rsa_key_private_crt)
    return 0;
  if (key.n.used == 0 || n < 0) return 0;
  bigint x, y;
  blank(x);
  blank(y);
  if (bigint_from_bytes(x, input, n) != bigint_ok) return 0;
  if (bigint_cmp(x, key.n) > 0) return 0;
  if (public_op) {
    if (bigint_exptmod(x, key.e, key.n, y) != bigint_ok) return 0;
  } else if (!private_operation(x, key, y)) {
    return 0;
  }
  // A result of 0 has size 0 and succeeds with *capacity 0. Callers that need a fixed width put
  // the leading zeros back themselves.
  int s = bigint_byte_size(y);
  if (s > *capacity) return 0;
  *capacity = s;
  bigint_to_bytes(y, output, s);
  return 1;
}

str rsa_private_raw(const str& data, int count, const rsa_key_record& key) {
  if (key.type != rsa_key_private && key.type != rsa_key_private_crt)
    return str();
  str in = data.substr(0, count);
  unsigned char out[4096];
  int capacity = int(sizeof out);
  if (!rsa_modexp((const unsigned char*)in.data(), in.length(), out, &capacity,
                  0, key))
    return str();
  return str(out, capacity);
}

str rsa_sign_block(const str& data, const rsa_key_record& key) {
  // An unbuilt key has a modulus of size 0, which type1_block refuses, so the empty text comes
  // back before any arithmetic.
  int k = bigint_byte_size(key.n);
  str block = type1_block(data, k);
  if (block.empty()) return str();
  unsigned char out[bigint_capacity * 4];
  int capacity = k;
  if (!rsa_modexp((const unsigned char*)block.data(), k, out, &capacity, 0,
                  key))
    return str();
  // rsa_modexp drops leading zero bytes, but a signature has the width of the modulus: with k =
  // 256 and a 255-byte result, one zero byte goes in front.
  str result((unsigned char)0, k - capacity);
  result.append_bytes(out, capacity);
  return result;
}

int rsa_key_from_primes(const str& e_text, const str& p_text, const str& q_text,
                        rsa_key_record& key) {
  bigint e, p, q, p1, q1, phi, t;
  bigint_init_many(&e, &p, &q, &p1, &q1, &phi, &t, nullptr);
  // The texts are parsed before the key is touched, so an unreadable one leaves the record as it
  // was.
  if (bigint_from_text(e, e_text, 16) != bigint_ok ||
      bigint_from_text(p, p_text, 16) != bigint_ok ||
      bigint_from_text(q, q_text, 16) != bigint_ok)
    return 0;
  for (int i = 0; i < 9; i++) bigint_init(*key_numbers(key, i));
  bool ok = bigint_cmp_digit(p, 1) > 0 && bigint_cmp_digit(q, 1) > 0 &&
            bigint_cmp_digit(e, 1) > 0;
  // The order matters: d needs phi, dp and dq need d, and qp and pq need n. The inverse of e fails
  // when e shares a factor with phi, and that of q modulo p fails when the two primes are equal.
  ok = ok && bigint_sub_digit(p, 1, p1) == bigint_ok &&
       bigint_sub_digit(q, 1, q1) == bigint_ok &&
       bigint_mul(p1, q1, phi) == bigint_ok &&
       bigint_copy(e, key.e) == bigint_ok &&
       bigint_invmod(e, phi, key.d) == bigint_ok &&
       bigint_mul(p, q, key.n) == bigint_ok &&
       bigint_mod(key.d, p1, key.dp) == bigint_ok &&
       bigint_mod(key.d, q1, key.dq) == bigint_ok &&
       bigint_invmod(q, p, t) == bigint_ok &&
       bigint_mulmod(t, q, key.n, key.qp) == bigint_ok &&
       bigint_invmod(p, q, t) == bigint_ok &&
       bigint_mulmod(t, p, key.n, key.pq) == bigint_ok &&
       bigint_copy(p, key.p) == bigint_ok && bigint_copy(q, key.q) == bigint_ok;
  if (!ok) {
    for (int i = 0; i < 9; i++) bigint_init(*key_numbers(key, i));
    return 0;
  }
  for (int i = 0; i < 9; i++) bigint_shrink(*key_numbers(key, i));
  // The type changes only after every number is in place.
  key.type = rsa_key_private_crt;
  return 1;
}

str modexp_hex(const str& base, const str& exponent, const str& modulus) {
  bigint g, x, m, c;
  bigint_init_many(&g, &x, &m, &c, nullptr);
  bigint_from_text(g, base, 16);
  bigint_from_text(x, exponent, 16);
  bigint_from_text(m, modulus, 16);
  bigint_exptmod(g, x, m, c);
  int l = bigint_text_size(c, 16) / 2;
  unsigned char out[2048];
  // The size is tested before the write, so a result above 2,048 bytes gives the empty text.
  if (l > int(sizeof out)) return str();
  bigint_to_bytes(c, out, l);
  return str(out, l);
}

int rsa_public_key(const str& modulus, const str& exponent,
                   rsa_key_record& key) {
  bigint n, e;
  blank(n);
  blank(e);
  // Both numbers are read into locals first, so refused input does not disturb the record.
  if (bigint_from_bytes(n, (const unsigned char*)modulus.data(),
                        modulus.length()) != bigint_ok ||
      bigint_from_bytes(e, (const unsigned char*)exponent.data(),
                        exponent.length()) != bigint_ok ||
      n.used == 0 || e.used == 0)
    return 0;
  // Resets the private numbers too, so a record that held a private key keeps none of them.
  for (int i = 0; i < 9; i++) bigint_init(*key_numbers(key, i));
  bigint_copy(n, key.n);
  bigint_copy(e, key.e);
  key.type = rsa_key_public;
  return 1;
}

str rsa_sign_digest(int digest_kind, const str& digest,
                    const rsa_key_record& key) {
  str info = digest_info(digest_kind, digest);
  // Without this test a wrong kind or length would still be signed, because type1_block accepts
  // empty data.
  if (info.empty()) return str();
  return rsa_sign_block(info, key);
}

int rsa_verify_digest(int digest_kind, const str& digest, const str& signature,
                      const rsa_key_record& key) {
  int k = bigint_byte_size(key.n);
  str expected = type1_block(digest_info(digest_kind, digest), k);
  // The DigestInfo is tested on its own because type1_block turns an empty one into a well-formed
  // block, so expected alone would not show the error.
  if (expected.empty() || digest_info(digest_kind, digest).empty() ||
      signature.length() != k)
    return 0;
  unsigned char out[bigint_capacity * 4];
  int capacity = k;
  bigint s;
  blank(s);
  // s and s + n have the same power modulo n. Requiring s below n leaves one accepted form for
  // each signature.
  if (bigint_from_bytes(s, (const unsigned char*)signature.data(), k) !=
          bigint_ok ||
      bigint_cmp(s, key.n) >= 0)
    return 0;
  if (!rsa_modexp((const unsigned char*)signature.data(), k, out, &capacity, 1,
                  key))
    return 0;
  // The block begins with a 00 byte that rsa_modexp drops, so the width is restored before the
  // comparison.
  str block((unsigned char)0, k - capacity);
  block.append_bytes(out, capacity);
  return block == expected ? 1 : 0;
}

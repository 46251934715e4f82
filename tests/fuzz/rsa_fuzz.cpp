// libFuzzer target: the RSA operations that read a peer's bytes, under a
// 2048-bit key: the private operation on an encrypted secret,
// signature checks and exponentiation on hexadecimal texts. The key is
// generated once before the first input (outside the time limit of an
// input: a prime search under the sanitizers may take many seconds). No
// crash; a random signature is never accepted.
#include <cstring>

#include "foundation/hash.h"
#include "fuzz_check.h"
#include "tls/rsa.h"

namespace {

rsa_key_record* test_key() {
  static rsa_key_record* key = [] {
    static rsa_key_record k;
    std::memset(&k, 0, sizeof k);
    fuzz_check(rsa_generate_key(2048, k) == 1, "test key generated");
    return &k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  test_key();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rsa_key_record& key = *test_key();
  str input(data, int(size));
  rsa_private_raw(input, input.length(), key);
  str digest = sha256(input);
  fuzz_check(rsa_verify_digest(rsa_digest_sha256, digest, input, key) == 0,
             "a random signature is refused");
  fuzz_check(rsa_verify_digest(rsa_digest_sha1, sha1(input),
                               input.substr(0, 256), key) == 0,
             "a random signature is refused");
  int third = int(size / 3);
  modexp_hex(input.substr(0, third), input.substr(third, third),
             input.substr(2 * third));
  return 0;
}

// The TLS layer's primitives: the private RSA operation in its safe form
// (blinded, fixed window, checked) beside the plain CRT form, the public
// operation, exponentiation on both reduction paths, modexp_hex, DES, triple
// DES and RC4 over record sizes with the key schedules rebuilt per record,
// and key generation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "foundation/text_util.h"
#include "tls/bigint.h"
#include "tls/des.h"
#include "tls/rc4.h"
#include "tls/rsa.h"

namespace {

const rsa_key_record& key_of(int bits) {
  static std::map<int, std::unique_ptr<rsa_key_record>> keys;
  auto& k = keys[bits];
  if (!k) {
    k = std::make_unique<rsa_key_record>();
    std::memset(k.get(), 0, sizeof(rsa_key_record));
    if (rsa_generate_key(bits, *k) != 1) std::abort();
  }
  return *k;
}

// A type-2 block as long as the key's modulus.
str block_for(const rsa_key_record& key) {
  int k = bigint_byte_size(key.n);
  str block(char(0), char(2));
  block += str('\x5A', k - 2);
  return block;
}

void BM_rsa_private_safe(benchmark::State& state) {
  const rsa_key_record& key = key_of(int(state.range(0)));
  str block = block_for(key);
  for (auto _ : state)
    benchmark::DoNotOptimize(rsa_private_raw(block, block.length(), key));
}
BENCHMARK(BM_rsa_private_safe)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

// The plain CRT form: sliding-window halves, no blinding, no check.
void BM_rsa_private_plain_crt(benchmark::State& state) {
  const rsa_key_record& key = key_of(int(state.range(0)));
  str block = block_for(key);
  bigint x, a, b, y;
  bigint_init(x);
  bigint_init(a);
  bigint_init(b);
  bigint_init(y);
  bigint_from_bytes(x, (const unsigned char*)block.data(), block.length());
  for (auto _ : state) {
    bigint_exptmod(x, key.dp, key.p, a);
    bigint_exptmod(x, key.dq, key.q, b);
    bigint_mul(a, key.qp, a);
    bigint_mul(b, key.pq, b);
    bigint_addmod(a, b, key.n, y);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_rsa_private_plain_crt)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

void BM_rsa_public(benchmark::State& state) {
  const rsa_key_record& key = key_of(int(state.range(0)));
  str block = block_for(key);
  unsigned char out[600];
  for (auto _ : state) {
    int capacity = int(sizeof out);
    benchmark::DoNotOptimize(rsa_modexp((const unsigned char*)block.data(),
                                        block.length(), out, &capacity, 1,
                                        key));
  }
}
BENCHMARK(BM_rsa_public)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);

// g^x mod m with an exponent as long as the modulus; odd moduli take
// Montgomery, the even one Barrett.
void BM_bigint_exptmod(benchmark::State& state) {
  int bits = int(state.range(0));
  bool odd = state.range(1) != 0;
  std::mt19937_64 rng{uint64_t(bits)};
  str bytes;
  for (int i = 0; i < bits / 8; i++) bytes += char(rng());
  bytes.set_char(0, char(bytes[0] | 0x80));
  bigint m, g, x, c;
  bigint_init(m);
  bigint_init(g);
  bigint_init(x);
  bigint_init(c);
  bigint_from_bytes(m, (const unsigned char*)bytes.data(), bytes.length());
  m.digits[0] = odd ? (m.digits[0] | 1) : (m.digits[0] & ~1u);
  bigint_sub_digit(m, 12345, x);
  bigint_sub_digit(m, 777, g);
  for (auto _ : state) {
    bigint_exptmod(g, x, m, c);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_bigint_exptmod)
    ->Args({1024, 1})
    ->Args({2048, 1})
    ->Args({1024, 0})
    ->Unit(benchmark::kMillisecond);

// modexp_hex against the same exponentiation on bytes: the cost of the text
// round trips of a client's key exchange (2048-bit modulus, e = 65537).
void BM_modexp_hex(benchmark::State& state) {
  const rsa_key_record& key = key_of(2048);
  char n_hex[700];
  bigint_to_text(key.n, n_hex, 16);
  str block = block_for(key);
  static const char digits[] = "0123456789ABCDEF";
  str block_hex;
  for (int i = 0; i < block.length(); i++) {
    block_hex += digits[block[i] >> 4];
    block_hex += digits[block[i] & 15];
  }
  str n_text(n_hex);
  for (auto _ : state)
    benchmark::DoNotOptimize(modexp_hex(block_hex, str("10001"), n_text));
}
BENCHMARK(BM_modexp_hex)->Unit(benchmark::kMicrosecond);

void BM_modexp_bytes(benchmark::State& state) {
  const rsa_key_record& key = key_of(2048);
  str block = block_for(key);
  unsigned char out[600];
  for (auto _ : state) {
    int capacity = int(sizeof out);
    benchmark::DoNotOptimize(rsa_modexp((const unsigned char*)block.data(),
                                        block.length(), out, &capacity, 1,
                                        key));
  }
}
BENCHMARK(BM_modexp_bytes)->Unit(benchmark::kMicrosecond);

// One record through CBC with both key schedules rebuilt for it.
void cbc_record(benchmark::State& state, bool triple) {
  int size = int(state.range(0));
  str key = secret_random_bytes(24), iv = secret_random_bytes(8);
  str record = secret_random_bytes(size), out;
  for (auto _ : state) {
    cbc_cipher ctx;
    cbc_cipher_init(iv, (const unsigned char*)key.data(), triple ? 24 : 8, 0,
                    ctx, triple);
    for (int pos = 0; pos < size; pos += 8)
      cbc_encrypt_block(record.substr(pos, 8), out, ctx, triple);
    iv = ctx.iv;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_des_cbc_record(benchmark::State& state) { cbc_record(state, false); }
BENCHMARK(BM_des_cbc_record)->Arg(1000)->Arg(16000);
void BM_des3_cbc_record(benchmark::State& state) { cbc_record(state, true); }
BENCHMARK(BM_des3_cbc_record)->Arg(1000)->Arg(16000);

void BM_rc4_record(benchmark::State& state) {
  int size = int(state.range(0));
  rc4_state st;
  rc4_setup(st, secret_random_bytes(16));
  str record = secret_random_bytes(size);
  for (auto _ : state) benchmark::DoNotOptimize(rc4_crypt(st, record));
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_rc4_record)->Arg(1000)->Arg(16000);

void BM_rsa_generate_key(benchmark::State& state) {
  for (auto _ : state) {
    auto k = std::make_unique<rsa_key_record>();
    benchmark::DoNotOptimize(rsa_generate_key(2048, *k));
  }
}
BENCHMARK(BM_rsa_generate_key)
    ->Iterations(10)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

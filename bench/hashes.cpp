// Digests and keyed digests on the per-packet and per-request paths.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/hash.h"

namespace {

str random_str(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return str(s.data(), n);
}

// SRTP authenticates each packet: HMAC-SHA1 of about 172 bytes, 20-byte key.
void BM_hmac_sha1_172(benchmark::State& state) {
  str key = random_str(20, 1), packet = random_str(172, 2);
  for (auto _ : state) benchmark::DoNotOptimize(hmac_sha1(key, packet));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_hmac_sha1_172);

void BM_hmac_md5_172(benchmark::State& state) {
  str key = random_str(16, 3), packet = random_str(172, 4);
  for (auto _ : state) benchmark::DoNotOptimize(hmac_md5(key, packet));
}
BENCHMARK(BM_hmac_md5_172);

// HA1-sized input, as the registrar hashes per REGISTER or INVITE.
void BM_md5_hex_digest_input(benchmark::State& state) {
  str in("100:pbx.example.com:s3cret-password");
  for (auto _ : state) benchmark::DoNotOptimize(md5_hex(in));
}
BENCHMARK(BM_md5_hex_digest_input);

void BM_http_digest_response(benchmark::State& state) {
  str nonce("dcd98b7102dd2f0e8b11d0f600bfb0c093"), user("100"),
      realm("pbx.example.com"), password("s3cret-password"), method("REGISTER"),
      uri("sip:pbx.example.com");
  for (auto _ : state)
    benchmark::DoNotOptimize(http_digest_response(
        nonce, user, realm, password, method, uri, str(), str(), str()));
}
BENCHMARK(BM_http_digest_response);

void BM_sha1_1k(benchmark::State& state) {
  str data = random_str(1024, 5);
  for (auto _ : state) benchmark::DoNotOptimize(sha1(data));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_sha1_1k);

void BM_md5_1k(benchmark::State& state) {
  str data = random_str(1024, 6);
  for (auto _ : state) benchmark::DoNotOptimize(md5(data));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_md5_1k);

// TLS key block: 104 bytes of P_SHA1.
void BM_p_hash_sha1_104(benchmark::State& state) {
  str secret = random_str(24, 7), seed = random_str(77, 8);
  for (auto _ : state) benchmark::DoNotOptimize(p_hash_sha1(secret, seed, 104));
}
BENCHMARK(BM_p_hash_sha1_104);

}  // namespace

BENCHMARK_MAIN();

// SRTP per-packet costs of one 172-byte packet (12-byte header, 160-byte
// payload): protect, unprotect, the drop of a wrong tag and of a replay,
// beside libsrtp2 on the same packets; one AES block, one key derivation,
// one tag with the precomputed pads against hmac_sha1.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <cstring>

#include "foundation/hash.h"
#include "media/codecs/aes.h"
#include "media/codecs/aes_cm.h"
#include "media/codecs/srtp.h"

namespace {

const str master_key("0123456789abcdef");
const str master_salt("ABCDEFGHIJKLMN");
constexpr uint32_t bench_ssrc = 0x11223344;

str header(int sequence) {
  unsigned char h[12] = {0x80,
                         0,
                         uint8_t(sequence >> 8),
                         uint8_t(sequence),
                         0,
                         0,
                         0,
                         0,
                         0x11,
                         0x22,
                         0x33,
                         0x44};
  return str(h, 12);
}

str our_protect(srtp_context& tx, int sequence, int tag) {
  str body(char(0x55), 160);
  tx.encrypt_rtp(body, sequence, 0);
  str packet = header(sequence);
  packet += body;
  packet += tx.rtp_tag(packet, 0, tag);
  return packet;
}

void BM_OurProtect(benchmark::State& state) {
  aes_init_tables();
  srtp_context tx;
  tx.init(master_key, master_salt, bench_ssrc);
  int tag = int(state.range(0)), sequence = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(our_protect(tx, (sequence++) & 0xFFFF, tag));
}
BENCHMARK(BM_OurProtect)->Arg(10)->Arg(4);

// Unprotect as the receive path does it: check, then decrypt.
void BM_OurUnprotect(benchmark::State& state) {
  aes_init_tables();
  srtp_context tx, rx;
  tx.init(master_key, master_salt, bench_ssrc);
  int tag = int(state.range(0));
  std::vector<str> packets;
  for (int s = 0; s < 65536; ++s) packets.push_back(our_protect(tx, s, tag));
  size_t i = 0;
  rx.init(master_key, master_salt, 0);
  for (auto _ : state) {
    if (i == packets.size()) {
      state.PauseTiming();
      rx.init(master_key, master_salt, 0);
      i = 0;
      state.ResumeTiming();
    }
    const str& p = packets[i++];
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p.data());
    int end = p.length() - tag;
    srtp_check r = rx.check_rtp(b, end, b + end, tag, p.get_u16_be(2));
    str body = p.substr(12, end - 12);
    rx.decrypt_rtp(body, p.get_u16_be(2), bench_ssrc);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OurUnprotect)->Arg(10)->Arg(4);

void BM_OurDropWrongTag(benchmark::State& state) {
  aes_init_tables();
  srtp_context tx, rx;
  tx.init(master_key, master_salt, bench_ssrc);
  rx.init(master_key, master_salt, 0);
  str p = our_protect(tx, 5, 10);
  p.set_char(p.length() - 1, char(p[p.length() - 1] ^ 1));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p.data());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rx.check_rtp(b, p.length() - 10, b + p.length() - 10, 10, 5));
}
BENCHMARK(BM_OurDropWrongTag);

void BM_OurDropReplay(benchmark::State& state) {
  aes_init_tables();
  srtp_context tx, rx;
  tx.init(master_key, master_salt, bench_ssrc);
  rx.init(master_key, master_salt, 0);
  str p = our_protect(tx, 5, 10);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p.data());
  rx.check_rtp(b, p.length() - 10, b + p.length() - 10, 10, 5);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rx.check_rtp(b, p.length() - 10, b + p.length() - 10, 10, 5));
}
BENCHMARK(BM_OurDropReplay);

srtp_t reference_session(int tag, bool inbound) {
  static unsigned char key[30];
  std::memcpy(key, master_key.data(), 16);
  std::memcpy(key + 16, master_salt.data(), 14);
  srtp_init();
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof policy);
  if (tag == 10)
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
  else
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
  srtp_crypto_policy_set_rtp_default(&policy.rtcp);
  policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_specific;
  policy.ssrc.value = bench_ssrc;
  policy.key = key;
  policy.window_size = 128;
  policy.allow_repeat_tx = 1;
  srtp_t s = nullptr;
  srtp_create(&s, &policy);
  return s;
}

void BM_LibsrtpProtect(benchmark::State& state) {
  int tag = int(state.range(0));
  srtp_t s = reference_session(tag, false);
  int sequence = 0;
  unsigned char buffer[256];
  for (auto _ : state) {
    str h = header((sequence++) & 0xFFFF);
    std::memcpy(buffer, h.data(), 12);
    std::memset(buffer + 12, 0x55, 160);
    int length = 172;
    benchmark::DoNotOptimize(srtp_protect(s, buffer, &length));
  }
  srtp_dealloc(s);
}
BENCHMARK(BM_LibsrtpProtect)->Arg(10)->Arg(4);

void BM_LibsrtpUnprotect(benchmark::State& state) {
  int tag = int(state.range(0));
  srtp_t tx = reference_session(tag, false);
  std::vector<std::string> packets;
  for (int s = 0; s < 65536; ++s) {
    unsigned char buffer[256];
    str h = header(s);
    std::memcpy(buffer, h.data(), 12);
    std::memset(buffer + 12, 0x55, 160);
    int length = 172;
    srtp_protect(tx, buffer, &length);
    packets.emplace_back(reinterpret_cast<char*>(buffer), size_t(length));
  }
  srtp_dealloc(tx);
  srtp_t rx = reference_session(tag, true);
  size_t i = 0;
  unsigned char buffer[256];
  for (auto _ : state) {
    if (i == packets.size()) {
      state.PauseTiming();
      srtp_dealloc(rx);
      rx = reference_session(tag, true);
      i = 0;
      state.ResumeTiming();
    }
    const std::string& p = packets[i++];
    std::memcpy(buffer, p.data(), p.size());
    int length = int(p.size());
    benchmark::DoNotOptimize(srtp_unprotect(rx, buffer, &length));
  }
  srtp_dealloc(rx);
}
BENCHMARK(BM_LibsrtpUnprotect)->Arg(10)->Arg(4);

void BM_AesBlock(benchmark::State& state) {
  aes_init_tables();
  aes_key key;
  aes_expand_key(key,
                 reinterpret_cast<const unsigned char*>(master_key.data()));
  unsigned char block[16] = {0};
  for (auto _ : state) {
    aes_encrypt_block(key, block, block);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_AesBlock);

void BM_KeyDerivation(benchmark::State& state) {
  aes_init_tables();
  for (auto _ : state) {
    aes_cm cm;
    benchmark::DoNotOptimize(srtp_derive_rtp_keys(cm, master_key, master_salt));
  }
}
BENCHMARK(BM_KeyDerivation);

void BM_TagPrecomputedPads(benchmark::State& state) {
  aes_init_tables();
  srtp_context tx;
  tx.init(master_key, master_salt, bench_ssrc);
  str packet = our_protect(tx, 1, 0);
  for (auto _ : state) benchmark::DoNotOptimize(tx.rtp_tag(packet, 0, 10));
}
BENCHMARK(BM_TagPrecomputedPads);

void BM_TagHmacSha1(benchmark::State& state) {
  str auth_key(char(0x42), 20);
  str packet(char(0x55), 176);
  for (auto _ : state) benchmark::DoNotOptimize(hmac_sha1(auth_key, packet));
}
BENCHMARK(BM_TagHmacSha1);

}  // namespace

BENCHMARK_MAIN();

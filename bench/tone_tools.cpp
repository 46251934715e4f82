// Costs of the call ports' signal tools per call: dtmf_detector::feed of a
// 20-ms packet (160 samples), tone_detector::feed of 640 samples and
// tone_generator::next (80 samples), with spandsp's DTMF receiver on the
// same 160 samples beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "config/settings.h"
#include "media/audio/media_objects.h"

// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
}
// clang-format on

namespace {

// Speech-like input: two drifting tones and a little noise.
std::vector<int16_t> samples(int n) {
  std::vector<int16_t> v(n);
  uint32_t seed = 5;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<int16_t>(6000 * std::sin(i * 0.31) +
                                3000 * std::sin(i * 0.77) +
                                int((seed >> 16) & 0x3FF) - 512);
  }
  return v;
}

void BM_dtmf_detector_feed_160(benchmark::State& state) {
  settings_assign_defaults();
  std::vector<int16_t> v = samples(160);
  str packet(v.data(), 320);
  dtmf_detector d;
  d.reset();
  for (auto _ : state) benchmark::DoNotOptimize(d.feed(packet));
}
BENCHMARK(BM_dtmf_detector_feed_160);

void BM_spandsp_dtmf_rx_160(benchmark::State& state) {
  std::vector<int16_t> v = samples(160);
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  char got[8];
  for (auto _ : state) {
    dtmf_rx(rx, v.data(), 160);
    benchmark::DoNotOptimize(dtmf_rx_get(rx, got, 7));
  }
  dtmf_rx_free(rx);
}
BENCHMARK(BM_spandsp_dtmf_rx_160);

void BM_tone_detector_feed_640(benchmark::State& state) {
  settings_assign_defaults();
  std::vector<int16_t> v = samples(640);
  str block(v.data(), 1280);
  tone_detector t;
  for (auto _ : state) {
    t.reset();
    t.feed(block);
    benchmark::DoNotOptimize(t.detected());
  }
}
BENCHMARK(BM_tone_detector_feed_640);

void BM_tone_generator_next_80(benchmark::State& state) {
  tone_generator g;
  g.reset();
  for (auto _ : state) benchmark::DoNotOptimize(g.next(5));
}
BENCHMARK(BM_tone_generator_next_80);

}  // namespace

BENCHMARK_MAIN();

// Transcoder cost per frame: G.711 and L16 per 10-ms frame (80 samples),
// GSM per 20-ms frame (160 samples), encode and decode.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"

namespace {

str tone(int samples) {
  std::vector<int16_t> v(samples);
  for (int i = 0; i < samples; ++i)
    v[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3) +
                                3000 * std::sin(i * 1.7));
  return str(v.data(), samples * 2);
}

int codec_of(int k) {
  const int codecs[] = {codec_ulaw, codec_alaw, codec_linear, codec_gsm};
  return codecs[k];
}

int frame_samples(int k) { return codec_of(k) == codec_gsm ? 160 : 80; }

void bm_encode(benchmark::State& state) {
  int codec = codec_of(state.range(0));
  str pcm = tone(frame_samples(state.range(0)));
  transcoder t;
  for (auto _ : state) benchmark::DoNotOptimize(t.encode(codec, pcm));
  state.SetLabel(
      std::string(codec_name(codec).data(), codec_name(codec).length()));
}

void bm_decode(benchmark::State& state) {
  int codec = codec_of(state.range(0));
  transcoder t;
  str payload = t.encode(codec, tone(frame_samples(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(t.decode(codec, payload, true));
  state.SetLabel(
      std::string(codec_name(codec).data(), codec_name(codec).length()));
}

}  // namespace

BENCHMARK(bm_encode)->DenseRange(0, 3);
BENCHMARK(bm_decode)->DenseRange(0, 3);

BENCHMARK_MAIN();

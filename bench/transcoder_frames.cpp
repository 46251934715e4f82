// Transcoder cost per frame: G.711 and L16 per 10-ms frame (80 samples),
// GSM, G.726, G.722 and G.729 per 20-ms frame (160 samples), encode and
// decode; beside them spandsp's G.726 and G.722 on the same 20 ms (G.722 at
// its 16 kHz) and bcg729 as the references. bm_call_second: both directions
// of one call transcoded against PCMU (PCMA for the PCMU row) for one second
// of call (50 packets of 20 ms each way).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// spandsp headers need telephony.h first.
// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/g722.h>
#include <spandsp/g726.h>
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
// clang-format on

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
  const int codecs[] = {codec_ulaw, codec_alaw, codec_linear, codec_gsm,
                        codec_g726, codec_g722, codec_g729};
  return codecs[k];
}

int frame_samples(int k) { return k >= 3 ? 160 : 80; }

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

std::vector<int16_t> tone_samples(int samples) {
  str t = tone(samples);
  const int16_t* p = reinterpret_cast<const int16_t*>(t.data());
  return std::vector<int16_t>(p, p + samples);
}

void bm_reference_g726_encode(benchmark::State& state) {
  g726_state_t* s =
      g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
  std::vector<int16_t> pcm = tone_samples(160);
  uint8_t out[80];
  for (auto _ : state) {
    benchmark::DoNotOptimize(g726_encode(s, out, pcm.data(), 160));
    benchmark::ClobberMemory();
  }
  g726_free(s);
}

void bm_reference_g726_decode(benchmark::State& state) {
  g726_state_t* s =
      g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
  std::vector<int16_t> pcm = tone_samples(160), out(160);
  uint8_t code[80];
  g726_encode(s, code, pcm.data(), 160);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g726_decode(s, out.data(), code, 80));
    benchmark::ClobberMemory();
  }
  g726_free(s);
}

void bm_reference_g722_encode(benchmark::State& state) {
  g722_encode_state_t* s = g722_encode_init(nullptr, 64000, 0);
  std::vector<int16_t> pcm = tone_samples(320);
  uint8_t out[160];
  for (auto _ : state) {
    benchmark::DoNotOptimize(g722_encode(s, out, pcm.data(), 320));
    benchmark::ClobberMemory();
  }
  g722_encode_free(s);
}

void bm_reference_g722_decode(benchmark::State& state) {
  g722_encode_state_t* e = g722_encode_init(nullptr, 64000, 0);
  g722_decode_state_t* s = g722_decode_init(nullptr, 64000, 0);
  std::vector<int16_t> pcm = tone_samples(320), out(320);
  uint8_t code[160];
  g722_encode(e, code, pcm.data(), 320);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g722_decode(s, out.data(), code, 160));
    benchmark::ClobberMemory();
  }
  g722_encode_free(e);
  g722_decode_free(s);
}

void bm_reference_bcg729_encode(benchmark::State& state) {
  bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(0);
  std::vector<int16_t> pcm = tone_samples(160);
  uint8_t out[20], length;
  for (auto _ : state) {
    bcg729Encoder(e, pcm.data(), out, &length);
    bcg729Encoder(e, pcm.data() + 80, out + 10, &length);
    benchmark::ClobberMemory();
  }
  closeBcg729EncoderChannel(e);
}

void bm_reference_bcg729_decode(benchmark::State& state) {
  bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(0);
  bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
  std::vector<int16_t> pcm = tone_samples(160), out(160);
  uint8_t code[20], length;
  bcg729Encoder(e, pcm.data(), code, &length);
  bcg729Encoder(e, pcm.data() + 80, code + 10, &length);
  for (auto _ : state) {
    bcg729Decoder(d, code, 10, 0, 0, 0, out.data());
    bcg729Decoder(d, code + 10, 10, 0, 0, 0, out.data() + 80);
    benchmark::ClobberMemory();
  }
  closeBcg729EncoderChannel(e);
  closeBcg729DecoderChannel(d);
}

void bm_call_second(benchmark::State& state) {
  int codec = codec_of(state.range(0));
  int other = codec == codec_ulaw ? codec_alaw : codec_ulaw;
  transcoder a_in, a_out, b_in, b_out;  // each leg's receive and send side
  str pcm = tone(160);
  str from_a = transcoder().encode(codec, pcm);
  str from_b = transcoder().encode(other, pcm);
  for (auto _ : state) {
    for (int packet = 0; packet < 50; ++packet) {
      benchmark::DoNotOptimize(
          b_out.encode(other, a_in.decode(codec, from_a, true)));
      benchmark::DoNotOptimize(
          a_out.encode(codec, b_in.decode(other, from_b, true)));
    }
  }
  state.SetLabel(
      std::string(codec_name(codec).data(), codec_name(codec).length()));
}

}  // namespace

BENCHMARK(bm_encode)->DenseRange(0, 6);
BENCHMARK(bm_decode)->DenseRange(0, 6);
BENCHMARK(bm_reference_bcg729_encode);
BENCHMARK(bm_reference_bcg729_decode);
BENCHMARK(bm_call_second)->Arg(0)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK(bm_reference_g726_encode);
BENCHMARK(bm_reference_g726_decode);
BENCHMARK(bm_reference_g722_encode);
BENCHMARK(bm_reference_g722_decode);

BENCHMARK_MAIN();

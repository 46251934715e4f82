// mediaprobe: media work in a loop, for instruction-count checks.
//
//   mediaprobe transcode N   N rounds of 10-ms encode and decode of PCMU,
//                            PCMA and L16 and 20-ms GSM encode and decode
//
// Test support only: not part of the installed program.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The measured loop (callgrind collects inside this function only).
extern "C" __attribute__((noinline)) long media_probe_transcode_loop(int n) {
  transcoder t;
  str piece = tone(80), frame = tone(160);
  long total = 0;
  for (int i = 0; i < n; ++i) {
    for (int codec : {codec_ulaw, codec_alaw, codec_linear}) {
      str payload = t.encode(codec, piece);
      total += t.decode(codec, payload, true).length();
    }
    str gsm = t.encode(codec_gsm, frame);
    total += t.decode(codec_gsm, gsm, true).length();
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "transcode") == 0) {
    long total = media_probe_transcode_loop(std::atoi(argv[2]));
    std::printf("%ld\n", total);
    return 0;
  }
  std::fprintf(stderr, "usage: mediaprobe transcode N\n");
  return 1;
}

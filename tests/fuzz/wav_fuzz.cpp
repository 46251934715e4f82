// libFuzzer target: the input as a WAV file in the cache, read to its end
// at every speed from -3 to 3 with skips and rewinds between the reads, and
// wav_parse on it. Every read gives a whole 10-ms piece or ends the file;
// the parsed data is no longer than the input.
#include <cstdint>
#include <fstream>

#include "fuzz_check.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"

namespace {

constexpr int reads_per_speed = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str input(data, int(size));
  wav_parsed p = wav_parse(input);
  fuzz_check(p.data.length() <= int(size), "parsed data inside the input");
  {
    std::ofstream f("fuzz.wav", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  uint8_t steer = size > 0 ? data[size - 1] : 0;
  for (int speed = -3; speed <= 3; ++speed) {
    wav_reader r;
    r.open("fuzz.wav", false);
    audio_run_requests();
    r.read(0);
    r.skip((steer * 37) % 2000);
    r.set_speed(speed);
    for (int k = 0; k < reads_per_speed; ++k) {
      str piece = r.read(160);
      if (piece.empty()) break;
      fuzz_check(piece.length() == 160, "whole pieces");
      if (k % 7 == 3) r.skip(k * 13 % 500);
      if (k % 11 == 5 && k < 200) r.rewind();
      if (speed == 0 && k > 20) break;
    }
    fuzz_check(r.duration() >= 0, "duration");
    r.close();
    audio_run_requests();
  }
  return 0;
}

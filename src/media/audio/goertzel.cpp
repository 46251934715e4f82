#include "media/audio/goertzel.h"

#include <atomic>
#include <cmath>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "media/audio/media_objects.h"

namespace {

std::atomic<int> cached_dtmf_gain{0};
std::atomic<int> cached_tone_gain{0};

int cached_gain(std::atomic<int>& cache, int setting) {
  int g = cache.load(std::memory_order_relaxed);
  if (g == 0) {
    g = get_setting(setting).to_int();
    cache.store(g, std::memory_order_relaxed);
  }
  return g;
}

}  // namespace

int goertzel_coefficient(int frequency) {
  return static_cast<int>(
      std::lround(65536.0 * std::cos(2.0 * M_PI * frequency / 8000.0)));
}

int goertzel_power(const int* block, int count, int coefficient) {
  int64_t s1 = 0;
  int64_t s2 = 0;
  for (int i = 0; i < count; ++i) {
    int64_t s = (((s1 >> 8) * coefficient) >> 7) + block[i] - s2;
    s2 = s1;
    s1 = s;
  }
  __int128 a = s1 >> 8;
  __int128 b = s2 >> 8;
  __int128 p = ((a * a) >> 15) + ((b * b) >> 15) -
               ((((a * b) >> 15) * coefficient) >> 15);
  if (p < INT32_MIN) return INT32_MIN;
  if (p > INT32_MAX) return INT32_MAX;
  return static_cast<int>(p);
}

__int128 block_energy(const int* block, int count) {
  __int128 e = 0;
  for (int i = 0; i < count; ++i)
    e += static_cast<int64_t>(block[i]) * block[i];
  return e;
}

int dtmf_gain() { return cached_gain(cached_dtmf_gain, setting_dtmf_gain); }
int tone_gain() { return cached_gain(cached_tone_gain, setting_tone_gain); }

void forget_detector_gains() {
  cached_dtmf_gain.store(0, std::memory_order_relaxed);
  cached_tone_gain.store(0, std::memory_order_relaxed);
}

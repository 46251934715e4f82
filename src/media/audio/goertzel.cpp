/*
 * Measures how strongly a block of samples contains given frequencies, using integer arithmetic.
 * Coefficients are computed once per frequency and passed to goertzel_powers with each block,
 * while block_energy gives the total to compare the powers with. The input gains are cached in
 * process-wide atomics where 0 means not read yet, so storing 0 makes the next use read the
 * setting again.
 */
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
  // Relaxed order is enough because the integer stands alone; threads that both see 0 simply both
  // read the setting.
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

void goertzel_powers(const int* block, int count, const int* coefficients,
                     int frequencies, int* powers) {
  int64_t s1[goertzel_max_frequencies] = {};
  int64_t s2[goertzel_max_frequencies] = {};
  // Unused filters run on a zero coefficient and are not reported.
  int64_t c[goertzel_max_frequencies] = {};
  for (int f = 0; f < frequencies && f < goertzel_max_frequencies; ++f)
    c[f] = coefficients[f];
  // All filters advance together: their recursions are independent, so
  // they overlap in the processor instead of waiting on one another.
  for (int i = 0; i < count; ++i) {
    int64_t x = block[i];
#pragma GCC unroll 9
    for (int f = 0; f < goertzel_max_frequencies; ++f) {
      // The coefficient is 2 cos scaled by 32768, so the shifts by 8 and 7 together remove that
      // scale. Shifting the state first keeps the product smaller.
      int64_t s = (((s1[f] >> 8) * c[f]) >> 7) + x - s2[f];
      s2[f] = s1[f];
      s1[f] = s;
    }
  }
  for (int f = 0; f < frequencies; ++f) {
    __int128 a = s1[f] >> 8;
    __int128 b = s2[f] >> 8;
    __int128 p = ((a * a) >> 15) + ((b * b) >> 15) -
                 ((((a * b) >> 15) * coefficients[f]) >> 15);
    // Truncation in the shifts can leave a small negative power, so the result is not always at
    // least 0.
    if (p < INT32_MIN) p = INT32_MIN;
    if (p > INT32_MAX) p = INT32_MAX;
    powers[f] = static_cast<int>(p);
  }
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

// Test signals for the DTMF and tone detectors, made at run time: sums of
// sines at a level in dB below a full-scale sine, silence, noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/str.h"

namespace tone_signals {

struct partial {
  double hz;
  double dbfs;  // peak of the sine, dB below 32767
};

inline double amplitude(double dbfs) {
  return 32767.0 * std::pow(10.0, dbfs / 20.0);
}

// ms of the sum of the partials, the phase running on from sample `from`.
inline std::vector<int16_t> tones(const std::vector<partial>& parts, int ms,
                                  long from = 0) {
  std::vector<int16_t> v(ms * 8);
  for (size_t i = 0; i < v.size(); ++i) {
    double x = 0;
    for (const partial& p : parts)
      x += amplitude(p.dbfs) *
           std::sin(2 * M_PI * p.hz * double(from + long(i)) / 8000.0);
    x = std::lround(x);
    v[i] = static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
  }
  return v;
}

inline std::vector<int16_t> silence(int ms) {
  return std::vector<int16_t>(ms * 8, 0);
}

inline void append(std::vector<int16_t>& to, const std::vector<int16_t>& v) {
  to.insert(to.end(), v.begin(), v.end());
}

// Adds uniform noise of the given RMS level (dB below a full-scale sine's
// RMS), from a fixed seed.
inline void add_noise(std::vector<int16_t>& v, double dbfs, uint32_t seed) {
  double rms = amplitude(dbfs) / std::sqrt(2.0);
  double half = rms * std::sqrt(3.0);
  for (int16_t& s : v) {
    seed = seed * 1103515245u + 12345u;
    double u = ((seed >> 8) & 0xFFFF) / 65535.0 * 2 - 1;
    long x = std::lround(s + u * half);
    s = static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
  }
}

inline str to_str(const std::vector<int16_t>& v, size_t from = 0,
                  size_t count = size_t(-1)) {
  if (from > v.size()) from = v.size();
  if (count > v.size() - from) count = v.size() - from;
  return str(v.data() + from, int(count * 2));
}

// The DTMF frequencies of a key.
inline bool key_frequencies(char key, double& low, double& high) {
  const char* keys = "123A456B789C*0#D";
  const double rows[4] = {697, 770, 852, 941};
  const double cols[4] = {1209, 1336, 1477, 1633};
  for (int i = 0; i < 16; ++i)
    if (keys[i] == key) {
      low = rows[i / 4];
      high = cols[i % 4];
      return true;
    }
  return false;
}

}  // namespace tone_signals

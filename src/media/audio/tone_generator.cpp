// The DTMF tone generator: tables of whole sine periods, summed in pairs.
#include <cmath>

#include "media/audio/media_objects.h"

namespace {

constexpr int samples_per_call = 80;
constexpr int amplitude = 8000;
constexpr int row_count = 12;

// One table: n samples holding k whole periods.
struct sine_table {
  int n;
  int k;
  short v[65];
};

sine_table make_table(int n, int k) {
  sine_table t{n, k, {}};
  for (int i = 0; i < n; ++i) {
    int v = static_cast<int>(amplitude * std::sin(2.0 * M_PI * k * i / n));
    // The exact peaks (of the 770-Hz table) are held at +-7999.
    if (v == amplitude) v = amplitude - 1;
    if (v == -amplitude) v = 1 - amplitude;
    t.v[i] = static_cast<short>(v);
  }
  return t;
}

// 697, 770, 852, 941, 1209, 1336 and 1477 Hz.
const sine_table tables[7] = {
    make_table(23, 2), make_table(52, 5), make_table(47, 5), make_table(17, 2),
    make_table(53, 8), make_table(6, 1),  make_table(65, 12)};
constexpr int t697 = 0, t770 = 1, t852 = 2, t941 = 3, t1209 = 4, t1336 = 5,
              t1477 = 6;
// Low and high table of each RFC 4733 event code 0..11.
constexpr int row_tables[row_count][2] = {
    {t941, t1336}, {t697, t1209}, {t697, t1336}, {t697, t1477},
    {t770, t1209}, {t770, t1336}, {t770, t1477}, {t852, t1209},
    {t852, t1336}, {t852, t1477}, {t941, t1209}, {t941, t1477}};

}  // namespace

void tone_generator::reset() {
  low_position_ = 0;
  high_position_ = 0;
}

str tone_generator::next(int event_code) {
  if (event_code != row_) {
    low_position_ = 0;
    high_position_ = 0;
    row_ = event_code;
  }
  str out(static_cast<unsigned char>(0), samples_per_call * 2);
  if (event_code < 0 || event_code >= row_count) return out;
  const sine_table& low = tables[row_tables[event_code][0]];
  const sine_table& high = tables[row_tables[event_code][1]];
  unsigned char* p = reinterpret_cast<unsigned char*>(out.writable_data());
  for (int i = 0; i < samples_per_call; ++i) {
    int v = low.v[low_position_] + high.v[high_position_];
    p[2 * i] = static_cast<unsigned char>(v & 0xFF);
    p[2 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    if (++low_position_ == low.n) low_position_ = 0;
    if (++high_position_ == high.n) high_position_ = 0;
  }
  return out;
}

// The integer Goertzel filter bank shared by the DTMF and tone detectors,
// and the scaling of their input samples by a process-wide gain.
#pragma once

#include <cstdint>

// 65536 x cos(2 pi f / 8000), to the nearest integer.
int goertzel_coefficient(int frequency);

// Most frequencies goertzel_powers takes.
constexpr int goertzel_max_frequencies = 9;

// Power of each of the frequencies (at most goertzel_max_frequencies, by
// their coefficients) over a block of scaled samples, into powers: the
// recursion s = ((s1 >> 8) * c >> 7) + x - s2, then with a = s1 >> 8,
// b = s2 >> 8, (a*a >> 15) + (b*b >> 15) - (((a*b) >> 15) * c >> 15).
// Intermediates are wide, so values the 32-bit form computes stay the same
// and loud blocks do not overflow; results are held within the 32-bit range.
void goertzel_powers(const int* block, int count, const int* coefficients,
                     int frequencies, int* powers);

// Sum of the squares of a block's samples.
__int128 block_energy(const int* block, int count);

// s * gain / 256 truncated toward zero, held within the 32-bit range.
inline int scale_sample(int sample, int gain) {
  int64_t v = static_cast<int64_t>(sample) * gain / 256;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// The gain of setting dtmf_gain (or tone_gain), read at first use and kept;
// read again while it reads 0. Takes what get_setting takes.
int dtmf_gain();
int tone_gain();

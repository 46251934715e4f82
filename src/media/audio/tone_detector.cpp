// The hang-up tone detector: a Goertzel bank over 640-sample blocks and a
// cadence counter.
#include "foundation/log.h"
#include "media/audio/goertzel.h"
#include "media/audio/media_objects.h"

namespace {

constexpr int tone_frequencies[tone_detector::frequency_count] = {
    350, 400, 425, 440, 450, 480, 620};
constexpr int busy_low_index = 5;
constexpr int busy_high_index = 6;
constexpr int default_threshold = 50;
constexpr int default_repeat = 5;
// A spell of the same tone longer than this many blocks is a steady tone.
constexpr int steady_blocks = 37;
// A well-timed spell lasts from this many blocks ...
constexpr int spell_min_blocks = 2;
// ... to this many.
constexpr int spell_max_blocks = 8;
constexpr int log_level_powers = 9;
constexpr int log_level_detected = 8;

struct coefficients {
  int c[tone_detector::frequency_count];
  coefficients() {
    for (int i = 0; i < tone_detector::frequency_count; ++i)
      c[i] = goertzel_coefficient(tone_frequencies[i]);
  }
};
const coefficients tone_coefficients;

// A decision naming a recognised tone.
bool is_tone(char d) { return d != 's' && d != 'n'; }

}  // namespace

void tone_detector::reset() {
  fill_ = 0;
  last_ = 'n';
  run_ = 0;
  cycles_ = 0;
  detected_ = false;
  held_n_ = false;
  repeat_count = default_repeat;
  threshold = default_threshold;
}

char tone_detector::analyse() {
  int max = 0;
  goertzel_powers(block_, block_samples, tone_coefficients.c, frequency_count,
                  powers_);
  for (int v : powers_)
    if (v > max) max = v;
  if (log_level() > 8 && log_enabled(log_media, log_level_powers)) {
    char digits[frequency_count + 1];
    for (int i = 0; i < frequency_count; ++i) {
      int64_t d = max < 1 || powers_[i] < 1
                      ? 0
                      : static_cast<int64_t>(powers_[i]) * 9 / max;
      digits[i] = static_cast<char>('0' + d);
    }
    digits[frequency_count] = 0;
    log_write(log_media, log_level_powers,
              str::format("Tone %S %d %d %d", digits, max, run_, cycles_),
              str::null);
  }
  if (max < threshold) return 's';
  int limit = max / 4;
  int count = 0;
  int first = -1;
  int second = -1;
  for (int i = 0; i < frequency_count; ++i) {
    if (powers_[i] <= limit) continue;
    ++count;
    if (first < 0)
      first = i;
    else if (second < 0)
      second = i;
  }
  if (count == 1)
    return first >= busy_low_index ? 'n' : static_cast<char>('0' + first);
  if (count == 2)
    return first == busy_low_index && second == busy_high_index ? 'd' : 'n';
  return 'n';
}

// A block at the edge of a cadenced tone's spell is part tone, part silence
// and decided "n"; it neither ends the spell nor resets the cycles. Two "n"
// in a row still do.
void tone_detector::cadence(char d) {
  if (held_n_) {
    held_n_ = false;
    if (d == 'n') {
      run_ = 0;
      cycles_ = 0;
      last_ = 'n';
      return;
    }
    bool edge = (is_tone(last_) && d == 's') || (last_ == 's' && is_tone(d));
    if (!edge) count('n');
    count(d);
    return;
  }
  if (d == 'n' && last_ != 'n') {
    held_n_ = true;
    return;
  }
  count(d);
}

void tone_detector::count(char d) {
  if (d == 'n' && last_ == 'n') {
    run_ = 0;
    cycles_ = 0;
  } else if (d == last_) {
    ++run_;
    if (d != 's' && run_ > steady_blocks && !detected_) {
      if (log_enabled(log_media, log_level_detected))
        log_write(log_media, log_level_detected, "Tone: Constant tone detected",
                  str::null);
      detected_ = true;
    }
  } else {
    if (run_ < spell_min_blocks || run_ > spell_max_blocks) {
      cycles_ = 0;
    } else if (d != 's') {
      ++cycles_;
      if (cycles_ > repeat_count) detected_ = true;
    }
    run_ = 1;
  }
  last_ = d;
}

void tone_detector::feed(const str& samples) {
  if (detected_) return;
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(samples.data());
  int n = samples.length() / 2;
  int gain = tone_gain();
  for (int i = 0; i < n; ++i) {
    int s = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    block_[fill_++] = scale_sample(s, gain);
    if (fill_ < block_samples) continue;
    cadence(analyse());
    fill_ = 0;
  }
}

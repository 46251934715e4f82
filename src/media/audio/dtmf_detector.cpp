// The DTMF detector: a Goertzel bank over 160-sample blocks.
#include "foundation/log.h"
#include "media/audio/goertzel.h"
#include "media/audio/media_objects.h"

namespace {

// The ascending order matters: indexes 0 to 3 are keypad rows, 4 is the fax tone and 5 to 8 are
// columns. analyse() scans upwards, so for a valid key the first hit is the row and the second the
// column.
constexpr int dtmf_frequencies[dtmf_detector::frequency_count] = {
    697, 770, 852, 941, 1100, 1209, 1336, 1477, 1633};
constexpr int fax_index = 4;
constexpr int first_column_index = 5;
constexpr int row_count = 4;
// Strongest power at or below this: a quiet block.
constexpr int quiet_power = 49;
// A key's two tones must carry half the block's energy: their powers times
// 2^31 against this many times the sum of squares.
constexpr int tone_energy_factor = 40;
constexpr int log_level_powers = 9;
constexpr char keypad[row_count][row_count + 1] = {"123A", "456B", "789C",
                                                   "*0#D"};

struct coefficients {
  int c[dtmf_detector::frequency_count];
  coefficients() {
    for (int i = 0; i < dtmf_detector::frequency_count; ++i)
      c[i] = goertzel_coefficient(dtmf_frequencies[i]);
  }
};
const coefficients dtmf_coefficients;

bool is_key(char d) { return d != ' ' && d != '?' && d != 'F' && d != 0; }

}  // namespace

// The '?' history keeps undecided blocks after a reset from being reported as a new decision. Old
// block samples may stay, since analyse() runs only after all 160 have been overwritten.
void dtmf_detector::reset() {
  history_[0] = history_[1] = history_[2] = '?';
  fill_ = 0;
  pending_ = str();
}

char dtmf_detector::analyse() {
  int max = 0;
  goertzel_powers(block_, block_samples, dtmf_coefficients.c, frequency_count,
                  powers_);
  for (int v : powers_)
    if (v > max) max = v;
  if (max <= quiet_power) return ' ';
  // A frequency counts as present only above a tenth of the strongest power; with a maximum of
  // 5000, powers up to 500 are ignored.
  int threshold = max / 10;
  int count = 0;
  int first = -1;
  int second = -1;
  for (int i = 0; i < frequency_count; ++i) {
    if (powers_[i] <= threshold) continue;
    ++count;
    if (first < 0)
      first = i;
    else if (second < 0)
      second = i;
  }
  if (count == 1) return first == fax_index ? 'F' : '?';
  if (count != 2 || first >= row_count || second < first_column_index)
    return '?';
  // A pure tone of amplitude A has an energy of 80 x A x A over 160 samples, and its power times
  // 2^31 is about 80 times that energy, so a factor of 40 asks for half. Two powers near the
  // 32-bit limit, shifted by 31, would not fit in 64 bits, hence the 128-bit type.
  __int128 tones = static_cast<__int128>(static_cast<int64_t>(powers_[first]) +
                                         powers_[second])
                   << 31;
  if (tones < tone_energy_factor * block_energy(block_, block_samples))
    return '?';
  // 770 Hz and 1336 Hz are indexes 1 and 6, so row 1 and column 6 - 5 = 1 give '5'.
  return keypad[first][second - first_column_index];
}

str dtmf_detector::feed(const str& samples) {
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(samples.data());
  int n = samples.length() / 2;
  int gain = dtmf_gain();
  for (int i = 0; i < n; ++i) {
    int s = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    block_[fill_++] = scale_sample(s, gain);
    if (fill_ < block_samples) continue;
    char d = analyse();
    history_[0] = history_[1];
    history_[1] = history_[2];
    history_[2] = d;
    // Blocks '?', '5', '5', '5' add one '5', at the second of them; the third finds '5' in
    // history_[0] too. A single stray block adds nothing.
    if (d == history_[1] && d != history_[0]) pending_ += d;
    if (d != '?' && log_level() > 8 &&
        log_enabled(log_media, log_level_powers)) {
      str powers;
      for (int v : powers_) powers += str::format(" %d", v);
      log_write(log_media, log_level_powers,
                str::format("DTMF: Power:%s", &powers), str::null);
    }
    // Samples short of a full block stay in block_ for the next call, so callers may feed pieces
    // of any size.
    fill_ = 0;
  }
  str taken = pending_;
  pending_ = str();
  return taken;
}

// Needs three equal blocks, 60 ms of signal, one more than feed() needs to report a decision.
char dtmf_detector::stable_key() const {
  if (history_[0] == history_[1] && history_[1] == history_[2] &&
      is_key(history_[2]))
    return history_[2];
  return 0;
}

// The DTMF detector on synthesized tones: block decisions, the quiet floor,
// the power log line, the gain, a table of levels, twists, durations and
// frequency deviations of keys made here, by sox and by spandsp's
// generator, and hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "codec_signals.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "media/audio/media_objects.h"
#include "media_log.h"
#include "tone_signals.h"

// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/tone_generate.h>
#include <spandsp/dtmf.h>
}
// clang-format on

using namespace tone_signals;

namespace {

// Feeds in pieces of `piece` samples; all decisions in order.
std::string feed_all(dtmf_detector& d, const std::vector<int16_t>& v,
                     size_t piece = 160) {
  std::string out;
  for (size_t i = 0; i < v.size(); i += piece) {
    str got = d.feed(to_str(v, i, piece));
    out.append(got.data(), got.length());
  }
  return out;
}

// The decisions without spaces and '?'.
std::string digits_of(const std::string& decisions) {
  std::string out;
  for (char c : decisions)
    if (c != ' ' && c != '?') out += c;
  return out;
}

std::vector<int16_t> through_ulaw(std::vector<int16_t> v) {
  for (int16_t& s : v) s = ulaw_to_linear(linear_to_ulaw(s));
  return v;
}

const int table_levels[] = {-7, -10, -20, -25, -30};
const int table_twists[] = {-8, -4, 0, 4, 8};
const int table_durations[] = {30, 40, 50, 60, 100};
const double table_deviations[] = {0, 0.015, -0.015};
const char table_keys[] = "123A456B789C*0#D";

// The dB of the low and the high tone: the louder one at `level`, the other
// |twist| below it (twist is high minus low).
void tone_levels(int level, int twist, double& lo_db, double& hi_db) {
  lo_db = twist > 0 ? level - twist : level;
  hi_db = twist < 0 ? level + twist : level;
}

// 100 ms of every key at every level, twist and deviation, made by sox in
// one run: each tone in a channel of its own, mixed with its gain. Indexed
// by sox_tone_index; empty when sox is missing.
std::vector<int16_t> sox_tones() {
  std::string raw = codec_signals::work_dir() + "/keys.raw";
  std::string cmd =
      "sox -D -r 8000 -c 2 -n -r 8000 -c 1 -b 16 -e signed-integer -t raw " +
      raw;
  const char* sep = " ";
  for (int level : table_levels)
    for (int twist : table_twists)
      for (double dev : table_deviations)
        for (const char* k = table_keys; *k; ++k) {
          double lo = 0, hi = 0, lo_db = 0, hi_db = 0;
          key_frequencies(*k, lo, hi);
          tone_levels(level, twist, lo_db, hi_db);
          char chain[160];
          std::snprintf(chain, sizeof chain,
                        "%ssynth 0.1 sine %.3f sine %.3f remix 1v%.6f,2v%.6f",
                        sep, lo * (1 + dev), hi * (1 + dev),
                        std::pow(10, lo_db / 20), std::pow(10, hi_db / 20));
          cmd += chain;
          sep = " : ";
        }
  return codec_signals::made_by(cmd + " 2>/dev/null", raw);
}

size_t sox_tone_index(int li, int ti, int di, int ki) {
  return (((size_t(li) * 5 + ti) * 3 + di) * 16 + ki) * 800;
}

// spandsp's generator: the key for `ms` and 100 ms of silence. Its levels
// are whole dBm0 for the low tone, the twist added to the high one; the
// louder tone lands 0.14 dB below `level` dBFS.
std::vector<int16_t> spandsp_key(char key, int level, int twist, int ms) {
  double lo_db = 0, hi_db = 0;
  tone_levels(level, twist, lo_db, hi_db);
  int lo_dbm0 = int(std::lround(lo_db + DBM0_MAX_SINE_POWER));
  dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
  dtmf_tx_set_level(tx, lo_dbm0, twist);
  dtmf_tx_set_timing(tx, ms, 100);
  char k[2] = {key, 0};
  dtmf_tx_put(tx, k, 1);
  std::vector<int16_t> v(size_t(ms + 100) * 8);
  int n = dtmf_tx(tx, v.data(), int(v.size()));
  dtmf_tx_free(tx);
  v.resize(size_t(n));
  return v;
}

class DtmfDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    set_setting_raw(setting_dtmf_gain, str("512"));
    forget_detector_gains();
    d.reset();
  }
  void TearDown() override {
    set_setting_raw(setting_dtmf_gain, str("512"));
    forget_detector_gains();
    media_test::log_capture_stop();
  }
  dtmf_detector d;
};

TEST_F(DtmfDetector, KeyIsReportedAtItsSecondBlockAndStableFromTheThird) {
  EXPECT_EQ(feed_all(d, silence(60)), " ");
  EXPECT_EQ(d.stable_key(), 0);
  std::vector<int16_t> one = tones({{697, -10}, {1209, -10}}, 60);
  EXPECT_EQ(std::string(d.feed(to_str(one, 0, 160)).c_str()), "");
  EXPECT_EQ(std::string(d.feed(to_str(one, 160, 160)).c_str()), "1");
  EXPECT_EQ(d.stable_key(), 0);
  EXPECT_EQ(std::string(d.feed(to_str(one, 320, 160)).c_str()), "");
  EXPECT_EQ(d.stable_key(), '1');
  // Two quiet blocks after the key append a space; the key is no longer held.
  EXPECT_EQ(feed_all(d, silence(40)), " ");
  EXPECT_EQ(d.stable_key(), 0);
}

TEST_F(DtmfDetector, BlockDecisionsOfSingleAndMixedFrequencies) {
  struct row {
    const char* name;
    std::vector<partial> parts;
    char decision;
  } rows[] = {
      {"fax tone", {{1100, -10}}, 'F'},
      {"fax tone with 697", {{1100, -10}, {697, -10}}, '?'},
      {"697 alone", {{697, -10}}, '?'},
      {"two rows", {{697, -10}, {852, -10}}, '?'},
      {"two columns", {{1209, -10}, {1477, -10}}, '?'},
      {"three strong", {{697, -10}, {1209, -10}, {1477, -10}}, '?'},
      {"key D", {{941, -10}, {1633, -10}}, 'D'},
      {"quiet key", {{697, -30}, {1209, -30}}, ' '},
      // 20 whole periods per block: every filter stays below the floor.
      {"1 kHz", {{1000, -10}}, ' '},
  };
  for (const row& r : rows) {
    d.reset();
    feed_all(d, silence(60));
    std::string got = feed_all(d, tones(r.parts, 60));
    std::string want = r.decision == ' ' ? "" : std::string(1, r.decision);
    EXPECT_EQ(got, want) << r.name;
    char stable = r.decision == ' ' || r.decision == '?' || r.decision == 'F'
                      ? 0
                      : r.decision;
    EXPECT_EQ(d.stable_key(), stable) << r.name;
  }
}

TEST_F(DtmfDetector, DecisionsDoNotDependOnPacketSizes) {
  std::vector<int16_t> v = silence(100);
  const char* keys = "0123456789*#ABCD";
  for (const char* k = keys; *k; ++k) {
    double lo = 0, hi = 0;
    key_frequencies(*k, lo, hi);
    append(v, tones({{lo, -12}, {hi, -12}}, 70));
    append(v, silence(70));
  }
  for (size_t piece : {1, 80, 160, 240, 320, 333}) {
    d.reset();
    EXPECT_EQ(digits_of(feed_all(d, v, piece)), keys) << piece;
  }
}

TEST_F(DtmfDetector, PowerLineOnlyAboveLevelEightAndNeverForUnknownBlocks) {
  auto power_lines = [] {
    int n = 0;
    for (const std::string& t : media_test::log_texts())
      if (t.rfind("DTMF: Power: ", 0) == 0) ++n;
    return n;
  };
  media_test::log_capture_start(log_media);
  feed_all(d, tones({{697, -10}, {1209, -10}, {1477, -10}}, 100));
  EXPECT_EQ(power_lines(), 0) << "unknown blocks";
  feed_all(d, tones({{697, -10}, {1209, -10}}, 60));
  EXPECT_GE(power_lines(), 1);
  feed_all(d, silence(40));
  EXPECT_EQ(media_test::log_count("DTMF: Power: 0 0 0 0 0 0 0 0 0", 9), 1);
  media_test::log_capture_start(log_media);
  set_log_level(8);
  feed_all(d, tones({{697, -10}, {1209, -10}}, 60));
  EXPECT_EQ(power_lines(), 0);
}

TEST_F(DtmfDetector, GainIsReadOnceAndHalvingItRaisesTheQuietFloor) {
  // -21 dBFS per tone: above the floor at 512, below it at 256.
  std::vector<int16_t> key = silence(40);
  append(key, tones({{770, -21}, {1336, -21}}, 80));
  append(key, silence(60));
  EXPECT_EQ(digits_of(feed_all(d, key)), "5");
  set_setting_raw(setting_dtmf_gain, str("256"));
  d.reset();
  EXPECT_EQ(digits_of(feed_all(d, key)), "5") << "the gain is kept";
  forget_detector_gains();
  d.reset();
  EXPECT_EQ(digits_of(feed_all(d, key)), "");
  std::vector<int16_t> louder = silence(40);
  append(louder, tones({{770, -15}, {1336, -15}}, 80));
  append(louder, silence(60));
  d.reset();
  EXPECT_EQ(digits_of(feed_all(d, louder)), "5");
  // A gain reading 0 is read again at the next feed.
  set_setting_raw(setting_dtmf_gain, str("0"));
  forget_detector_gains();
  d.reset();
  EXPECT_EQ(digits_of(feed_all(d, key)), "");
  set_setting_raw(setting_dtmf_gain, str("512"));
  d.reset();
  EXPECT_EQ(digits_of(feed_all(d, key)), "5");
}

// Keys at levels, twists (high tone minus low tone), durations and
// frequency deviations, with and without noise, coded to PCMU and back;
// the keys made here, by sox and (without deviations) by spandsp's
// generator. DTMF_TABLE names a file for every row.
TEST_F(DtmfDetector, DetectionTable) {
  std::vector<int16_t> sox = sox_tones();
  ASSERT_EQ(sox.size(), sox_tone_index(5, 0, 0, 0)) << "sox is needed";
  enum source { synthesized, by_sox, by_spandsp };
  const char* source_names[] = {"synth", "sox", "spandsp"};
  std::map<std::string, std::pair<int, int>> summary;  // reported, rows
  std::FILE* out = std::getenv("DTMF_TABLE")
                       ? std::fopen(std::getenv("DTMF_TABLE"), "w")
                       : nullptr;
  uint32_t seed = 1;
  for (int src : {synthesized, by_sox, by_spandsp})
    for (int noise = 0; noise < 2; ++noise)
      for (int li = 0; li < 5; ++li)
        for (int ti = 0; ti < 5; ++ti)
          for (int ms : table_durations)
            for (int di = 0; di < 3; ++di)
              for (int ki = 0; ki < 16; ++ki) {
                int level = table_levels[li], twist = table_twists[ti];
                double dev = table_deviations[di];
                char key = table_keys[ki];
                if (src == by_spandsp && dev != 0) continue;
                std::vector<int16_t> v = silence(100);
                if (src == synthesized) {
                  double lo = 0, hi = 0, lo_db = 0, hi_db = 0;
                  key_frequencies(key, lo, hi);
                  tone_levels(level, twist, lo_db, hi_db);
                  append(v, tones({{lo * (1 + dev), lo_db},
                                   {hi * (1 + dev), hi_db}},
                                  ms, 800));
                  append(v, silence(100));
                } else if (src == by_sox) {
                  size_t at = sox_tone_index(li, ti, di, ki);
                  v.insert(v.end(), sox.begin() + long(at),
                           sox.begin() + long(at) + ms * 8);
                  append(v, silence(100));
                } else {
                  append(v, spandsp_key(key, level, twist, ms));
                }
                if (noise) add_noise(v, -45, seed++);
                d.reset();
                std::string got = digits_of(feed_all(d, through_ulaw(v)));
                bool once = got == std::string(1, key);
                if (out)
                  std::fprintf(out, "%s %c %d %+d %d %+.1f%% %s %s\n",
                               source_names[src], key, level, twist, ms,
                               dev * 100, noise ? "noise" : "clean",
                               once          ? "reported"
                               : got.empty() ? "-"
                                             : got.c_str());
                char row[80];
                std::snprintf(row, sizeof row, "%-7s %d dBFS %+d dB %d ms",
                              source_names[src], level, twist, ms);
                auto& sum = summary[row];
                sum.first += once;
                sum.second += 1;
                // A deviation of 1.5 % with 8 dB of twist takes the weaker
                // tone below a tenth of the stronger in some blocks.
                bool clear = ms >= 40 && level >= -20 &&
                             (dev == 0 || std::abs(twist) <= 4);
                std::string what = std::string(source_names[src]) + " " + key +
                                   " " + std::to_string(level) +
                                   " dBFS twist " + std::to_string(twist) +
                                   " " + std::to_string(ms) + " ms dev " +
                                   std::to_string(dev) + " noise " +
                                   std::to_string(noise) + ": " + got;
                if (clear) {
                  EXPECT_TRUE(once) << what;
                }
                if (level == -30 && twist == 0) {
                  EXPECT_EQ(got, "") << what;
                }
              }
  if (out) std::fclose(out);
  for (const auto& [name, sum] : summary)
    std::printf("%-32s %3d of %3d\n", name.c_str(), sum.first, sum.second);
}

TEST_F(DtmfDetector, HostileSamplesGiveDecisionsWithoutFaults) {
  std::vector<int16_t> v;
  for (int i = 0; i < 8000; ++i) v.push_back(i % 2 ? 32767 : -32768);
  for (int i = 0; i < 8000; ++i) v.push_back((i / 4) % 2 ? 32767 : -32768);
  append(v, std::vector<int16_t>(8000, -32768));
  append(v, std::vector<int16_t>(8000, 32767));
  add_noise(v, 0, 7);
  set_setting_raw(setting_dtmf_gain, str("2000000000"));
  forget_detector_gains();
  for (size_t piece : {1, 7, 80, 500}) {
    d.reset();
    feed_all(d, v, piece);
  }
  // An odd byte count: the last byte is ignored.
  str odd(v.data(), 321);
  d.feed(odd);
  d.feed(str());
}

}  // namespace

// The DTMF detector on synthesized tones: block decisions, the quiet floor,
// the power log line, the gain, a table of levels, twists, durations and
// frequency deviations, and hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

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
// frequency deviations, with and without noise, coded to PCMU and back.
TEST_F(DtmfDetector, DetectionTable) {
  const char* keys = "123A456B789C*0#D";
  const int levels[] = {-7, -10, -20, -25, -30};
  const int twists[] = {-8, -4, 0, 4, 8};
  const int durations[] = {30, 40, 50, 60, 100};
  const double deviations[] = {0, 0.015, -0.015};
  std::map<std::string, std::pair<int, int>> summary;  // reported, rows
  std::FILE* out = std::getenv("DTMF_TABLE")
                       ? std::fopen(std::getenv("DTMF_TABLE"), "w")
                       : nullptr;
  uint32_t seed = 1;
  for (int noise = 0; noise < 2; ++noise)
    for (int level : levels)
      for (int twist : twists)
        for (int ms : durations)
          for (double dev : deviations)
            for (const char* k = keys; *k; ++k) {
              double lo = 0, hi = 0;
              key_frequencies(*k, lo, hi);
              double lo_db = twist > 0 ? level - twist : level;
              double hi_db = twist < 0 ? level + twist : level;
              std::vector<int16_t> v = silence(100);
              append(v,
                     tones({{lo * (1 + dev), lo_db}, {hi * (1 + dev), hi_db}},
                           ms, 800));
              append(v, silence(100));
              if (noise) add_noise(v, -45, seed++);
              d.reset();
              std::string got = digits_of(feed_all(d, through_ulaw(v)));
              bool once = got == std::string(1, *k);
              if (out)
                std::fprintf(out, "%c %d %+d %d %+.1f%% %s %s\n", *k, level,
                             twist, ms, dev * 100, noise ? "noise" : "clean",
                             once          ? "reported"
                             : got.empty() ? "-"
                                           : got.c_str());
              char keyname[64];
              std::snprintf(keyname, sizeof keyname, "%d dBFS %+d dB %d ms",
                            level, twist, ms);
              auto& s = summary[keyname];
              s.first += once;
              s.second += 1;
              // A deviation of 1.5 % with 8 dB of twist takes the weaker
              // tone below a tenth of the stronger in some blocks.
              bool clear = ms >= 40 && level >= -20 &&
                           (dev == 0 || std::abs(twist) <= 4);
              if (clear)
                EXPECT_TRUE(once) << *k << " " << level << " dBFS twist "
                                  << twist << " " << ms << " ms dev " << dev
                                  << " noise " << noise << ": " << got;
              if (level == -30 && twist == 0)
                EXPECT_EQ(got, "") << *k << " " << ms << " ms dev " << dev;
            }
  if (out) std::fclose(out);
  for (const auto& [name, s] : summary)
    std::printf("%-28s %3d of %3d\n", name.c_str(), s.first, s.second);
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

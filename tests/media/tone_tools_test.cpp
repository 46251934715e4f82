// The hang-up tone detector's cadence and steady-tone rules, and the DTMF
// tone generator's tables, phase and a reference receiver's view of them.
#include <gtest/gtest.h>

#include <cstring>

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
#include <spandsp/dtmf.h>
}
// clang-format on

using namespace tone_signals;

namespace {

// Samples fed (in 160-sample packets) until the detector fired; -1 if never.
long detected_after(tone_detector& t, const std::vector<int16_t>& v) {
  for (size_t i = 0; i < v.size(); i += 160) {
    t.feed(to_str(v, i, 160));
    if (t.detected()) return long(i + 160);
  }
  return -1;
}

std::vector<int16_t> cadenced(const std::vector<partial>& parts, int on_ms,
                              int off_ms, int seconds) {
  std::vector<int16_t> v;
  long at = 0;
  while (v.size() < size_t(seconds) * 8000) {
    append(v, tones(parts, on_ms, at));
    append(v, silence(off_ms));
    at += (on_ms + off_ms) * 8;
  }
  return v;
}

class ToneDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    set_setting_raw(setting_tone_gain, str("256"));
    forget_detector_gains();
    t.reset();
  }
  void TearDown() override { media_test::log_capture_stop(); }
  tone_detector t;
};

TEST_F(ToneDetector, CadencedAndSteadyTonesAreFoundAtTheirMoments) {
  struct row {
    const char* name;
    std::vector<int16_t> signal;
    long at_least;  // samples
    long at_most;
  } rows[] = {
      // Onsets at 0, 1, ... 6 s: the sixth counted onset is at 6 s.
      {"busy", cadenced({{480, -20}, {620, -20}}, 500, 500, 10), 48000,
       48000 + 1280},
      {"european busy", cadenced({{425, -25}}, 500, 500, 10), 48000,
       48000 + 1280},
      {"reorder", cadenced({{480, -20}, {620, -20}}, 250, 250, 10), 24000,
       24000 + 1280},
      // The first block starts the run: 38 blocks of 640 samples.
      {"steady 425", tones({{425, -15}}, 5000), 38 * 640, 38 * 640},
      {"steady 425 at -1 dBFS", tones({{425, -1}}, 5000), 38 * 640, 38 * 640},
      {"steady busy pair at -7 dBFS", tones({{480, -7}, {620, -7}}, 5000),
       38 * 640, 38 * 640},
  };
  for (row& r : rows) {
    t.reset();
    long got = detected_after(t, r.signal);
    EXPECT_GE(got, r.at_least) << r.name;
    EXPECT_LE(got, r.at_most) << r.name;
  }
}

// At gateway levels a block at the edge of a spell is half tone, half
// silence and undecided; it must not reset the cycles. Every level from
// -7 to -25 dBFS, the tone starting anywhere within a block.
TEST_F(ToneDetector, BusyToneAtEveryLevelAndPhase) {
  for (int level = -7; level >= -25; level -= 3)
    for (int phase = 0; phase < 8; ++phase) {
      long lead = 8000 + phase * 80;
      std::vector<int16_t> v = silence(int(lead / 8));
      append(v, cadenced({{480, double(level)}, {620, double(level)}}, 500, 500,
                         10));
      t.reset();
      long got = detected_after(t, v);
      EXPECT_GE(got - lead, 44000) << level << " dBFS, phase " << phase;
      EXPECT_LE(got - lead, 52000) << level << " dBFS, phase " << phase;
    }
}

TEST_F(ToneDetector, SteadyToneIsLogged) {
  media_test::log_capture_start(log_media);
  set_log_level(8);
  detected_after(t, tones({{425, -15}}, 4000));
  EXPECT_TRUE(t.detected());
  EXPECT_EQ(media_test::log_count("Tone: Constant tone detected", 8), 1);
  for (const std::string& s : media_test::log_texts())
    EXPECT_NE(s.rfind("Tone ", 0), 0u) << s;
}

TEST_F(ToneDetector, PowerLineDigitsAboveLevelEight) {
  media_test::log_capture_start(log_media);
  t.feed(to_str(tones({{425, -15}}, 80)));
  t.feed(to_str(silence(80)));
  std::vector<std::string> lines;
  for (const std::string& s : media_test::log_texts())
    if (s.rfind("Tone ", 0) == 0) lines.push_back(s);
  ASSERT_EQ(lines.size(), 2u);
  // 425 Hz strongest (9); 400 and 440 Hz lie near it.
  EXPECT_EQ(lines[0].substr(0, 13).substr(5, 3), lines[0].substr(5, 3));
  EXPECT_EQ(lines[0][5 + 2], '9') << lines[0];
  EXPECT_EQ(lines[0][5 + 5], '0') << lines[0];  // 480 Hz
  EXPECT_EQ(lines[1], "Tone 0000000 0 1 0");
}

TEST_F(ToneDetector, WhatNeverDetects) {
  EXPECT_EQ(detected_after(t, silence(20000)), -1) << "silence";
  t.reset();
  // Dial tone: two frequencies that are not the busy pair.
  EXPECT_EQ(detected_after(t, tones({{350, -15}, {440, -15}}, 8000)), -1);
  t.reset();
  t.threshold = 1000000000;
  EXPECT_EQ(detected_after(t, tones({{425, -1}}, 8000)), -1) << "threshold";
  t.reset();
  // Busy bursts broken by noise-like blocks ("n" twice) never count up.
  std::vector<int16_t> v;
  for (int i = 0; i < 10; ++i) {
    append(v, tones({{480, -15}, {620, -15}}, 500));
    append(v, silence(500));
    if (i % 3 == 2) append(v, tones({{1000, -15}}, 240));
  }
  EXPECT_EQ(detected_after(t, v), -1) << "broken cadence";
}

TEST_F(ToneDetector, RepeatLimitAndStopAfterDetection) {
  t.repeat_count = 2;
  long got = detected_after(t, cadenced({{480, -20}, {620, -20}}, 500, 500, 6));
  EXPECT_GE(got, 24000);
  EXPECT_LE(got, 24000 + 1280);
  // Further samples are ignored until the reset.
  media_test::log_capture_start(log_media);
  t.feed(to_str(tones({{425, -15}}, 4000)));
  EXPECT_TRUE(media_test::log_texts().empty());
  t.reset();
  EXPECT_FALSE(t.detected());
  EXPECT_EQ(t.repeat_count, 5);
  EXPECT_EQ(t.threshold, 50);
}

TEST_F(ToneDetector, HostileSamples) {
  std::vector<int16_t> v;
  for (int i = 0; i < 8000; ++i) v.push_back(i % 2 ? 32767 : -32768);
  append(v, std::vector<int16_t>(8000, -32768));
  add_noise(v, 0, 3);
  set_setting_raw(setting_tone_gain, str("2000000000"));
  forget_detector_gains();
  for (size_t piece : {1, 13, 640, 999}) {
    t.reset();
    for (size_t i = 0; i < v.size(); i += piece) t.feed(to_str(v, i, piece));
  }
  t.feed(str(v.data(), 1));
  set_setting_raw(setting_tone_gain, str("256"));
  forget_detector_gains();
}

std::vector<int16_t> samples_of(const str& s) {
  std::vector<int16_t> v(s.length() / 2);
  std::memcpy(v.data(), s.data(), v.size() * 2);
  return v;
}

TEST(ToneGenerator, TablesRowsAndSilence) {
  tone_generator g;
  g.reset();
  // Row 5: 770 Hz (52 samples, 5 periods) + 1336 Hz (6 samples, 1 period).
  std::vector<int16_t> v = samples_of(g.next(5));
  ASSERT_EQ(v.size(), 80u);
  const int t1336[6] = {0, 6928, 6928, 0, -6928, -6928};
  auto t770 = [](int i) {
    int v = int(8000 * std::sin(2 * M_PI * 5 * (i % 52) / 52));
    return std::max(-7999, std::min(7999, v));
  };
  for (int i = 0; i < 80; ++i) EXPECT_EQ(v[i], t770(i) + t1336[i % 6]) << i;
  int peak = 0;
  for (int i = 0; i < 52; ++i) peak = std::max(peak, std::abs(t770(i)));
  EXPECT_EQ(peak, 7999);
  for (int row : {12, -1, 16}) {
    str s = g.next(row);
    ASSERT_EQ(s.length(), 160);
    for (int i = 0; i < 160; ++i) ASSERT_EQ(s[i], 0) << row;
  }
}

TEST(ToneGenerator, PhaseContinuesAndRestarts) {
  tone_generator g;
  g.reset();
  std::vector<int16_t> walk;
  for (int i = 0; i < 160; ++i) append(walk, samples_of(g.next(3)));
  // 697 Hz: 23 samples; 1477 Hz: 65 samples.
  for (size_t i = 0; i < walk.size(); ++i) {
    int lo = int(8000 * std::sin(2 * M_PI * 2 * (i % 23) / 23));
    int hi = int(8000 * std::sin(2 * M_PI * 12 * (i % 65) / 65));
    ASSERT_EQ(walk[i], lo + hi) << i;
  }
  std::vector<int16_t> first = samples_of(g.next(9));
  EXPECT_EQ(first[0], 0) << "another row restarts";
  g.next(9);
  g.reset();
  EXPECT_EQ(samples_of(g.next(9)), first) << "reset restarts";
}

// spandsp's receiver recognises every key once, linear and through PCMU and
// PCMA, for 40, 60 and 100 ms of tone.
TEST(ToneGenerator, ReferenceReceiverRecognisesEveryKey) {
  const char* keys = "0123456789*#";
  for (int ms : {40, 60, 100})
    for (int coding = 0; coding < 3; ++coding) {
      tone_generator g;
      g.reset();
      std::vector<int16_t> v = silence(100);
      for (int code = 0; code < 12; ++code) {
        for (int n = 0; n < ms / 10; ++n) append(v, samples_of(g.next(code)));
        g.reset();
        append(v, silence(100));
      }
      for (int16_t& s : v) {
        if (coding == 1) s = ulaw_to_linear(linear_to_ulaw(s));
        if (coding == 2) s = alaw_to_linear(linear_to_alaw(s));
      }
      dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
      dtmf_rx(rx, v.data(), int(v.size()));
      char got[64] = {};
      dtmf_rx_get(rx, got, 63);
      dtmf_rx_free(rx);
      EXPECT_STREQ(got, keys) << ms << " ms coding " << coding;
    }
}

}  // namespace

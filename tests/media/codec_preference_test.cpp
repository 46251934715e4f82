#include "media/codec_preference.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/settings.h"
#include "media/codec_mapping.h"
#include "media/codec_registry.h"

namespace {

// Ids of the built-in codecs.
constexpr int dtmf = 1, pcmu = 2, pcma = 3, gsm = 4, g726 = 5, g722 = 7,
              g729 = 8;

TEST(CodecPreference, RebuildsTheDefaultListFromTheSetting) {
  struct {
    const char* setting;
    std::vector<int> list;
  } cases[] = {
      {"0 8 9 18 2 3", {pcmu, pcma, g722, g729, g726, gsm, dtmf}},
      {"ulaw ALAW gsm", {pcmu, pcma, gsm, dtmf}},
      {"0 0", {pcmu, pcmu, dtmf}},
      {"", {dtmf}},
      {"  ", {dtmf}},
      {"101 foo", {dtmf}},
  };
  for (const auto& c : cases) {
    local_codec_maping.list = {99};
    set_setting_raw(114, str(c.setting));
    codec_preference_load();
    EXPECT_EQ(local_codec_maping.list, c.list) << c.setting;
  }
}

TEST(CodecPreference, WordsOfThePreferenceText) {
  struct {
    const char* word;
    int id;
  } cases[] = {
      {"0", pcmu},    {"101", dtmf},     {"97", -1},     {"G729A", g729},
      {"pcma", pcma}, {"g726-32", g726}, {"G726", g726}, {"ulaw", pcmu},
      {"foo", -1},    {"l16", 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codec_from_text(str(c.word)), c.id) << c.word;
}

TEST(CodecMapping, TwoWayLookupsAndClear) {
  codec_mapping m;
  m.add(0, pcmu);
  m.add(96, pcmu);  // the codec maps to the payload added last
  EXPECT_EQ(m.codec_for_payload(0), pcmu);
  EXPECT_EQ(m.codec_for_payload(96), pcmu);
  EXPECT_EQ(m.payload_for_codec(pcmu), 96);
  EXPECT_EQ(m.codec_for_payload(8), -1);
  EXPECT_EQ(m.payload_for_codec(pcma), -1);
  m.list = {pcmu};
  m.clear();
  EXPECT_EQ(m.codec_for_payload(0), -1);
  EXPECT_TRUE(m.list.empty());
}

}  // namespace

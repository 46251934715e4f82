#include "media/codecs/codec_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "config/settings.h"
#include "media/codecs/codec_mapping.h"
#include "media/codecs/codec_preference.h"
#include "media_log.h"

namespace {

// The default list through the setting store, which reloads it under the
// core's lock through the change hook that the start-up sets. The store hands
// the loader its normal form of the text (the static payload numbers and the
// aliases ulaw, alaw, gsm, g729, g726, g722 only), so "G729A", "pcma" and "101"
// never reach the loader.
TEST(CodecPreference, ListFollowsTheSetting) {
  codec_registry_init();
  set_setting_change_hook(114, codec_preference_changed);
  struct {
    const char* setting;
    std::vector<int> list;
  } cases[] = {
      {"0 8 9 18 2 3",
       {codec_ulaw, codec_alaw, codec_g722, codec_g729, codec_g726, codec_gsm,
        codec_dtmf}},
      {"G729A ULAW 97 foo pcma", {codec_ulaw, codec_dtmf}},
      {"g729 ULAW 97 foo alaw",
       {codec_g729, codec_ulaw, codec_alaw, codec_dtmf}},
      {"", {codec_dtmf}},
      {"   ", {codec_dtmf}},
      {"0 101", {codec_ulaw, codec_dtmf}},
      {"0 0", {codec_ulaw, codec_ulaw, codec_dtmf}},
  };
  for (const auto& c : cases) {
    set_setting(114, str("x"), false);  // every case below is a change
    set_setting(114, str(c.setting), false);
    EXPECT_EQ(local_codec_maping.list, c.list) << c.setting;
  }
  set_setting(114, str("0 8 9 18 2 3"), false);
  set_setting_change_hook(114, nullptr);
}

// The loader itself splits at spaces and appends telephone-event even when
// the text named it.
TEST(CodecPreference, LoaderKeepsDuplicatesAndAppendsTelephoneEvent) {
  set_setting_raw(114, str(" \t0  0\r\n"));
  codec_preference_load();
  EXPECT_EQ(local_codec_maping.list,
            (std::vector<int>{codec_ulaw, codec_ulaw, codec_dtmf}));
  set_setting_raw(114, str("0 8 9 18 2 3"));
  codec_preference_load();
}

TEST(CodecRegistry, NamesAndWords) {
  codec_registry_init();
  EXPECT_EQ(codec_register(str("PCMA/8000")), codec_alaw);
  EXPECT_EQ(codec_register(str("pcma/8000/1")), codec_alaw);
  EXPECT_EQ(codec_register(str("pcma/8000")), codec_alaw);
  EXPECT_EQ(codec_register(str("G729a/8000")), codec_g729);
  EXPECT_EQ(codec_register(str("L16/8000/1")), codec_linear);

  int before = codec_registry_size();
  int speex = codec_register(str("speex/8000/1"));
  EXPECT_GT(speex, codec_g729);
  EXPECT_EQ(codec_name(speex), "speex/8000");
  EXPECT_EQ(codec_register(str("Speex/8000")), speex);
  EXPECT_EQ(codec_registry_size(), before + 1);
  EXPECT_EQ(codec_from_text(str("speex")), speex);

  EXPECT_EQ(codec_name(codec_ulaw), "pcmu/8000");
  EXPECT_EQ(codec_name(codec_dtmf), "telephone-event/8000");
  EXPECT_EQ(codec_name(100000), "");
  EXPECT_EQ(codec_to_payload(codec_linear), -1);
  EXPECT_EQ(codec_to_payload(codec_dtmf), 101);
  EXPECT_EQ(codec_from_payload(18), codec_g729);

  struct {
    const char* word;
    int id;
  } words[] = {
      {"0", codec_ulaw},
      {"101", codec_dtmf},
      {"97", -1},
      {" 8 ", codec_alaw},
      {"G729A", codec_g729},
      {"pcma", codec_alaw},
      {"g726-32", codec_g726},
      {"G726", codec_g726},
      {"ulaw", codec_ulaw},
      {"ALAW", codec_alaw},
      {"g722", codec_g722},
      {"foo", -1},
      {"l16", codec_linear},
      {"telephone-event", codec_dtmf},
      {"ulaw2", -1},
      {"", -1},
  };
  for (const auto& w : words)
    EXPECT_EQ(codec_from_text(str(w.word)), w.id) << w.word;
}

// A learned "pcmu/16000" sorts before "pcmu/8000" but must not take the word
// "pcmu" away from the built-in codec.
TEST(CodecRegistry, BuiltInNamesWinOverLearnedOnes) {
  int wide = codec_register(str("PCMU/16000"));
  EXPECT_NE(wide, codec_ulaw);
  EXPECT_EQ(codec_from_text(str("pcmu")), codec_ulaw);
  EXPECT_EQ(codec_from_text(str("PCMU")), codec_ulaw);
}

// Runs in a child process: filling the registry would leave no room for the
// other tests of this program.
void fill_registry_and_check() {
  media_test::log_capture_start(2);
  int limit_id = codec_registry_learned_limit + 8;
  for (int i = 0; codec_registry_size() < limit_id; ++i)
    if (codec_register(str::format("x-bound-%d/8000", i)) <= 0) _exit(2);
  bool ok = codec_register(str("x-late/8000")) == -1 &&
            codec_register(str("x-later/8000")) == -1 &&
            codec_registry_size() == limit_id &&
            media_test::log_count("Codec registry full, ignoring x-late/8000",
                                  3) == 1 &&
            media_test::log_count("Codec registry full, ignoring x-later/8000",
                                  3) == 0 &&
            codec_register(str("x-bound-0/8000")) > codec_g729 &&
            codec_register(str("pcmu/8000")) == codec_ulaw;
  _exit(ok ? 0 : 1);
}

TEST(CodecRegistry, LearnedNamesAreBounded) {
  EXPECT_EXIT(fill_registry_and_check(), ::testing::ExitedWithCode(0), "");
}

TEST(CodecMapping, TwoWayLookupsAndClear) {
  codec_mapping m;
  m.add(0, codec_ulaw);
  m.add(96, codec_ulaw);  // the codec maps to the payload added last
  EXPECT_EQ(m.codec_for_payload(0), codec_ulaw);
  EXPECT_EQ(m.codec_for_payload(96), codec_ulaw);
  EXPECT_EQ(m.payload_for_codec(codec_ulaw), 96);
  EXPECT_EQ(m.codec_for_payload(8), -1);
  EXPECT_EQ(m.payload_for_codec(codec_alaw), -1);
  m.list = {codec_ulaw};
  m.clear();
  EXPECT_EQ(m.codec_for_payload(0), -1);
  EXPECT_TRUE(m.list.empty());
}

}  // namespace

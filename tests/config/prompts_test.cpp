#include "config/prompts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../support/work_dir.h"
#include "config/settings.h"
#include "foundation/files.h"

namespace {

// Runs in a fresh working directory (the listing is of ".").
class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.ok());
    audio_prompt_index.clear();
    settings_assign_defaults();
  }
  void put(const char* path, const char* content = "RIFF") {
    ASSERT_TRUE(write_file(str(content), str(path)));
  }

  work_dir work;
};

TEST_F(PromptsTest, LanguagesAndPromptsOnDisk) {
  put("audio_en/bi_1.wav");
  put("audio_en/ringback.wav");
  put("audio_en/aa_golf.wav");
  put("audio_en/aa_bar.wav", "");  // empty: not indexed
  put("audio_en/zz_other.wav");    // not one of the optional prompts
  put("audio_de/ringback.wav");
  put("audio_de/aa_golf.wav");    // de has no bi_1.wav: not indexed
  put("audio_fr");                // a file, no language
  put("audio_moh/ringback.wav");  // music on hold, no language
  put("audio_moh/bi_1.wav");
  put("audio_moh/aa_golf.wav");
  ASSERT_EQ(mkdir("audio_", 0700), 0);  // no language code
  put("audio_/ringback.wav");
  put("audio_/bi_1.wav");
  put("other/bi_1.wav");

  // Tones in the order of the listing.
  std::string expected_tones;
  str listing = list_directory(str("."), false);
  while (!listing.empty()) {
    str name = listing.pop_line();
    if (name == "audio_en" || name == "audio_de") {
      if (!expected_tones.empty()) expected_tones += " ";
      expected_tones += std::string(name.c_str()).substr(6);
    }
  }

  detect_prompt_languages();
  EXPECT_EQ(get_setting(157), expected_tones.c_str());
  EXPECT_EQ(get_setting(158), "en");
  EXPECT_EQ(audio_prompt_index.size(), 1u);
  EXPECT_EQ(audio_prompt_index.count(str("audio_en/aa_golf.wav")), 1u);

  struct {
    const char* name;
    const char* language;
    bool known;
  } cases[] = {
      {"aa_golf", "en", true},
      {"audio_en/aa_golf.wav", "en", true},
      {"audio_xx/aa_golf.wav", "en", true},  // only the part after "/" counts
      {"aa_golf.wav", "en", false},          // used whole without a "/"
      {"aa_golf", "de", false},
      {"aa_bar", "en", false},
      {"zz_other", "en", false},
      {"bi_1", "en", false},
      {"aa_golf", "moh", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(audio_file_known(str(c.name), str(c.language)), c.known)
        << c.name << " " << c.language;
}

TEST_F(PromptsTest, NoLanguageLeavesTheListsAlone) {
  set_setting_raw(157, str("en fr"));
  set_setting_raw(158, str("en it"));
  put("audio_moh/ringback.wav");
  put("audio_fr");
  detect_prompt_languages();
  EXPECT_EQ(get_setting(157), "en fr");
  EXPECT_EQ(get_setting(158), "en it");
  EXPECT_TRUE(audio_prompt_index.empty());
}

TEST_F(PromptsTest, IndexingAddsOnly) {
  put("audio_it/aa_bar.wav");
  index_language_prompts(str("it"));
  EXPECT_TRUE(audio_file_known(str("aa_bar"), str("it")));
  ASSERT_EQ(unlink("audio_it/aa_bar.wav"), 0);
  index_prompt_file(str("aa_bar"), str("it"));
  EXPECT_TRUE(audio_file_known(str("aa_bar"), str("it")));
  index_prompt_file(str("aa_sales"), str("it"));
  EXPECT_FALSE(audio_file_known(str("aa_sales"), str("it")));
}

TEST(AudioSourceText, TypeAndParameter) {
  struct {
    const char* type;
    const char* parameter;
    const char* text;
  } cases[] = {
      {"file", " moh.wav ", "file:moh.wav"},
      {"file", "moh.wav", "file:moh.wav"},
      {"wavein", "x", "wavein"},
      {"file", "", "file"},
      {"rtp", "\t239.0.0.1:5004\r\n", "rtp:239.0.0.1:5004"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(audio_source_text(str(c.type), str(c.parameter)), c.text)
        << c.type;
}

}  // namespace

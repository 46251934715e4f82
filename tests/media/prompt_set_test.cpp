// The generated prompt set: every file the generator makes is 8000-Hz mono
// 16-bit PCM, not empty and not silent, and the server's own reader plays it
// to its end without a log line; a folder filled from it is found as the
// English tones and audio language with every optional prompt indexed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/shell.h"
#include "../support/work_dir.h"
#include "config/prompts.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"
#include "media_log.h"

namespace {

namespace fs = std::filesystem;

// The generator's cache under the build folder (made once, shared with the
// end-to-end tests).
std::string prompt_cache() {
  std::string cache = std::string(DERAVUD_BINARY_DIR) + "/prompts";
  std::string cmd = "bash '" + std::string(DERAVUD_SOURCE_DIR) +
                    "/scripts/make-prompts.sh' '" + cache + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return cache;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(PromptSet, EveryFilePlaysAndIsHeard) {
  std::string cache = prompt_cache();
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(std::system(("cp -r '" + cache + "'/. .").c_str()), 0);
  media_test::log_capture_start();
  audio_reset_for_test();
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (e.path().extension() != ".wav") continue;
    ++files;
    std::string name = e.path().lexically_relative(".").string();
    std::string f = bytes_of(e.path());
    wav_layout l = wav_walk(reinterpret_cast<const unsigned char*>(f.data()),
                            int64_t(f.size()));
    EXPECT_TRUE(l.riff && l.has_fmt && l.has_data) << name;
    EXPECT_EQ(l.tag, wav_tag_pcm) << name;
    EXPECT_EQ(l.channels, 1) << name;
    EXPECT_EQ(l.rate, 8000) << name;
    EXPECT_EQ(l.bits, 16) << name;
    EXPECT_GT(l.data_size, 1600) << name;
    wav_reader r;
    r.open(str(name.c_str()), false);
    audio_run_requests();
    double sum = 0;
    int64_t samples = 0;
    for (;;) {
      str piece = r.read(160);
      if (piece.empty()) break;
      const int16_t* s = reinterpret_cast<const int16_t*>(piece.data());
      for (int i = 0; i < 80; ++i) sum += double(s[i]) * s[i];
      samples += 80;
    }
    EXPECT_EQ(samples, l.data_size / 160 * 80) << name;
    double rms_db = 10 * std::log10(sum / std::max<int64_t>(samples, 1) /
                                    (32768.0 * 32768.0));
    EXPECT_GT(rms_db, -50) << name;
    r.close();
    audio_run_requests();
  }
  EXPECT_GT(files, 250);
  EXPECT_EQ(media_test::log_texts().size(), 0u);
  media_test::log_capture_stop();

  // The folder is the English language for tones and audio.
  settings_assign_defaults();
  audio_prompt_index.clear();
  detect_prompt_languages();
  str tones = get_setting(setting_languages_tones);
  str audio = get_setting(setting_languages_audio);
  EXPECT_NE(std::string(tones.data(), tones.length()).find("en"),
            std::string::npos);
  EXPECT_NE(std::string(audio.data(), audio.length()).find("en"),
            std::string::npos);
  EXPECT_EQ(audio_prompt_index.size(), 47u);
  settings_assign_defaults();
}

TEST(PromptSet, SameFilesOnEveryRun) {
  std::string cache = prompt_cache();
  std::string again = std::string(DERAVUD_BINARY_DIR) + "/prompts-again";
  std::system(("rm -rf '" + again + "'").c_str());
  std::string cmd = "bash '" + std::string(DERAVUD_SOURCE_DIR) +
                    "/scripts/make-prompts.sh' '" + again + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(shell_output("cd '" + cache +
                         "' && find . -name '*.wav' | sort | xargs sha256sum"),
            shell_output("cd '" + again +
                         "' && find . -name '*.wav' | sort | xargs sha256sum"));
  std::system(("rm -rf '" + again + "'").c_str());
}

}  // namespace

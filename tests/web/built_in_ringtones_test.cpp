// The built-in ring tone file: one intercom tone that makes phones answer
// by themselves, no tone for ordinary calls.
#include <gtest/gtest.h>

#include <string>

#include "provisioning/ringtones.h"
#include "web/embedded_files.h"

namespace {

TEST(built_in_ringtones, intercom_tone_only) {
  ringtone_entries.clear();
  call_info_auto_answer = ringtone_internal = ringtone_external = str();
  embedded_files_register_all();
  load_ringtones(web_file(str("ringtones.xml")));
  EXPECT_EQ(ringtone_count(), 1);
  EXPECT_EQ(
      std::string(call_info_auto_answer.data(), call_info_auto_answer.length()),
      "intercom");
  EXPECT_TRUE(ringtone_internal.empty());
  EXPECT_TRUE(ringtone_external.empty());
  const auto& tone = ringtone_entries[str("intercom")];
  ASSERT_EQ(tone.size(), 1u);
  EXPECT_TRUE(tone[0].ua.empty());
  EXPECT_EQ(std::string(tone[0].type.data(), tone[0].type.length()),
            "call-info");
  EXPECT_EQ(std::string(tone[0].value.data(), tone[0].value.length()),
            "<{from-uri}>;answer-after=0");
  ringtone_entries.clear();
  call_info_auto_answer = str();
}

}  // namespace

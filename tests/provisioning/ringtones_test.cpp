// Reading the ring tone file: header kinds, the three tone names, reloads
// that add and keep, and the texts that change nothing.
#include "provisioning/ringtones.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"

namespace {

struct ringtones : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    ringtone_entries.clear();
    call_info_auto_answer = str();
    ringtone_internal = str();
    ringtone_external = str();
  }
  static std::string s(const str& t) {
    return std::string(t.data(), t.length());
  }
};

const char* const sample =
    "<?xml version=\"1.0\"?>\n"
    "<ringtones>\n"
    " <tone name=\"plain\" type=\"internal\">\n"
    "  <vendor ua=\"[Ss]nom\">&lt;http://x/ring.wav&gt;</vendor>\n"
    "  <vendor ua=\"\" type=\"call-info\">&lt;{from-uri}&gt;;info=x</vendor>\n"
    " </tone>\n"
    " <tone name=\"outside\" type=\"external\"><vendor>ext</vendor></tone>\n"
    " <tone name=\"page\" type=\"intercom\"><vendor>auto</vendor></tone>\n"
    " <tone name=\"other\" type=\"party\"><vendor>p</vendor></tone>\n"
    " <tone type=\"internal\"><vendor>nameless</vendor></tone>\n"
    " <Tone name=\"upper\"><vendor>u</vendor></Tone>\n"
    " <tone name=\"skip\"><Vendor>v</Vendor></tone>\n"
    "</ringtones>\n";

TEST_F(ringtones, reads_tones_vendors_and_names) {
  load_ringtones(str(sample));
  EXPECT_EQ(ringtone_count(), 5);  // plain outside page other skip
  const auto& plain = ringtone_entries[str("plain")];
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(s(plain[0].ua), "[Ss]nom");
  EXPECT_NE(s(plain[0].type), "call-info");  // no type: Alert-Info
  EXPECT_EQ(s(plain[0].value), "<http://x/ring.wav>");
  EXPECT_EQ(s(plain[1].type), "call-info");
  EXPECT_EQ(s(plain[1].value), "<{from-uri}>;info=x");
  EXPECT_TRUE(ringtone_entries[str("skip")].empty());
  EXPECT_EQ(ringtone_entries.count(str("upper")), 0u);
  EXPECT_EQ(s(call_info_auto_answer), "page");
  EXPECT_EQ(s(ringtone_internal), "plain");  // the nameless tone is dropped
  EXPECT_EQ(s(ringtone_external), "outside");
}

TEST_F(ringtones, reload_adds_replaces_and_keeps) {
  load_ringtones(str(sample));
  load_ringtones(str(
      "<ringtones><tone name=\"plain\" type=\"x\"><vendor>new</vendor></tone>"
      "<tone name=\"second\" type=\"internal\"/></ringtones>"));
  EXPECT_EQ(ringtone_count(), 6);
  ASSERT_EQ(ringtone_entries[str("plain")].size(), 1u);
  EXPECT_EQ(s(ringtone_entries[str("plain")][0].value), "new");
  EXPECT_EQ(s(ringtone_internal), "second");
  EXPECT_EQ(s(ringtone_external), "outside");
  EXPECT_EQ(s(call_info_auto_answer), "page");
}

TEST_F(ringtones, other_roots_change_nothing) {
  load_ringtones(str(sample));
  for (const char* text :
       {"", "<tones><tone name=\"a\" type=\"external\"/></tones>",
        "<Ringtones><tone name=\"a\" type=\"external\"/></Ringtones>",
        "garbage <"}) {
    load_ringtones(str(text));
    EXPECT_EQ(ringtone_count(), 5) << text;
    EXPECT_EQ(s(ringtone_external), "outside") << text;
  }
}

TEST_F(ringtones, values_with_line_breaks_are_dropped) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  load_ringtones(
      str("<ringtones><tone name=\"bad\" type=\"external\">"
          "<vendor>a\r\nX-Injected: 1</vendor><vendor ua=\"x&#10;\">b</vendor>"
          "<vendor ua=\"a\nb\">c</vendor><vendor>fine</vendor>"
          "</tone></ringtones>"));
  // A numeric reference to a line end is one too.
  const auto& bad = ringtone_entries[str("bad")];
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(s(bad[0].value), "fine");
  int dropped = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    dropped += s(e.text) == "Ringtone bad: value with a line break dropped" &&
               e.level == 3;
  log_mutex.unlock();
  EXPECT_GE(dropped, 1);
  log_reset_state();
}

}  // namespace

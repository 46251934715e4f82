/*
 * Loads tab-separated texts into the process-wide dictionary and checks what translate and
 * lookup_dictionary find in it, from exact hits down to the fallbacks and a logged miss. The
 * fixture empties the dictionary and resets the log around each test, so entries of one test can't
 * answer a lookup of the next. Further tests cover choosing a language from a list, the built-in
 * dictionary against the time zone table, and the decoding of form data.
 */
#include "web/dictionary.h"

#include <gtest/gtest.h>

#include "../support/work_dir.h"
#include "config/settings.h"
#include "foundation/form_data.h"
#include "foundation/log.h"
#include "foundation/timezone.h"
#include "web/embedded_files.h"

namespace {

struct dictionary_test : ::testing::Test {
  work_dir dir;
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    dictionary_clear();
    log_reset_state();
    // The log is opened for level 9 and every category so that the message of a failed lookup
    // reaches log_entries, where logged() searches for it.
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  void TearDown() override {
    dictionary_clear();
    log_reset_state();
  }
  // Compares whole texts, not parts of them, and holds log_mutex while walking the entries.
  bool logged(const char* text) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries) found = found || e.text == str(text);
    log_mutex.unlock();
    return found;
  }
};

// The doubled tab in the header makes no language of its own: the list is "en de", and the fourth
// field of a row is the German text. Quotes let a field contain a tab or a line break without
// ending it.
const char* sample =
    "Section\tItem\ten\t\tde\n"
    "\tSave\tSave\tSpeichern\n"
    "\tHome\tHome (shared)\t\n"
    "setup.htm\tTitle\tSetup\tEinrichtung\n"
    "\tOnly\tOnly en\n"
    "menu\tHome\tMenu home\tMenü\n"
    "\t\tignored\tignored\n"
    "\"quoted\"\tTab\t\"a\tb\"\t\"line\nbreak\"\n";

TEST_F(dictionary_test, header_languages_and_sections) {
  EXPECT_EQ(dictionary_parse(str(sample)), str("en de"));
  EXPECT_EQ(translate(str("setup.htm"), str("Title"), str("de")),
            str("Einrichtung"));
  // The record without a section stays in setup.htm.
  EXPECT_EQ(translate(str("setup.htm"), str("Only"), str("en")),
            str("Only en"));
  EXPECT_EQ(translate(str("quoted"), str("Tab"), str("en")), str("a\tb"));
  EXPECT_EQ(translate(str("quoted"), str("Tab"), str("de")),
            str("line\nbreak"));
}

TEST_F(dictionary_test, fallback_chain) {
  dictionary_parse(str(sample));
  // An empty text counts as absent. For other/Home/de the shared row has no German field, so its
  // English text is returned.
  struct {
    const char* section;
    const char* item;
    const char* language;
    const char* expected;
  } cases[] = {
      {"setup.htm", "Save", "fr", "Save"},       // empty section, en
      {"setup.htm", "Save", "de", "Speichern"},  // empty section, own language
      {"x", "menu#Home", "de", "Menü"},          // section # item
      {"menu", "Home", "fr", "Menu home"},       // section, en
      {"other", "Home", "de",
       "Home (shared)"},                 // empty section en before HS/HI
      {"other", "menu#Only", "de", ""},  // nothing
      {"SETUP.HTM", "title", "DE", "Einrichtung"},  // names without case
      {"setup.htm", "Title", "", "Setup"},          // empty language is en
  };
  for (auto& c : cases)
    EXPECT_EQ(translate(str(c.section), str(c.item), str(c.language)),
              str(c.expected))
        << c.section << " " << c.item << " " << c.language;
  // The miss is logged with the item as it was asked for, not split at the #. "Only" belongs to
  // setup.htm, so neither menu nor the empty section has it.
  EXPECT_TRUE(logged("Dictionary: Item other menu#Only de not found"));
}

// Past 1,024 items and 1,024 languages no two entries share a key: with
// ten-bit fields item 1,024 would land on item 0 of the next section.
TEST_F(dictionary_test, many_items_and_languages_stay_apart) {
  const int items = 2100, languages = 1100;
  std::string text = "Section\tItem";
  for (int l = 0; l < languages; ++l) text += "\tl" + std::to_string(l);
  text += "\n";
  for (int i = 0; i < items; ++i) {
    // Only items 0, 1000 and 2000 name a section; the rows between leave the field empty and stay
    // in the last one named. Item 1024 is thus stored in s1.
    text += (i % 1000 == 0 ? "s" + std::to_string(i / 1000) : "") + "\ti" +
            std::to_string(i);
    // every item in the first and the last language, a few in the middle
    for (int l = 0; l < languages; ++l)
      text += "\t" + (l == 0 || l == languages - 1 || l == i % languages
                          ? std::to_string(i) + "/" + std::to_string(l)
                          : std::string());
    text += "\n";
  }
  dictionary_parse(str(text.c_str()));
  // Mismatches are summed, so a fault gives one failure instead of up to 6,300.
  int wrong = 0;
  for (int i = 0; i < items; ++i) {
    str section(("s" + std::to_string(i / 1000)).c_str());
    str item(("i" + std::to_string(i)).c_str());
    // Item 1500 is looked up in l0, l1099 and l400; the last must give "1500/400".
    for (int l : {0, languages - 1, i % languages}) {
      std::string want = std::to_string(i) + "/" + std::to_string(l);
      str got = lookup_dictionary(section, item,
                                  str(("l" + std::to_string(l)).c_str()));
      wrong += std::string(got.c_str()) != want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(dictionary_test, select_language) {
  // The starting value "x" shows that the result is overwritten, even when the list is empty.
  str out("x");
  select_language(str("en de"), str("de"), out);
  EXPECT_EQ(out, str("de"));
  select_language(str("en de"), str("fr"), out);
  EXPECT_EQ(out, str("en"));
  // "d" is only the beginning of "de". Languages are compared whole, so this falls back to en.
  select_language(str("en de"), str("d"), out);
  EXPECT_EQ(out, str("en"));
  select_language(str(), str("fr"), out);
  EXPECT_TRUE(out.empty());
}

TEST_F(dictionary_test, built_in_file_names_every_zone) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  embedded_files_register_all();
  load_dictionary();
  EXPECT_EQ(get_setting(156), str("en de"));
  timezones_load(web_file(str("timezones.xml")));
  // Each zone name serves as an item of the zone_dictionary section. Because of the fallback, an
  // English text is enough to pass.
  for (const auto& [name, z] : zone_map)
    EXPECT_FALSE(translate(zone_dictionary, name, str("de")).empty())
        << name.c_str();
  EXPECT_EQ(translate(zone_dictionary, str("Europe/Berlin"), str()),
            str("(GMT+01:00) Berlin"));
}

TEST(form_data, decoding) {
  // Separators are replaced only where they stand unescaped: = becomes a colon and & a line break,
  // while %26%3d yields a literal "&=". An escape with wrong digits turns into a space, one cut
  // short at the end is kept as it is, and %e4 gives the single byte without conversion.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a+b=c", "a b:c"}, {"a=1&b=x%2By", "a:1\nb:x+y"},
      {"%26%3d", "&="},   {"%41%zz", "A "},
      {"x%4", "x%4"},     {"%", "%"},
      {"%e4", "\xe4"},
  };
  for (auto& c : cases)
    EXPECT_EQ(decode_form_data(str(c.in)), str(c.out)) << c.in;
}

}  // namespace

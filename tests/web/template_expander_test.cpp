#include "web/template_expander.h"

#include <chrono>

#include "template_fixture.h"

namespace {

using expander = template_fixture;

TEST_F(expander, tags_commands_translations_and_attributes) {
  login(level_system_admin);
  var("name") = str("Ann");
  var("mode") = str("on");
  var("a") = str("A");
  dictionary_parse(str("S\tI\ten\tde\n\tSave\tStore\tSpeichern\n"));
  struct {
    const char* text;
    const char* out;
  } cases[] = {
      {"plain text only", "plain text only"},
      {"a{b}c", "a{b}c"},
      {"x {ssi var name} y", "x Ann y"},
      {"x {ssi:var name} y", "x Ann y"},
      {"x {ssi   var name   } y", "x Ann y"},
      {"{SSI var a} {Lng Yes}", "{SSI var a} {Lng Yes}"},
      {"p {ssi var a", "p {ssi var a"},
      {"[{lng Save}]", "[Store]"},
      {"<input checked=\"{ssi check mode on}\">", "<input checked>"},
      {"<input checked=\"{ssi check mode off}\">", "<input>"},
      {"{ssi check mode off}\">", ">"},  // no blank: everything cut
      {"x{ssi check mode off}y", "y"},
      {"{loop end}", "{loop end}"},
      {"a{loop start adrbook 5}b", "a{loop start adrbook 5}b"},
      {"{ssi}{lng}", ""},
      {"{{ssi var a}}", "{A}"},
      {"{ssi start_enabled windows}hidden {lng Save}{ssi end_enabled windows}"
       "shown",
       "shown"},
      {"{ssi end_enabled windows}rest is suppressed {ssi var a}", ""},
  };
  for (auto& c : cases) EXPECT_EQ(expand(c.text), c.out) << c.text;
}

TEST_F(expander, suppressed_translation_logs_no_missing_word) {
  login(level_user);
  expand("{ssi start_enabled windows}{lng Nowhere}{ssi end_enabled windows}");
  EXPECT_EQ(count_containing("Nowhere"), 0);
  expand("{lng Nowhere}");
  EXPECT_EQ(count_containing("Dictionary: Item page.htm Nowhere en not found"),
            1);
}

TEST_F(expander, unclosed_tag_copied_once_and_logged) {
  login(level_user);
  EXPECT_EQ(expand("ab {ssi var a", "broken.htm"), "ab {ssi var a");
  EXPECT_EQ(count_containing("Template broken.htm: tag at byte 3 not closed"),
            1);
  EXPECT_EQ(expand("x{loop start adrbook}body"), "x{loop start adrbook}body");
}

TEST_F(expander, refusal_stops_this_and_enclosing_templates) {
  login(level_user);
  work_dir_file("html/inner.htm", "inner {ssi permission domain}after");
  EXPECT_EQ(expand("outer {ssi file inner.htm} tail"), "outer inner ");
  EXPECT_EQ(request.status, 403);
  login(level_domain_admin);
  EXPECT_EQ(expand("outer {ssi file inner.htm} tail"),
            "outer inner after tail");
}

TEST_F(expander, included_files_translate_by_their_own_name) {
  login(level_user);
  dictionary_parse(
      str("S\tI\ten\ninner.htm\tWord\tInner\npage.htm\tWord\tOuter\n"));
  work_dir_file("html/inner.htm", "{lng Word}");
  EXPECT_EQ(expand("{lng Word}|{ssi file inner.htm}|{lng Word}"),
            "Outer|Inner|Outer");
}

TEST_F(expander, command_output_is_never_expanded) {
  login(level_user);
  var("v") = str("{ssi rvar pw_pass}{lng Save}");
  EXPECT_EQ(expand("[{ssi var v}]"), "[{ssi rvar pw_pass}{lng Save}]");
}

TEST_F(expander, self_including_files_end_with_a_log_line) {
  login(level_user);
  work_dir_file("html/self.htm", "s{ssi file self.htm}");
  work_dir_file("html/ping.htm", "p{ssi file pong.htm}");
  work_dir_file("html/pong.htm", "q{ssi file ping.htm}");
  EXPECT_EQ(expand("{ssi file self.htm}"), std::string(8, 's'));
  EXPECT_EQ(expand("{ssi file ping.htm}"), "pqpqpqpq");
  EXPECT_EQ(count_containing("included files nested deeper than 8"), 2);
}

TEST_F(expander, large_inputs_take_linear_time) {
  login(level_user);
  var("a") = str("A");
  std::string braces(1 << 20, '{');
  std::string tags;
  for (int i = 0; i < 100000; ++i) tags += "{ssi var a}";
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(expand(braces).size(), braces.size());
  EXPECT_EQ(expand(tags), std::string(100000, 'A'));
  auto spent = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(spent).count(), 5);
}

}  // namespace

// E-mail templates: lookup order, the tag language, the title.
#include "voicemail/email_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/ssi_hooks.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct EmailTemplate : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    embedded_files_register_all();
    dictionary_clear();
    dictionary_parse(
        str("S\tI\ten\tde\n"
            "mail.htm\tHello\tHello\tHallo\n"
            "\tItem\tThe item\tDas Ding\n"));
  }
  void TearDown() override {
    dictionary_clear();
    pbx_config::TearDown();
  }
  int template_row(const char* domain, const char* content) {
    int r = email_templates.new_row(false);
    email_templates.set(r, col_name, str("email_missed.htm"), false, false);
    email_templates.set(r, col_domain, str(domain), false, false);
    email_templates.set(r, col_content, str(content), false, false);
    return r;
  }
};

TEST_F(EmailTemplate, DomainRowThenSharedRowThenBuiltInFile) {
  std::string built_in = t(web_file(str("email_missed.htm")));
  ASSERT_NE(built_in.find("<title>"), std::string::npos);
  EXPECT_EQ(t(get_email_template(d1, str("email_missed.htm"))), built_in);
  int own = template_row(std::to_string(d1).c_str(), "");  // passed over
  EXPECT_EQ(t(get_email_template(d1, str("email_missed.htm"))), built_in);
  template_row("", "shared");
  EXPECT_EQ(t(get_email_template(d1, str("email_missed.htm"))), "shared");
  email_templates.set(own, col_content, str("own"), false, false);
  EXPECT_EQ(t(get_email_template(d1, str("email_missed.htm"))), "own");
  EXPECT_EQ(t(get_email_template(d2, str("email_missed.htm"))), "shared");
  template_row("0", "zero");
  EXPECT_EQ(t(get_email_template(0, str("email_missed.htm"))), "zero");
  EXPECT_EQ(t(get_email_template(0, str("nonesuch.htm"))), "");
}

TEST_F(EmailTemplate, Expansion) {
  set_setting_raw(setting_app_footer, str("(c) Footer"));
  set_setting_raw(setting_c2d_root, str("http://pbx.example"));
  int e = users.get(ext[1], col_id).to_int();
  extensions.set(e, col_first_name, str("A&B"), false, false);
  extensions.set(e, col_display_name, str("Q\"R"), false, false);
  std::string user = std::to_string(ext[1]);
  struct expand_case {
    const char* text;
    const char* vars;  // name=value pairs separated by "|"
    const char* out;
  } cases[] = {
      {"plain text", "", "plain text"},
      {"p {color: red} q", "", "p {color: red} q"},
      {"a {ssi variable x", "x=1", "a {ssi variable x"},
      {"{lng Hello} {LNG Item}", "", "Hello The item"},
      {"{lng Hello}", "lang=de", "Hallo"},
      {"{ lng  Hello }", "lang=fr", "Hello"},
      {"[{ssi start v yes}in{ssi stop v yes}]", "v=yes", "[in]"},
      {"[{ssi start v yes}in{ssi stop v yes}]", "v=no", "[]"},
      {"[{ssi start v yes}in{ssi stop v yes}]", "", "[]"},
      {"[{ssi start v}in{ssi stop v}]", "v=", "[in]"},
      {"[{ssi start v}in{ssi stop v}]", "v=x", "[]"},
      {"[{ssi start a 1}x{ssi start b 1}y{ssi stop b 1}z{ssi stop a 1}]w", "",
       "[]w"},
      {"{ssi li Item}", "", "The item"},
      {"{ssi variable v}|{ssi htmvar v}|{ssi variable none}", "v=<b>",
       "<b>|&#60;b&#62;|"},
      {"{ssi enum v =empty a=Alpha}", "v=", "empty"},
      {"{ssi enum v a=Al+pha b=%41}", "v=A", "Al pha"},
      {"{ssi enum v a=Al+pha b=%41}", "v=b", "A"},
      {"{ssi enum v a=x}", "v=zz", ""},
      {"{ssi c2d v}", "v=201", ""},
      {"{ssi c2d v}", "v=2<1|user=0", "2&#60;1"},
      {"{ssi c2dcode v}", "v=2<1|user=U", "2&#60;1"},
      {"{ssi oem copyright}|{ssi oem other}", "", "(c) Footer|"},
      {"{ssi Variable v}{SSI variable v}{ssi nonesuch v}", "v=1", "1"},
      {"{ssi max_registrations}", "", "0"},
  };
  for (const expand_case& c : cases) {
    email_variables v;
    std::string vars = c.vars;
    size_t pos = 0;
    while (!vars.empty() && pos <= vars.size()) {
      size_t bar = vars.find('|', pos);
      std::string item = vars.substr(
          pos, bar == std::string::npos ? std::string::npos : bar - pos);
      size_t eq = item.find('=');
      std::string value = item.substr(eq + 1);
      v[str(item.substr(0, eq).c_str())] =
          value == "U" ? str(user.c_str()) : str(value.c_str());
      if (bar == std::string::npos) break;
      pos = bar + 1;
    }
    ctrl_run_mutex.lock();
    EXPECT_EQ(t(expand_email_template(str(c.text), v, str("mail.htm"))), c.out)
        << c.text << " / " << c.vars;
    ctrl_run_mutex.unlock();
    EXPECT_EQ(email_skip_depth, 0) << c.text;
  }

  // A link, an icon and the address-book link with url-encoded values.
  email_variables v;
  v[str("user")] = str(user.c_str());
  v[str("v")] = str("212 555");
  v[str("images")] = str("logo.png");
  std::string out = t(expand_email_template(
      str("{ssi c2d v call.png book.png}"), v, str("mail.htm")));
  EXPECT_EQ(t(v[str("images")]), "logo.png call.png book.png");
  EXPECT_EQ(out,
            "<a href=\"http://pbx.example/remote_call.htm?user=201%40d1.example"
            "&dest=212+555\"><img src=\"cid:call.png\"></a>"
            "<a href=\"http://pbx.example:80/usr_adrbook.htm?first=A%26B&last="
            "Q%22R&number=201&speed=&cmc=&addadrbook=Create\"><img "
            "src=\"cid:book.png\"></a>");
  email_variables plain;
  plain[str("user")] = str(user.c_str());
  plain[str("v")] = str("2&3");
  EXPECT_EQ(t(expand_email_template(str("{ssi c2d v}"), plain, str("m"))),
            "<a href=\"http://pbx.example/remote_call.htm?user=201%40d1.example"
            "&dest=2%263\">2&#38;3</a>");
}

TEST_F(EmailTemplate, AnUnclosedSectionDoesNotSilenceTheNextExpansion) {
  email_variables v;
  EXPECT_EQ(t(expand_email_template(str("a{ssi start x 1}b"), v, str("t.htm"))),
            "a");
  EXPECT_EQ(count_log("Template t.htm has an unclosed section"), 1);
  EXPECT_EQ(t(expand_email_template(str("next"), v, str("t.htm"))), "next");
}

TEST_F(EmailTemplate, TitleOfTheDocument) {
  struct title_case {
    const char* document;
    const char* title;
  } cases[] = {
      {"<html><TITLE> Voice mail </Title>", " Voice mail "},
      {"<title>a</title><title>b</title>", "a"},
      {"<title>first<title>second</title>", "second"},
      {"<title>&amp;</title>", "&amp;"},
      {"no title here", ""},
      {"<title></title>", ""},
      {"</title><title>late</title>", ""},
      {"<title>open only", ""},
  };
  for (const title_case& c : cases) {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int k = 0; k < log_category_count; ++k) set_log_category(k, true);
    EXPECT_EQ(t(html_title(str(c.document))), c.title) << c.document;
    EXPECT_EQ(count_log("Could not find title tag in html document"),
              *c.title ? 0 : 1)
        << c.document;
  }
}

}  // namespace

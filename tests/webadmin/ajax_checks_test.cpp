// The AJAX name checks and suggestion replies: exact texts, escaping, and
// the domain they look in.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "webadmin/ajax_replies.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

const std::string head = "<?xml version=\"1.0\"?>\r\n";
// The quotation marks around the explanation are part of the reply text, inside the element.
std::string verify(int code, const char* e) {
  return head + "<params><code>" + std::to_string(code) +
         "</code><explanation>\"" + e + "\"</explanation></params>\r\n";
}
std::string results(const std::string& items) {
  return head + "<ResultSet>" + items + "</ResultSet>\r\n";
}

// Keeps domain d1 as text, since the reply functions take the domain in that form.
struct AjaxChecks : pbx_config {
  str dom;
  void SetUp() override {
    pbx_config::SetUp();
    dom = str(d1, 1);
  }
  // Adds an address book row to domain d1. An empty user puts it in the shared book, an account
  // number in that user's own book.
  int entry(const char* number, const char* first, const char* name,
            const char* speed, const str& user) {
    int r = adrbook.new_row(false);
    adrbook.set(r, col_domain, dom, false, false);
    adrbook.set(r, col_user, user, false, false);
    adrbook.set(r, col_number, str(number), false, false);
    adrbook.set(r, col_first, str(first), false, false);
    adrbook.set(r, col_name, str(name), false, false);
    adrbook.set(r, col_speed, str(speed), true, false);
    return r;
  }
};

TEST_F(AjaxChecks, Verifications) {
  // Agents are split at blanks, with extra blanks ignored, and the first unknown name is reported
  // in escaped form: "2<9&" comes back as 2&lt;9&amp;. The service flag check also looks at the
  // type, so 201 is not found there although it exists as an extension.
  struct {
    str (*check)(const str&, const str&);
    const char* text;
    std::string reply;
  } cases[] = {
      {ajax_verify_agents, "201 202", verify(200, "Ok")},
      {ajax_verify_agents, "  201   202 ", verify(200, "Ok")},
      {ajax_verify_agents, "", verify(200, "Ok")},
      {ajax_verify_agents, "201 2<9& 202",
       head + "<params><code>404</code><explanation>\"Not Found\""
              "</explanation><extension>\"2&lt;9&amp;\"</extension>"
              "</params>\r\n"},
      {ajax_verify_extension, " 201\t", verify(200, "Already Exists")},
      {ajax_verify_extension, "299", verify(404, "Not Found")},
      {ajax_verify_service_flag, "150", verify(200, "Ok")},
      {ajax_verify_service_flag, "201", verify(404, "Not Found")},
      {ajax_verify_service_flag, "151", verify(404, "Not Found")},
  };
  for (auto& c : cases)
    EXPECT_EQ(t(c.check(str(c.text), dom)), c.reply) << c.text;
  // another domain's names are unknown here; no domain knows nothing
  EXPECT_EQ(t(ajax_verify_extension(str("201"), str(d2, 1))),
            verify(404, "Not Found"));
  EXPECT_EQ(t(ajax_verify_extension(str("201"), str())),
            verify(404, "Not Found"));
}

TEST_F(AjaxChecks, AccountSuggestionsByPrimaryName) {
  // Markup characters in both names show that each field is escaped on its own.
  set_extension(ext[1], col_first_name, "Ann & <Bo>");
  set_extension(ext[1], col_display_name, "]]>Lee");
  int a = users.get(ext[1], col_alias).to_int();
  user_alias.set(a, col_display, str("201"), true, false);
  // Gives another account a second name, 9202. The search for "9" below must stay empty, because
  // suggestions match the primary name only.
  int second = user_alias.new_row(false);
  user_alias.set(second, col_user, str(ext[2], 1), false, false);
  user_alias.set(second, col_domain, dom, false, false);
  user_alias.set(second, col_name, str("9202"), true, false);
  std::string ann =
      "<L><N>201</N><F>Ann &amp; &lt;Bo&gt;</F><D>]]&gt;Lee</D></L>";
  EXPECT_EQ(t(ajax_suggest_extension(str("201"), dom)), results(ann));
  EXPECT_EQ(t(ajax_suggest_extension(str("9"), dom)), results(""));
  std::string all = t(ajax_suggest_extension(str("2"), dom));
  int items = 0;
  // Counts the items without relying on their order; starting at p + 1 steps past the match just
  // found.
  for (size_t p = all.find("<L>"); p != std::string::npos;
       p = all.find("<L>", p + 1))
    ++items;
  EXPECT_EQ(items, 5);
  EXPECT_EQ(t(ajax_suggest_extension(str("2"), str(d2, 1))), results(""));
  EXPECT_EQ(t(ajax_suggest_autoattendant(str("1"), dom)),
            results("<L><N>100</N></L>"));
  EXPECT_EQ(t(ajax_suggest_serviceflag(str("15"), dom)),
            results("<L><N>150</N></L>"));
  EXPECT_EQ(t(ajax_suggest_conference(str(""), dom)), results(""));
  EXPECT_EQ(t(ajax_suggest_ivr(str(""), dom)), results(""));
  // The general entry point picks the search by its first argument and must give the same reply as
  // the direct call.
  EXPECT_EQ(t(ajax_suggest(str("extension"), str("201"), dom, str())),
            results(ann));
}

TEST_F(AjaxChecks, SpeedCodesAndAddressBook) {
  str owner(ext[1], 1);
  entry("5551", "Jo", "Smith", "*1", str());
  entry("5552", "Al", "Miller", "*23", str());
  entry("5553", "Kim", "<Own>", "81", owner);
  entry("5554", "Sam", "Smithers", "12", str());
  struct {
    const char* text;
    // The expected codes packed into one string, each star starting a new one: "*1*23" stands for
    // *1 and *23.
    const char* codes;
  } speeds[] = {{"8", "*1*23"}, {"*", "*1*23"}, {"1", "12"}, {"81", "81"}};
  // "8" lists the same starred codes as "*" and leaves out 81, which appears only when typed in
  // full. It also appears although the entry sits in a user's own book.
  for (auto& s : speeds) {
    std::string items = "<L><code>Codes in Use</code></L>";
    std::string codes = s.codes;
    // Cuts the packed string at each star. For "*1*23", p = 0 finds the next star at 2 and yields
    // "*1"; p = 2 finds none, yields "*23" and ends the loop. "12" has no star and is taken whole.
    for (size_t p = 0; p < codes.size();) {
      size_t next = codes.find('*', p + 1);
      if (codes[p] != '*') next = std::string::npos;
      std::string code = codes.substr(
          p, next == std::string::npos ? std::string::npos : next - p);
      items += "<L><code>" + code + "</code></L>";
      p = next == std::string::npos ? codes.size() : next;
    }
    EXPECT_EQ(t(ajax_suggest_speed(str(s.text), dom)), results(items))
        << s.text;
  }
  // the shared book for an administrator, the own book for a user
  EXPECT_EQ(t(ajax_suggest_adrbook(str("SM"), dom, str())),
            results("<L><N>5551</N><F>Jo</F><D>Smith</D></L>"
                    "<L><N>5554</N><F>Sam</F><D>Smithers</D></L>"));
  // The match ignores case but starts at the beginning of a name: "mi" finds Miller and not Smith,
  // which has it inside.
  EXPECT_EQ(t(ajax_suggest_adrbook(str("mi"), dom, str())),
            results("<L><N>5552</N><F>Al</F><D>Miller</D></L>"));
  EXPECT_EQ(t(ajax_suggest_adrbook(str("ith"), dom, str())), results(""));
  EXPECT_EQ(t(ajax_suggest_adrbook(str("k"), dom, str(ext[1], 1))),
            results("<L><N>5553</N><F>Kim</F><D>&lt;Own&gt;</D></L>"));
  // The user is right but the entry belongs to d1, so the domain must match as well.
  EXPECT_EQ(t(ajax_suggest_adrbook(str("k"), str(d2, 1), str(ext[1], 1))),
            results(""));
}

}  // namespace

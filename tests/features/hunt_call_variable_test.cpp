/*
 * Rewrites the display name in a call's From header by a rule and checks that address, parameters
 * and tag stay as they were. Each test stores a From value in a call row, passes the row, a group
 * name and a rule to hunt_call_variable, and compares the returned header text. A rule is either a
 * fixed word or a pattern with $ codes.
 */
#include "features/hunt_call_variable.h"

#include <gtest/gtest.h>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "sip/name_addr.h"

namespace {

struct hunt_from : pbx_config {
  int row = 0;
  void call(const char* from, const char* cmc) {
    row = calls.new_row(false);
    calls.set(row, col_from, str(from), false, false);
    calls.set(row, col_to, str("<sip:300@d1.example>"), false, false);
    calls.set(row, col_cmc, str(cmc), false, false);
  }
};

TEST_F(hunt_from, rules) {
  const char* from = "\"Bob\" <sip:201@d1.example;user=phone>;tag=a1";
  // In a pattern $g is the group name, $f the caller, $t the called number and $c the cmc value.
  // "$$" gives one "$"; an unknown code or a lone "$" at the end disappears, so "$g: $f$$$x"
  // becomes "Sales: 201$". Names with characters such as ":" or "(" are quoted.
  const struct {
    const char* rule;
    const char* cmc;
    const char* expected;
  } cases[] = {
      {"display", "", "\"Sales (201)\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"name", "", "Sales <sip:201@d1.example;user=phone>;tag=a1"},
      {"cmc1", "", "\"Bob\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"cmc1", "007", "\"Bob (007)\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"id", "7", "\"Bob\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"", "7", "\"Bob\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"$g: $f$$$x", "",
       "\"Sales: 201$\" <sip:201@d1.example;user=phone>;tag=a1"},
      {"to $t c$c$", "9", "to 300 c9 <sip:201@d1.example;user=phone>;tag=a1"},
  };
  for (const auto& c : cases) {
    call(from, c.cmc);
    EXPECT_EQ(s(hunt_call_variable(row, text("Sales"), text(c.rule))),
              c.expected)
        << c.rule << " " << c.cmc;
  }
}

// Quotes and backslashes in a name reach the header quoted, and the value
// reads back as the name that was made.
TEST_F(hunt_from, odd_names_are_quoted) {
  call("<sip:201@d1.example>;tag=x", "");
  str out = hunt_call_variable(row, text("A \"big\" \\ deal"), text("name"));
  name_addr parsed(out);
  ASSERT_TRUE(parsed.valid()) << out.c_str();
  EXPECT_EQ(s(parsed.display_name()), "A \"big\" \\ deal");
  EXPECT_EQ(parsed.tag(), text("x"));
  EXPECT_EQ(parsed.get_uri().user(), text("201"));
}

TEST_F(hunt_from, unreadable_from_is_kept) {
  call("\"unclosed <sip:201@d1.example>", "");
  EXPECT_EQ(s(hunt_call_variable(row, text("Sales"), text("display"))),
            "\"unclosed <sip:201@d1.example>");
}

}  // namespace

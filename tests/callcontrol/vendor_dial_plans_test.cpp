// The phones' named dial plans: names in lower case, the default plan,
// vendors without case, entities, joined plans and the malformed texts.
#include "callcontrol/vendor_dial_plans.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), v.length()); }

struct vendor_plans : ::testing::Test {
  void SetUp() override {
    clear_dialplans();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  void TearDown() override {
    clear_dialplans();
    log_reset_state();
  }
  bool logged(const std::string& text) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries) found |= s(e.text) == text;
    log_mutex.unlock();
    return found;
  }
};

const char* good =
    "<?xml version=\"1.0\"?>\n<dialplans default=\"Home\">\n"
    " <plan name=\"Home\" style=\"NANPA\"><vendor pattern=\"Acme\">x&lt;5"
    "</vendor><vendor pattern=\"ACME\">second</vendor></plan>\n"
    " <plan><vendor pattern=\"acme\">nameless</vendor></plan>\n"
    " <plan name=\"office\"><vendor pattern=\"acme\">o1</vendor></plan>\n"
    " <other name=\"x\"/>\n"
    " <plan name=\"last\"/>\n"
    " <plan name=\"OFFICE\"><vendor pattern=\"zeta\">o2</vendor></plan>\n"
    "</dialplans>\n";

TEST_F(vendor_plans, lookups) {
  str reason;
  ASSERT_TRUE(parse_dialplans(str(good), reason)) << s(reason);
  // Stored in lower case; the default name as written names no plan.
  EXPECT_EQ(s(dialplan_for_vendor(str("home"), str("acme"))), "x<5");
  EXPECT_EQ(s(dialplan_for_vendor(str("home"), str("ACME"))), "x<5");
  EXPECT_EQ(s(dialplan_for_vendor(str("Home"), str("acme"))), "");
  EXPECT_EQ(s(dialplan_for_vendor(str("nothing"), str("acme"))), "");
  EXPECT_EQ(s(dialplan_default_name()), "Home");
  // The two office elements form one plan at the later position.
  EXPECT_EQ(s(dialplan_for_vendor(str("office"), str("zeta"))), "o2");
  EXPECT_EQ(s(dialplan_for_vendor(str("office"), str("acme"))), "o1");
  std::vector<str> names = dialplan_names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(s(names[0]), "home");
  EXPECT_EQ(s(names[1]), "last");
  EXPECT_EQ(s(names[2]), "office");
  EXPECT_EQ(s(dialplan_for_vendor(str("office"), str("none"))), "");
  EXPECT_TRUE(logged("Could not find a dial plan for vendor none"));
}

TEST_F(vendor_plans, malformed_texts_keep_the_table) {
  str reason;
  ASSERT_TRUE(parse_dialplans(str(good), reason));
  const char* bad[] = {
      "",
      "just text",
      "<plans><plan name=\"a\"/></plans>",
      "<dialplans><plan name=\"a\"><vendor pattern=\"v\">x</vendor>",
      "<dialplans><plan name=\"a\"><vendor "
      "pattern=\"v\">x</vendor></dialplans>",
  };
  for (const char* t : bad) {
    EXPECT_FALSE(parse_dialplans(str(t), reason)) << t;
    EXPECT_FALSE(reason.empty()) << t;
    EXPECT_EQ(dialplan_names().size(), 3u) << t;
  }
}

TEST_F(vendor_plans, a_broken_disk_copy_falls_back_to_the_built_in_one) {
  const char* builtin =
      "<dialplans default=\"a\"><plan name=\"a\"/><plan "
      "name=\"b\"/></dialplans>";
  load_dialplan_texts(str("<dialplans><plan name=\"x\">"),
                      str("html/dialplans.xml"), str(builtin), true);
  EXPECT_TRUE(
      logged("Cannot load dial plans from html/dialplans.xml: the "
             "dialplans element does not close; using the built-in "
             "file"));
  EXPECT_TRUE(logged("Loaded 2 dial plans from the built-in file"));
  EXPECT_EQ(dialplan_names().size(), 2u);
  // A later load of a broken text keeps the table.
  load_dialplan_texts(str("<x/>"), str("html/dialplans.xml"), str(builtin),
                      false);
  EXPECT_TRUE(
      logged("Cannot load dial plans from html/dialplans.xml: root "
             "element x is not dialplans; keeping 2 plans"));
  // No disk copy: the built-in one.
  clear_dialplans();
  load_dialplan_texts(str(), str("html/dialplans.xml"), str(builtin), true);
  EXPECT_EQ(dialplan_names().size(), 2u);
}

}  // namespace

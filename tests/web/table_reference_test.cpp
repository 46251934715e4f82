#include "web/table_reference.h"

#include "../config/account_fixture.h"

namespace {

using table_reference = account_fixture;

TEST_F(table_reference, own_row_or_named_row) {
  int d = add_domain("pbx.example");
  int u = add_extension(d, {"40"}, "Ann");
  int other = extensions.new_row(false);
  extensions.set(other, col_first_name, str("Bob"), true, false);
  int hunt_row = hunts.new_row(false);
  hunts.set(hunt_row, col_display, str("Sales"), true, false);
  int hunt = add_account(d, t_hunts, {"50"}, hunt_row);

  http_session session;
  EXPECT_TRUE(
      resolve_table_reference(session, str("extensions:first_name")).empty());
  EXPECT_EQ(session.variables.count(str("id")),
            1u);  // read creates the variable

  session.variable(str("id")) = str(u, 1);
  session.variable(str("ext")) = str(other, 1);
  session.variable(str("dom")) = str(d, 1);
  struct {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"extensions:first_name", "Ann"},
      {"hunts:first_name",
       "Ann"},  // the account's own table, whatever the reference says
      {"extensions:first_name:ext", "Bob"},
      {"::extensions::first_name::ext", "Bob"},
      {"domains:name:dom", "pbx.example"},
      {"nosuch:name:dom", ""},
      {"rates:name:dom", ""},
      {"extensions:first_name:missing", ""},
      {"extensions:nosuch", ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(resolve_table_reference(session, str(c.reference)),
              str(c.expected))
        << c.reference;

  session.variable(str("id")) = str(hunt, 1);
  EXPECT_EQ(resolve_table_reference(session, str("extensions:display")),
            str("Sales"));
}

}  // namespace

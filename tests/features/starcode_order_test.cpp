// The dispatcher's fixed order over every code of the default table: the
// state each number gives, the column it writes and whether the status
// mail goes out.
#include "starcode_fixture.h"

namespace {

using StarOrder = starcode_fixture;

TEST_F(StarOrder, EveryCodeInItsRow) {
  domains.set(d1, col_code_cfaa, str("*60"), false, false);
  set_extension(ext[1], col_email_address, "a@example.com");
  set_extension(ext[1], col_predir, "*");
  set_extension(ext[1], col_orbits, "*");
  int q = 0;
  add_queue("300", q);
  acds.set(q, col_jump, str("*"), false, false);
  struct {
    const char* number;
    const char* state;
    const str* column;  // written, or null
    const char* value;
    bool mail;
  } rows[] = {
      {"*63", "unavail", nullptr, "", false},  // no call record
      {"*91", "unavail", nullptr, "", false},  // no last caller: goes on
      {"*92", "unavail", nullptr, "", false},
      {"*67", "bcide", &col_block_cid, "true", true},
      {"*68", "bcidd", &col_block_cid, "false", true},
      {"*70", "cfr1", nullptr, "", false},
      {"*72", "cfad", &col_cfa, "", true},
      {"*74", "cfbd", &col_cfb, "", true},
      {"*76", "cfnd", &col_cfn, "", true},
      {"*79", "dndd", &col_dnd, "false", true},
      {"*78", "dnde", &col_dnd, "true", true},
      {"*64", "agent_login", &col_agent_login, "true", true},
      {"*65", "agent_logout", &col_agent_login, "false", true},
      {"*64300", "agent_login", nullptr, "", false},
      {"*90", "ie", nullptr, "", false},
      {"*99", "clrvm", &col_vm_indicator, "", false},
      {"*98", "mailbox_rec", nullptr, "", false},  // ends the call (480)
      {"*88", "banoe", &col_anonymous, "true", true},
      {"*89", "banod", &col_anonymous, "false", true},
      {"*95", "vme", &col_email_vmail, "attach", false},
      {"*96", "vmd", &col_email_vmail, "none", false},
      {"*60", "cfaa", nullptr, "", false},
      {"*71", "cfae", nullptr, "", false},
      {"*73", "cfbe", nullptr, "", false},
      {"*75", "cfne", nullptr, "", false},
      {"*85", "pe", nullptr, "", false},
      {"*86", "re", nullptr, "", false},
      {"*77", "unavail", nullptr, "", false},     // nothing after the code
      {"*81202", "unavail", nullptr, "", false},  // refused: goes on
      {"*82202", "unavail", nullptr, "", false},
      {"*83202", "unavail", nullptr, "", false},
      {"*62", "wkw", nullptr, "", false},
      {"*61", "credit", nullptr, "", false},
  };
  std::string mail =
      "Stand-in send_extension_status_email: " + std::to_string(ext[1]);
  for (const auto& r : rows) {
    if (r.column) set_extension(ext[1], *r.column, "x");
    int mails = count_log(mail);
    std::string got = dial(r.number);
    if (std::string(r.number) == "*98") {
      EXPECT_EQ(got, "(gone)") << r.number;
      call = new_call("s#1", ext[1]);
      continue;
    }
    EXPECT_EQ(got, r.state) << r.number;
    if (r.column) EXPECT_EQ(setting(*r.column), r.value) << r.number;
    EXPECT_EQ(count_log(mail) - mails, r.mail ? 1 : 0) << r.number;
  }
}

}  // namespace

#include "services/unknown_destination.h"

#include "../support/pbx_config.h"

namespace {

struct unknown_destination : pbx_config {};

TEST_F(unknown_destination, accounts_and_numbers_are_known) {
  // Accounts whose names are no numbers at all, and short numbers.
  add_account(d1, t_extensions, "alice.b", extensions.new_row(true));
  add_account(d1, t_extensions, "*70", extensions.new_row(true));
  add_account(d1, t_extensions, "1+3", extensions.new_row(true));
  add_account(d1, t_extensions, "13", extensions.new_row(true));
  const struct {
    const char* address;
    bool unknown;
  } cases[] = {
      {"<sip:201@d1.example>", false},
      {"\"Bob\" <sip:alice.b@d1.example>;tag=1", false},
      {"sip:alice.b@d1.example", false},
      // The account lives in d1, not in d2; the name is no number.
      {"<sip:alice.b@d2.example>", true},
      // Unknown host: the "localhost" fallback is absent, numbers still count.
      {"<sip:alice@nowhere.example>", true},
      {"<sip:12@d1.example>", true},
      {"<sip:+1@d1.example>", true},
      {"<sip:+@d1.example>", true},
      {"<sip:911@d1.example>", false},
      {"<sip:+49@d1.example>", false},
      {"<sip:+1234567@d1.example>", false},
      {"<sip:2125551234@nowhere.example>", false},
      {"<sip:*70@d1.example>", false},
      {"<sip:1+3@d1.example>", false},
      {"<sip:13@d1.example>", false},
      {"<sip:13@d2.example>", true},
      {"<sip:1234567@d2.example>", false},
      {"<sip:*69@d1.example>", true},
      {"<sip:1+2@d1.example>", true},
      {"<sip:12a@d1.example>", true},
      {"<sip:@d1.example>", true},
      {"", true},
      {"garbage", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_unknown_destination(str(c.address)), c.unknown) << c.address;
}

TEST_F(unknown_destination, localhost_domain_holds_accounts_of_other_hosts) {
  int local = add_domain("localhost", "1", "212");
  add_account(local, t_extensions, "carol", extensions.new_row(true));
  EXPECT_FALSE(is_unknown_destination(str("<sip:carol@10.0.0.9>")));
  EXPECT_TRUE(is_unknown_destination(str("<sip:dave@10.0.0.9>")));
}

}  // namespace

// The system event e-mails: one plain-text message per address of the
// list, the subject prefixed by the system name, nothing when the event is
// switched off.
#include "voicemail/system_email.h"

#include <gtest/gtest.h>

#include <string>

#include "../config/account_fixture.h"
#include "config/setting_numbers.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "voicemail/mail_spool.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

using SystemEmail = account_fixture;

TEST_F(SystemEmail, OneTextMessagePerAddressUnlessSwitchedOff) {
  setting_values[setting_email_from] = str("PBX <pbx@example.test>");
  setting_values[setting_email_user] = str("u");
  setting_values[setting_sys_name] = str("PBX-1");
  setting_values[setting_email_list_performance] =
      str("a@example.test;bad\r\n;B <b@example.test>");
  setting_values[setting_email_restart_system] = str("false");
  send_system_email(setting_email_restart_system, str("Restart"), str("x"));
  EXPECT_FALSE(file_exists(str("spool/0000001-00.msg")));

  setting_values[setting_email_restart_system] = str("true");
  send_system_email(setting_email_restart_system, str("Restart"),
                    str("The system restarted."));
  mail_message a =
      mail_message::from_spool_text(read_file(str("spool/0000001-00.msg")));
  mail_message b =
      mail_message::from_spool_text(read_file(str("spool/0000002-00.msg")));
  EXPECT_FALSE(file_exists(str("spool/0000003-00.msg")));
  EXPECT_EQ(t(a.from), "PBX<pbx@example.test>");
  EXPECT_EQ(t(a.to), "<a@example.test>");
  EXPECT_EQ(t(b.to), "B<b@example.test>");
  EXPECT_EQ(t(a.subject), "PBX-1: Restart");
  EXPECT_EQ(t(a.content_type), "text/plain");
  EXPECT_EQ(t(a.user), "u");
  EXPECT_EQ(a.domain, 0);
  EXPECT_EQ(t(a.body), "The system restarted.\r\n");
}

TEST_F(SystemEmail, NoSenderIsLoggedAndNothingQueued) {
  setting_values[setting_email_list_performance] = str("a@example.test");
  send_system_email(setting_email_restart_system, str("S"), str("x"));
  EXPECT_FALSE(file_exists(str("spool/0000001-00.msg")));
}

// The lines about a missing sender or address are level 8: at the default
// level 5 nothing is written on every start; at level 8 each is.
TEST_F(SystemEmail, NoSenderLinesKeepToTheirLevel) {
  setting_values[setting_email_list_performance] = str("a@example.test");
  setting_values[setting_email_restart_system] = str("true");
  for (int level : {5, 8}) {
    log_reset_state();
    log_up = true;
    set_log_level(level);
    set_log_category(log_email, true);
    send_system_email(setting_email_restart_system, str("S"), str("x"));
    send_performance_email(str("a@example.test"), str(), str(), str());
    spool_email(0, str(), str("<a@example.test>"), str(), str(), str("S"),
                str("text/plain"), str(), str("x"));
    std::vector<std::string> lines;
    for (const log_entry& e : log_entries) lines.push_back(t(e.text));
    if (level == 5) {
      EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines.front());
    } else {
      std::vector<std::string> want = {
          "No from address for sending text email",
          "No from address for sending performance email",
          "Dont send email because To/From header is empty"};
      EXPECT_EQ(lines, want);
    }
  }
  log_reset_state();
  EXPECT_FALSE(file_exists(str("spool/0000001-00.msg")));
}

}  // namespace

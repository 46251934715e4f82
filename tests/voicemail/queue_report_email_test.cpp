// The daily report of an agent group: the statistics in the built-in
// template, the subject prefixed by the domain's display, one message per
// accepted address, nothing for an empty list.
#include <gtest/gtest.h>

#include <string>

#include "../config/account_fixture.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "voicemail/mail_spool.h"
#include "voicemail/system_email.h"
#include "web/embedded_files.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct QueueReport : account_fixture {
  void SetUp() override {
    account_fixture::SetUp();
    embedded_files_register_all();
  }
};

TEST_F(QueueReport, StatisticsToEveryAcceptedAddress) {
  int d = add_domain("d1.example");
  domains.set(d, col_display, s("Sales"), false, false);
  domains.set(d, col_email_from, s("pbx@d1.example"), true, false);
  int group = acds.new_row(false);
  acds.set(group, col_display, s("Front desk"), true, false);
  int queue = add_account(d, t_acds, {"300"}, group);
  int r = cdr.new_row(false);
  cdr.set(r, col_iu, str(queue, 1), false, false);
  cdr.set(r, col_ts, str(int(now_seconds()), 1), false, false);
  cdr.set(r, col_cs, s("hw"), true, false);

  send_queue_report_email(queue, str());
  EXPECT_FALSE(file_exists(str("spool/0000001-00.msg")));

  send_queue_report_email(queue,
                          s("a@example.test;bad\r\n;B <b@example.test>"));
  mail_message a =
      mail_message::from_spool_text(read_file(str("spool/0000001-00.msg")));
  mail_message b =
      mail_message::from_spool_text(read_file(str("spool/0000002-00.msg")));
  EXPECT_FALSE(file_exists(str("spool/0000003-00.msg")));
  EXPECT_EQ(t(a.to), "<a@example.test>");
  EXPECT_EQ(t(b.to), "B<b@example.test>");
  EXPECT_EQ(t(a.subject).rfind("Sales: ", 0), 0u) << t(a.subject);
  EXPECT_NE(t(a.subject).find("Front desk"), std::string::npos) << t(a.subject);
  std::string html = t(base64_decode(a.body));
  EXPECT_NE(html.find("Front desk"), std::string::npos);
  // One call of the day, hung up while waiting.
  EXPECT_NE(html.find("<td>1</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("{ssi"), std::string::npos);
}

}  // namespace

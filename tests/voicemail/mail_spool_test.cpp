// Addresses and the mail spool: parsing and normal forms, spool file names
// and texts, numbering past taken names, and the senders' settings.
#include "voicemail/mail_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../config/account_fixture.h"
#include "config/setting_numbers.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "voicemail/email_address.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

bool logged(const std::string& part) {
  bool found = false;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (t(e.text).find(part) != std::string::npos) found = true;
  log_mutex.unlock();
  return found;
}

int mode_of(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return -1;
  return st.st_mode & 0777;
}

TEST(EmailAddress, ParsesTheAcceptedFormsAndRefusesTheRest) {
  struct row {
    std::string text;
    bool ok;
    std::string name, address, normal;
  };
  const row rows[] = {
      {"a@b", true, "", "a@b", "<a@b>"},
      {"  <a@b> ", true, "", "a@b", "<a@b>"},
      {"[a@b]", true, "", "a@b", "<a@b>"},
      {"Name <a@b>", true, "Name", "a@b", "Name<a@b>"},
      {"\"Doe, J \\\"Jo\\\"\" <j@b>", true, "Doe, J \"Jo\"", "j@b",
       "Doe, J \"Jo\"<j@b>"},
      {"\"Quoted\"", false, "", "", ""},
      {"\"Unclosed <a@b>", false, "", "", ""},
      {"", false, "", "", ""},
      {"<>", false, "", "", ""},
      {"a@b\r\nRCPT TO:<c@d>", false, "", "", ""},
      {"Eve\nBcc <a@b>", false, "", "", ""},
      {std::string("a@b\0c", 5), false, "", "", ""},
  };
  for (const row& r : rows) {
    str name("x"), address("y");
    str text(r.text.data(), int(r.text.size()));
    EXPECT_EQ(parse_email_address(text, name, address), r.ok) << r.text;
    EXPECT_EQ(t(name), r.name) << r.text;
    EXPECT_EQ(t(address), r.address) << r.text;
    EXPECT_EQ(t(normalize_email_address(text)), r.normal) << r.text;
  }
}

TEST(MailMessage, SpoolTextRoundTripsEveryField) {
  mail_message m;
  m.from = "PBX<pbx@example.test>";
  m.to = "<a@example.test>";
  m.user = "u";
  m.password = "p:w";
  m.domain = 7;
  m.subject = "Hello there";
  m.content_type = "text/html;charset=\"utf-8\"";
  m.transfer_encoding = "base64";
  m.body = "From: x\r\n\r\nline\r\n";
  EXPECT_EQ(t(m.spool_text()),
            "From: PBX<pbx@example.test>\r\nTo: <a@example.test>\r\nUser: u\r\n"
            "Password: p:w\r\nDomain: 7\r\nSubject: Hello there\r\n"
            "Content-Type: text/html;charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "From: x\r\n\r\nline\r\n");
  mail_message back = mail_message::from_spool_text(m.spool_text());
  EXPECT_EQ(t(back.from), t(m.from));
  EXPECT_EQ(t(back.to), t(m.to));
  EXPECT_EQ(t(back.user), "u");
  EXPECT_EQ(t(back.password), "p:w");
  EXPECT_EQ(back.domain, 7);
  EXPECT_EQ(t(back.subject), t(m.subject));
  EXPECT_EQ(t(back.content_type), t(m.content_type));
  EXPECT_EQ(t(back.transfer_encoding), "base64");
  EXPECT_EQ(t(back.body), t(m.body));

  mail_message bare;
  bare.from = "<f@x>";
  bare.to = "<t@x>";
  EXPECT_EQ(t(bare.spool_text()),
            "From: <f@x>\r\nTo: <t@x>\r\nSubject: \r\nContent-Type: \r\n\r\n");
}

TEST(MailMessage, FromSpoolTextKeysAreExactAndJunkIsIgnored) {
  mail_message m = mail_message::from_spool_text(
      str("junk line\r\nfrom: lower@x\r\nX-Other: 1\r\nTo: <t@x>\r\n"
          "Domain: x\r\n\r\nbody"));
  EXPECT_TRUE(m.from.empty());
  EXPECT_EQ(t(m.to), "<t@x>");
  EXPECT_EQ(m.domain, 0);
  EXPECT_EQ(t(m.body), "body");
  mail_message no_body =
      mail_message::from_spool_text(str("From: <f@x>\r\nTo: <t@x>"));
  EXPECT_EQ(t(no_body.to), "<t@x>");
  EXPECT_TRUE(no_body.body.empty());
}

class Spool : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  static std::string file(const char* path) { return t(read_file(str(path))); }
  void set_extension(int account, const str& column, const char* value) {
    extensions.set(users.get(account, col_id).to_int(), column, s(value), true,
                   false);
  }
};

TEST_F(Spool, NumbersFollowTheIndexAndNeverReplaceATakenName) {
  ASSERT_TRUE(spool_email(0, s("<f@x>"), s("<t@x>"), str::null, str::null,
                          s("S"), s("text/plain"), str::null, s("b")));
  EXPECT_EQ(file("spool/index.txt"), "1");
  EXPECT_TRUE(file_exists(str("spool/0000001-00.msg")));
  EXPECT_EQ(mode_of("spool"), 0700);
  EXPECT_EQ(mode_of("spool/0000001-00.msg"), 0600);

  write_file(s("41"), s("spool/index.txt"));
  ASSERT_TRUE(spool_email(0, s("<f@x>"), s("<t@x>"), str::null, str::null,
                          s("S"), s("text/plain"), str::null, s("b")));
  EXPECT_EQ(file("spool/index.txt"), "42");
  EXPECT_TRUE(file_exists(str("spool/0000042-00.msg")));

  // An index that fell behind: sequence 43 is held by a re-queued file and
  // 44 by a new one; neither is replaced.
  write_file(s("keep-43"), s("spool/0000043-02.msg"));
  write_file(s("keep-44"), s("spool/0000044-00.msg"));
  write_file(s("42"), s("spool/index.txt"));
  ASSERT_TRUE(spool_email(0, s("<f@x>"), s("<t@x>"), str::null, str::null,
                          s("S"), s("text/plain"), str::null, s("b")));
  EXPECT_EQ(file("spool/0000043-02.msg"), "keep-43");
  EXPECT_EQ(file("spool/0000044-00.msg"), "keep-44");
  EXPECT_TRUE(file_exists(str("spool/0000045-00.msg")));
  EXPECT_EQ(file("spool/index.txt"), "45");
}

TEST_F(Spool, LineBreaksCannotAddHeaderLines) {
  // In the subject a run of line breaks and tabs is one blank, NUL goes.
  ASSERT_TRUE(spool_email(0, s("<f@x>"), s("<t@x>"), str::null, str::null,
                          str("A\r\n\tTo: x@example.test\0!", 25),
                          s("text/plain"), str::null, s("body\r\n")));
  EXPECT_EQ(file("spool/0000001-00.msg"),
            "From: <f@x>\r\nTo: <t@x>\r\nSubject: A To: x@example.test!\r\n"
            "Content-Type: text/plain\r\n\r\nbody\r\n");
  // Any other header value with a break is refused.
  const str line_break("a\r\nRCPT TO:<c@x>");
  for (int field = 0; field < 6; ++field) {
    str v[6] = {s("<f@x>"), s("<t@x>"),      s("u"),
                s("p"),     s("text/plain"), s("base64")};
    v[field] = line_break;
    EXPECT_FALSE(
        spool_email(0, v[0], v[1], v[2], v[3], s("S"), v[4], v[5], s("b")))
        << field;
  }
  EXPECT_TRUE(logged("Dont spool email: line break in a header field"));
  EXPECT_FALSE(file_exists(str("spool/0000002-00.msg")));
}

TEST_F(Spool, EmptySenderOrRecipientAndFailedWritesReturnFalse) {
  EXPECT_FALSE(spool_email(0, str::null, s("<t@x>"), str::null, str::null,
                           s("S"), s("text/plain"), str::null, s("b")));
  EXPECT_TRUE(logged("Dont send email because To/From header is empty"));
  // A plain file where the spool folder should be: the write fails.
  std::ofstream("spool") << "not a folder";
  EXPECT_FALSE(spool_email(0, s("<f@x>"), s("<t@x>"), str::null, str::null,
                           s("S"), s("text/plain"), str::null, s("b")));
}

TEST_F(Spool, AccountSenderComesFromTheDomainOrTheSettings) {
  int dom = add_domain("pbx.example");
  int acct = add_extension(dom, {"201"});
  domains.set(dom, col_email_from, s("PBX <pbx@example.test>"), true, false);
  domains.set(dom, col_email_user, s("duser"), true, false);
  domains.set(dom, col_email_pass, s("dpass"), true, false);
  set_extension(acct, col_email_address, "a@example.test;;bad\r\n;B <b@y>");
  EXPECT_TRUE(send_email_to_account(acct, s("Subj"), s("text/plain"), str::null,
                                    s("x")));
  mail_message a =
      mail_message::from_spool_text(read_file(str("spool/0000001-00.msg")));
  mail_message b =
      mail_message::from_spool_text(read_file(str("spool/0000002-00.msg")));
  EXPECT_EQ(t(a.from), "PBX<pbx@example.test>");
  EXPECT_EQ(t(a.to), "<a@example.test>");
  EXPECT_EQ(t(a.user), "duser");
  EXPECT_EQ(t(a.password), "dpass");
  EXPECT_EQ(a.domain, dom);
  EXPECT_EQ(t(b.to), "B<b@y>");
  EXPECT_EQ(t(read_file(str("spool/index.txt"))), "2");

  setting_values[setting_email_global] = s("true");
  setting_values[setting_email_from] = s("g@example.test");
  setting_values[setting_email_user] = s("guser");
  setting_values[setting_email_pass] = s("gpass");
  EXPECT_TRUE(send_email_to_address(0, s("one@x;two@y"), s("S"),
                                    s("text/plain"), str::null, s("x")));
  mail_message g =
      mail_message::from_spool_text(read_file(str("spool/0000003-00.msg")));
  EXPECT_EQ(t(g.from), "<g@example.test>");
  EXPECT_EQ(t(g.to), "<one@x;two@y>");
  EXPECT_EQ(t(g.user), "guser");
  EXPECT_EQ(g.domain, 0);
}

TEST_F(Spool, MissingAccountSenderOrDestinationIsLoggedAndFalse) {
  int dom = add_domain("pbx.example");
  int acct = add_extension(dom, {"201"});
  EXPECT_FALSE(send_email_to_account(0, s("S"), s("t"), str::null, s("x")));
  EXPECT_TRUE(logged("Cannot send Email to user 0"));
  set_extension(acct, col_email_address, "a@example.test");
  int level = log_level();
  set_log_level(5);
  EXPECT_FALSE(send_email_to_account(acct, s("S"), s("t"), str::null, s("x")));
  // The reason is shown at the default level and names what to set.
  EXPECT_TRUE(logged(
      "No valid source address for sending email to user: set email_from of "
      "the domain pbx.example, or email_global to \"true\" to use the "
      "setting email_from"));
  setting_values[setting_email_global] = s("true");
  EXPECT_FALSE(send_email_to_account(acct, s("S"), s("t"), str::null, s("x")));
  EXPECT_TRUE(logged(
      "No valid source address for sending email to user: set the setting "
      "email_from (email_global is \"true\": the settings' sender is used)"));
  setting_values[setting_email_global] = s("false");
  set_log_level(level);
  domains.set(dom, col_email_from, s("pbx@example.test"), true, false);
  set_extension(acct, col_email_address, ";;");
  EXPECT_FALSE(send_email_to_account(acct, s("S"), s("t"), str::null, s("x")));
  EXPECT_TRUE(logged("No valid destination address for sending email to user"));
  EXPECT_FALSE(file_exists(str("spool/0000001-00.msg")));
}

}  // namespace

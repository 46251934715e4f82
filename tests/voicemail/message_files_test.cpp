// The core's file-written report on the application side: the messages row
// it finishes, the comment put in front of a message, the call recording
// noted in wipers, and the MailboxFile notice.
#include "voicemail/message_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../support/work_dir.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/messages/recording.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "media/audio/wav_format.h"
#include "records/http_client.h"
#include "voicemail/entries.h"
#include "voicemail/mail_spool.h"

namespace {

// Copies by length instead of up to a zero byte, and gives googletest a type it can print when a
// comparison fails.
std::string text_of(const str& s) { return std::string(s.data(), s.length()); }

// A file that cannot be opened gives an empty string, so a comparison with expected bytes fails
// without crashing the test.
std::string file_bytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes a header built for exactly data.size() bytes, then the data. The temporary stream closes
// at the end of the statement, so the file is complete before the code under test reads it.
void pcm_file(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary)
      << wav_header(wav_tag_pcm, uint32_t(data.size())) + data;
}

int log_lines(const std::string& part) {
  int n = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if ((text_of(e.text) + " " + text_of(e.extra)).find(part) !=
        std::string::npos)
      ++n;
  log_mutex.unlock();
  return n;
}

// Gives each test its own directory, fresh settings and tables, and an empty list of web requests.
// googletest builds a new object for each test, so owner_account starts at 0 again while the
// global tables have to be cleared by hand.
class MessageFiles : public ::testing::Test {
 protected:
  work_dir dir;
  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, so no test runs in a directory
    // that was not set up.
    ASSERT_TRUE(dir.ok());
    settings_assign_defaults();
    config_tables_setup();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    // The request list is global and outlives a test. Without this the counts of requests below
    // could include those of an earlier one.
    web_requests.clear();
  }
  void TearDown() override {
    web_requests.clear();
    // The tables are global too. Rows left behind could match a file name that a later test uses
    // again.
    config_tables_clear();
    settings_assign_defaults();
    log_reset_state();
  }
  // An extension whose voicemail notices go out plain to o@example.test.
  int owner() {
    // Builds the account on the first call and returns the same one afterwards, so all messages of
    // a test share an owner. 0 stands for not built yet.
    if (owner_account) return owner_account;
    int d = domains.new_row(false);
    domains.set(d, col_email_from, str("pbx@example.test"), true, false);
    int e = extensions.new_row(false);
    extensions.set(e, col_email_vmail, str("plain"), false, false);
    extensions.set(e, col_email_address, str("o@example.test"), true, false);
    owner_account = users.new_row(false);
    users.set(owner_account, col_type, t_extensions, false, false);
    // The users row links the two rows made above by their numbers as text: col_domain leads to
    // the sender address, col_id to the extension with the notice form and the recipient.
    users.set(owner_account, col_domain, str(d, 1), false, false);
    users.set(owner_account, col_id, str(e, 1), true, false);
    return owner_account;
  }
  int owner_account = 0;
  // Messages queued in the spool.
  int spooled_files() {
    // Works on the directory listing, one name per line. pop_line takes the line off the list,
    // which is what ends the loop. The comparison with 0 asks for at least one character in front
    // of ".msg".
    int n = 0;
    str list = list_directory(str("spool"), false);
    while (!list.empty())
      if (list.pop_line().find(str(".msg")) > 0) ++n;
    return n;
  }
  // A messages row started `age` seconds ago.
  int message(const char* type, const char* file, int age) {
    int row = messages.new_row(true);
    time_ms start = time_ms_now();
    // The extra 300 ms keep the duration in whole seconds stable. With age 7 the row is 7.3 s old,
    // and the result stays "7" as long as the report is handled within the next 700 ms.
    start.value -= uint64_t(age) * 1000 + 300;
    messages.set(row, col_type, str(type), false, false);
    messages.set(row, col_filename, str(file), false, false);
    // Starts as "true", so a "false" found later was set by the code under test.
    messages.set(row, col_new, str("true"), false, false);
    // The angle brackets make the notice test escaping: the body must carry cid&lt;1&gt;.
    messages.set(row, col_callid, str("cid<1>"), false, false);
    messages.set(row, col_user, str(owner(), 1), false, false);
    messages.set(row, col_start, time_ms_to_text(start), true, false);
    return row;
  }
};

// Runs the same file name through each row type. Of the types here, "rec" gets a duration and
// loses its new mark, "msg" gets a duration but stays new, and "vm" gets neither. The mail depends
// on the setting as well as the type: "rec" sends one with it on and none with it off, and "vm"
// sends none even with it on. The MailboxFile request goes out in all four cases.
TEST_F(MessageFiles, MessageRowsByType) {
  struct type_case {
    const char* type;
    bool send_recording;
    const char* duration;
    const char* fresh;
    // How many files the spool must gain during the case.
    int voicemail_lines;
  } cases[] = {{"rec", true, "7", "false", 1},
               {"rec", false, "7", "false", 0},
               {"msg", false, "7", "true", 0},
               {"vm", true, "", "true", 0}};
  // The address names no port and uses http, so the request below is expected at port 80, with the
  // rest of the address as its path.
  set_setting_raw(setting_soap_mailbox_file, str("http://app.example/notice"));
  for (const type_case& c : cases) {
    set_setting_raw(setting_send_recording,
                    str(c.send_recording ? "true" : "false"));
    int row = message(c.type, "recordings/m.wav", 7);
    // Mails of earlier cases stay in the spool, so only the difference from this number counts.
    int spooled_before = spooled_files();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int k = 0; k < log_category_count; ++k) set_log_category(k, true);
    web_requests.clear();
    message_file_written("recordings/m.wav");
    EXPECT_EQ(text_of(messages.get(row, col_duration)), c.duration) << c.type;
    EXPECT_EQ(text_of(messages.get(row, col_new)), c.fresh) << c.type;
    EXPECT_EQ(spooled_files() - spooled_before, c.voicemail_lines) << c.type;
    // Has to be fatal, because front() on an empty list is undefined.
    ASSERT_EQ(web_requests.size(), 1u) << c.type;
    const web_request& w = web_requests.front();
    EXPECT_EQ(text_of(w.method), "POST");
    EXPECT_EQ(text_of(w.address), "app.example:80");
    EXPECT_EQ(text_of(w.path), "/notice");
    EXPECT_EQ(text_of(w.headers),
              "SOAPAction: MailboxFile\r\nContent-Type: text/xml\r\n");
    EXPECT_NE(text_of(w.body).find("<qmx:MailboxFile><CallID>cid&lt;1&gt;"
                                   "</CallID><File>recordings/m.wav</File>"
                                   "<Purpose>mailbox</Purpose>"),
              std::string::npos)
        << text_of(w.body);
    // The next case uses the same file name again. Were this row left, the lookup by name could
    // find it instead of the new one.
    messages.delete_row(row);
  }
}

// The reported file is the comment, not the message, so the row has to be found through
// col_comment. Different fill letters show the order of the two recordings in the result.
TEST_F(MessageFiles, CommentGoesInFrontOfTheMessage) {
  pcm_file("msg.wav", std::string(2000, 'm'));
  pcm_file("comment.wav", std::string(1000, 'c'));
  int row = message("vm", "msg.wav", 3);
  messages.set(row, col_comment, str("comment.wav"), true, false);
  message_file_written("comment.wav");
  std::string joined = file_bytes("msg.wav");
  // 1000 comment bytes and 2000 message bytes follow a single header for 3000. Comparing the whole
  // file also shows that neither of the old headers is left between the samples.
  EXPECT_EQ(joined, wav_header(wav_tag_pcm, 3000) + std::string(1000, 'c') +
                        std::string(2000, 'm'));
  // The comment file is used up by the join: a stream that cannot open it is not good(), and the
  // row no longer names it.
  EXPECT_FALSE(std::ifstream("comment.wav").good());
  EXPECT_TRUE(messages.get(row, col_comment).empty());
  // No notice without the setting.
  EXPECT_TRUE(web_requests.empty());
}

// No messages row names this file, so the report has to end at the wipers table. The row's
// col_info serves as the Call-ID in both the notice and the mail.
TEST_F(MessageFiles, CallRecordingNotedInWipers) {
  set_setting_raw(setting_soap_mailbox_file, str("https://app.example/n"));
  set_setting_raw(setting_email_from, str("pbx@example.test"));
  set_setting_raw(setting_email_list_performance, str("a@example.test"));
  int row = wipers.new_row(true);
  wipers.set(row, col_name, str("rec/call.wav"), false, false);
  wipers.set(row, col_context, str("record"), false, false);
  wipers.set(row, col_info, str("abc@host"), true, false);
  // Has the same file name but another context. It must survive, which shows that the name alone
  // does not select a row.
  int other = wipers.new_row(true);
  wipers.set(other, col_name, str("rec/call.wav"), false, false);
  wipers.set(other, col_context, str("park"), true, false);
  message_file_written("rec/call.wav");
  EXPECT_FALSE(wipers.row_exists(row));
  EXPECT_TRUE(wipers.row_exists(other));
  ASSERT_EQ(web_requests.size(), 1u);
  EXPECT_NE(text_of(web_requests.front().body)
                .find("<CallID>abc@host</CallID><File>rec/call.wav</File>"
                      "<Purpose>record</Purpose>"),
            std::string::npos);
  // The work directory is new, so the one mail of this test is expected under the first number.
  // The check for number 2 below shows that the single address on the list got a single mail.
  mail_message mail =
      mail_message::from_spool_text(read_file(str("spool/0000001-00.msg")));
  EXPECT_EQ(text_of(mail.subject), "Recording available");
  EXPECT_EQ(text_of(mail.body),
            "The call with the Call-ID abc@host has been recorded. The file "
            "was\r\nwritten to rec/call.wav.\r\n");
  EXPECT_FALSE(file_exists(str("spool/0000002-00.msg")));
}

// The row names a.wav and the report b.wav, so the duration has to stay empty and the new mark has
// to stay "true".
TEST_F(MessageFiles, UnknownFileChangesNothing) {
  int row = message("rec", "a.wav", 2);
  message_file_written("b.wav");
  EXPECT_TRUE(messages.get(row, col_duration).empty());
  EXPECT_EQ(text_of(messages.get(row, col_new)), "true");
  EXPECT_TRUE(web_requests.empty());
}

}  // namespace

// Voicemail sets the application's route of the core's report itself: the
// escaped file name of the message reaches its row.
TEST_F(MessageFiles, FileWrittenReachesTheMessageThroughVoicemailsRoute) {
  // The ampersand travels as &amp; in the report. The row is found only if the name is unescaped
  // on the way from the dispatcher to the handler.
  int row = message("rec", "recordings/a&b.wav", 4);
  str report = soap_core_envelope(
      str("<FileWritten><File>recordings/a&amp;b.wav</File></FileWritten>"));
  // Takes away a route that may be set already, so that the first dispatch proves the report has
  // no effect without one.
  set_ctrl_soap_handler(str(file_written_message::name), nullptr);
  ctrl_soap_dispatch(report);
  EXPECT_TRUE(messages.get(row, col_duration).empty());  // dropped
  // Sets the route again. The same report text is then dispatched a second time, so the route is
  // the only difference between the two results.
  fill_voicemail_entries();
  ctrl_soap_dispatch(report);
  EXPECT_EQ(text_of(messages.get(row, col_duration)), "4");
  EXPECT_EQ(text_of(messages.get(row, col_new)), "false");
  // The handler table is not part of the fixture, so the route is taken out here and later tests
  // do not inherit it.
  set_ctrl_soap_handler(str(file_written_message::name), nullptr);
}

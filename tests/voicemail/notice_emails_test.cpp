// The notification e-mails composed into the spool: variables, templates,
// bodies, attachments and the voicemail options.
#include "voicemail/notice_emails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/pbx_config.h"
#include "config/account_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"
#include "voicemail/mwi.h"
#include "voicemail/system_email.h"
#include "voicemail/trace_email.h"
#include "web/embedded_files.h"

namespace {

// Composes each kind of notification e-mail and checks the result in the spool; no mail server
// takes part. A test fills tables and settings by hand, adds a template row, calls one sender and
// parses the spool files back into mail_message. The senders expand the {ssi ...} tags and take
// the subject from the template's title. Spool files pile up within a test, so checks either index
// the list by the order of sending or remove the spool directory between cases.
std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct NoticeEmails : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    // The embedded files must be registered first, since the time zones on the next line are
    // loaded from one of them.
    embedded_files_register_all();
    timezones_load(web_file(str("timezones.xml")));
    domains.set(d1, col_email_from, str("PBX <pbx@example.test>"), false,
                false);
    // Only ext[2] (202) gets an address here; a test that mails another extension sets one itself.
    set_extension(ext[2], col_email_address, "Owner <o@example.test>");
    // Creates the recordings directory; the file name "x" is only there to give the path a parent.
    make_parent_dirs(str("recordings/x"));
  }
  // The template text for the domain.
  void use_template(const char* name, const char* content) {
    // This adds a row and does not replace one of the same name, so a test that changes its
    // template must also delete the earlier row.
    int r = email_templates.new_row(false);
    email_templates.set(r, col_name, str(name), false, false);
    email_templates.set(r, col_content, str(content), false, false);
  }
  // The spooled messages, oldest first.
  std::vector<mail_message> spooled() {
    std::vector<mail_message> out;
    // Looks at numbers 1 to 49 with no failed attempt (the 0) and skips gaps, so the list is in
    // spool order. Numbers from 50 up would not be seen.
    for (int i = 1; i < 50; ++i) {
      str path = spool_file_name(i, 0);
      if (!file_exists(path)) continue;
      out.push_back(mail_message::from_spool_text(read_file(path, true)));
    }
    return out;
  }
  // The HTML of a text/html base64 message.
  static std::string html_of(const mail_message& m) {
    return t(base64_decode(m.body));
  }
  int cdr_row(const char* f, const char* tt, int fu, int tu, const char* ts,
              const char* dt) {
    int r = cdr.new_row(false);
    cdr.set(r, col_d, str(d1, 1), false, false);
    cdr.set(r, col_f, str(f), false, false);
    cdr.set(r, col_t, str(tt), false, false);
    // An account of 0 leaves the column unset, as for a party that is no account. The start time
    // is text in seconds with a fraction, the duration text in whole seconds.
    if (fu) cdr.set(r, col_fu, str(fu, 1), false, false);
    if (tu) cdr.set(r, col_tu, str(tu, 1), false, false);
    cdr.set(r, col_ts, str(ts), false, false);
    cdr.set(r, col_dt, str(dt), false, false);
    return r;
  }
  int message_row(int owner, const char* file) {
    int r = messages.new_row(false);
    messages.set(r, col_user, str(owner, 1), false, false);
    // The display name and number of this header come out as "Caller (201)" in the voicemail
    // subject.
    messages.set(r, col_from, str("\"Caller\" <sip:201@d1.example>"), false,
                 false);
    messages.set(r, col_filename, str(file), false, false);
    messages.set(r, col_duration, str("12"), false, false);
    // The row starts as new, so that the "read" option has a visible effect.
    messages.set(r, col_new, str::t, false, false);
    return r;
  }
};

TEST_F(NoticeEmails, TraceDurationsAndTheOtherParty) {
  use_template("email_trace.htm",
               "<title>T {ssi variable duration}</title>"
               "{ssi variable with}|{ssi variable code_trace}");
  domains.set(d1, col_code_trace, str("*57"), false, false);
  struct trace_case {
    const char* dt;
    const char* duration;
  } cases[] = {{"125", "2:05"}, {"59", "0:59"}, {"60", "1:00"}, {"", ""}};
  // 125 seconds are 2 * 60 + 5 and print as 2:05, with the seconds padded to two digits. With no
  // duration the title is "T " in the HTML, but the subject loses the trailing blank.
  for (const trace_case& c : cases) {
    int r = cdr_row("<sip:201@d1.example>", "<sip:202@d1.example>", ext[1],
                    ext[2], "1700000000.5", c.dt);
    send_trace_email(r, ext[2]);
    // The spool is not emptied between the cases, so the message just sent is the last one.
    mail_message m = spooled().back();
    std::string title = std::string("T ") + c.duration;
    EXPECT_EQ(t(m.subject), *c.duration ? title : "T") << c.dt;
    // "with" is the caller, for the called party.
    EXPECT_EQ(html_of(m), "<title>" + title + "</title>201|*57");
    EXPECT_EQ(t(m.content_type), "text/html;charset=\"utf-8\"");
    EXPECT_EQ(t(m.transfer_encoding), "base64");
  }
}

TEST_F(NoticeEmails, LastCallOfAnAccount) {
  // An account without any call yields false and no message.
  EXPECT_FALSE(send_call_trace_email(ext[2]));
  EXPECT_TRUE(spooled().empty());
  // Both calls involve 202 and start at the same instant, once as caller and once as called party,
  // which sets up the tie checked below.
  int placed = cdr_row("<sip:202@d1.example>", "<sip:203@d1.example>", ext[2],
                       ext[3], "1700000100.0", "5");
  int received = cdr_row("<sip:201@d1.example>", "<sip:202@d1.example>", ext[1],
                         ext[2], "1700000100.0", "5");
  EXPECT_EQ(last_cdr_of_account(ext[2]), received);  // same start: received
  // A tenth of a second is enough to make the placed call the later one, so the fraction of the
  // start time counts.
  cdr.set(placed, col_ts, str("1700000100.1"), false, false);
  EXPECT_EQ(last_cdr_of_account(ext[2]), placed);
  // 203 appears only as the called party of the placed call; either side of a record makes it that
  // account's call.
  EXPECT_EQ(last_cdr_of_account(ext[3]), placed);
  EXPECT_TRUE(send_call_trace_email(ext[2]));
  EXPECT_EQ(spooled().size(), 1u);
}

TEST_F(NoticeEmails, MissedCallWithAndWithoutImages) {
  // The c2d tag names two images. They decide the message's form: with images it becomes
  // multipart/related, without them it is a single HTML body.
  use_template("email_missed.htm",
               "<title>Missed {ssi variable dest}</title>"
               "[{ssi variable start}]{ssi c2d dest call.png book.png}");
  int call = calls.new_row(false);
  calls.set(call, col_from, str("<sip:201@d1.example>"), false, false);
  calls.set(call, col_to, str("<sip:202@d1.example>"), false, false);

  // "false" in this field suppresses the mail for the extension, although it has an address and a
  // template.
  set_extension(ext[2], col_email_missed, "false");
  send_missed_call_email(ext[2], call);
  EXPECT_TRUE(spooled().empty());
  set_extension(ext[2], col_email_missed, "true");

  make_parent_dirs(str("html/x"));
  // Only call.png is given a file; book.png has none, which leads to the empty part checked below.
  write_file(str("PNG-1"), str("html/call.png"));
  send_missed_call_email(ext[2], call);
  std::vector<mail_message> m = spooled();
  ASSERT_EQ(m.size(), 1u);
  // The call goes from 201 to 202, and for the mail to 202 the destination to call back is the
  // caller.
  EXPECT_EQ(t(m[0].subject), "Missed 201");
  std::string type = t(m[0].content_type);
  ASSERT_EQ(type.rfind("multipart/related;boundary=\"b-", 0), 0u) << type;
  // The boundary is the 28 characters after the opening quote, "b-" included.
  std::string boundary = type.substr(type.find('"') + 1, 28);
  std::vector<str> parts = mime_split_parts(m[0].body, str(boundary.c_str()));
  // Four parts: the text before the first boundary, the HTML and one for each image.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(t(parts[0]), "This is a multi-part message in MIME format.\r\n");
  EXPECT_NE(t(parts[1]).find("Content-Type: text/html;charset=\"utf-8\""),
            std::string::npos);
  std::string html_part = t(parts[1]);
  // Drops the part's own headers: the 4 is the length of the blank-line separator, after which the
  // base64 text starts.
  html_part = html_part.substr(html_part.find("\r\n\r\n") + 4);
  EXPECT_NE(t(base64_decode(str(html_part.c_str()))).find("[]"),
            std::string::npos);  // no start
  // The five bytes "PNG-1" encode to UE5HLTE=. The Content-Id is the image's name, by which the
  // HTML can refer to it.
  EXPECT_EQ(t(parts[2]),
            "Content-Transfer-Encoding: base64\r\nContent-Id: <call.png>\r\n"
            "Content-Type: image/png\r\n\r\nUE5HLTE=\r\n\r\n");
  // An image that names no web file: an empty part.
  EXPECT_EQ(t(parts[3]),
            "Content-Transfer-Encoding: base64\r\nContent-Id: <book.png>\r\n"
            "Content-Type: image/png\r\n\r\n\r\n");

  calls.set(call, col_start, str("1700000000.0"), false, false);
  use_template("email_missed.htm", "<title>M</title>[{ssi variable start}]");
  // Removes the template with the images, so the row added just above is the one used.
  email_templates.delete_row(email_templates.first_row());
  send_missed_call_email(ext[2], call);
  m = spooled();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(t(m[1].content_type), "text/html;charset=\"utf-8\"");
  EXPECT_EQ(html_of(m[1]).substr(0, 9), "<title>M<");
  // The start 1700000000 is 22:13:20 UTC on 14 November 2023.
  EXPECT_NE(html_of(m[1]).find("[2023 11 14 22:13:20]"), std::string::npos)
      << html_of(m[1]);
}

TEST_F(NoticeEmails, VoicemailStylesAndOptions) {
  // The two bytes of the u with diaeresis in UTF-8 are character 252, which the HTML carries as
  // &#252;.
  use_template("email_voicemail.htm",
               "<title>VM {ssi variable from}</title>J\xc3\xbcrgen "
               "{ssi variable duration}");
  // The style decides whether a mail goes out and how, the option what then happens to the
  // message. With "attach" and "delete" the row goes but the recording stays, because the spooled
  // mail only refers to it. With "plain" both go at once. With style "none" or an empty one no
  // mail is sent and the option has no effect.
  struct vm_case {
    const char* style;
    const char* option;
    bool mailed, attached, row_kept, file_kept;
    const char* fresh;
  } cases[] = {
      {"attach", "delete", true, true, false, true, "true"},
      {"plain", "delete", true, false, false, false, "true"},
      {"attach", "read", true, true, true, true, "false"},
      {"plain", "", true, false, true, true, "true"},
      {"none", "delete", false, false, true, true, "true"},
      {"", "read", false, false, true, true, "true"},
  };
  for (const vm_case& c : cases) {
    // Each case must see its own mail alone, as the count below is exactly one or none.
    std::filesystem::remove_all("spool");
    set_extension(ext[2], col_email_vmail, c.style);
    set_extension(ext[2], col_vmail_option, c.option);
    int r = message_row(ext[2], "recordings/msg12.wav");
    // Written afresh for each case, since an earlier one may have deleted the recording.
    write_file(str("RIFFdata"), str("recordings/msg12.wav"));
    send_voicemail_email(r);
    std::vector<mail_message> m = spooled();
    ASSERT_EQ(m.size(), c.mailed ? 1u : 0u) << c.style << c.option;
    EXPECT_EQ(messages.row_exists(r), c.row_kept) << c.style << c.option;
    EXPECT_EQ(file_exists(str("recordings/msg12.wav")), c.file_kept)
        << c.style << c.option;
    // The new flag can be read only while the row exists; "read" turns it to "false".
    if (c.row_kept)
      EXPECT_EQ(t(messages.get(r, col_new)), c.fresh) << c.style << c.option;
    if (!c.mailed) continue;
    EXPECT_EQ(t(m[0].subject), "VM Caller (201)");
    if (!c.attached) {
      EXPECT_EQ(html_of(m[0]), "<title>VM Caller (201)</title>J&#252;rgen 12");
      continue;
    }
    std::string type = t(m[0].content_type);
    ASSERT_EQ(type.rfind("multipart/mixed;boundary=\"b-", 0), 0u) << type;
    std::string boundary = type.substr(type.find('"') + 1, 28);
    std::string body = t(m[0].body);
    bool remove = std::string(c.option) == "delete";
    // The introductory line has 44 characters and the two line ends 4, hence 48.
    EXPECT_EQ(body.substr(0, 48),
              "This is a multi-part message in MIME format.\r\n\r\n");
    // The attachment's body holds no audio but a path and a flag. The flag tells the delivery
    // whether to remove the file afterwards, and is true only for the "delete" option.
    std::string attachment =
        "--" + boundary +
        "\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;filename=\"msg12.wav\"\r\n"
        "Content-Type: audio/wav;name=\"msg12.wav\"\r\n\r\n"
        "recordings/msg12.wav " +
        (remove ? "true" : "false") + "\r\n--" + boundary + "--\r\n";
    // Without this guard a shorter body would make the unsigned subtraction below wrap around.
    ASSERT_GE(body.size(), attachment.size());
    EXPECT_EQ(body.substr(body.size() - attachment.size()), attachment);

    // At delivery the reference becomes the file.
    str remove_path;
    // Expansion replaces the reference by the file's content: "RIFFdata" becomes UklGRmRhdGE=. The
    // path to remove is filled in only when the flag was true.
    expand_file_references(m[0], remove_path, 0);
    EXPECT_NE(t(m[0].body).find("\r\n\r\nUklGRmRhdGE=\r\n"), std::string::npos);
    EXPECT_EQ(t(remove_path), remove ? "recordings/msg12.wav" : "");
    messages.delete_row(r);
  }
}

TEST_F(NoticeEmails, DeleteKeepsTheMessageWhenNothingWasQueued) {
  set_extension(ext[2], col_email_vmail, "plain");
  set_extension(ext[2], col_vmail_option, "delete");
  // With "plain" and "delete" the row and file normally go at once. Here the address is empty, so
  // no mail exists and deleting would lose the only copy of the message.
  set_extension(ext[2], col_email_address, "");
  int r = message_row(ext[2], "recordings/msg12.wav");
  write_file(str("RIFF"), str("recordings/msg12.wav"));
  send_voicemail_email(r);
  EXPECT_TRUE(messages.row_exists(r));
  EXPECT_TRUE(file_exists(str("recordings/msg12.wav")));
}

TEST_F(NoticeEmails, WelcomeAndStatus) {
  use_template("email_welcome.htm",
               "<title>W</title>{ssi variable extension}|{ssi variable "
               "name}|{ssi variable domain}|{ssi variable password}|{ssi "
               "variable help}");
  set_extension(ext[2], col_web_pass, "s3cret");
  send_welcome_email(ext[2]);
  std::vector<mail_message> m = spooled();
  ASSERT_EQ(m.size(), 1u);
  // Only the beginning is compared, as the help text after the last bar is left open. No name is
  // set, so the number 202 stands in for it.
  EXPECT_EQ(
      html_of(m[0]).rfind("<title>W</title>202|202|d1.example|s3cret|", 0), 0u)
      << html_of(m[0]);
  set_setting_raw(setting_app_help, str("configured"));
  send_welcome_email(ext[2]);
  // The help variable of the mail does not show the value of this setting.
  EXPECT_EQ(html_of(spooled()[1]).find("configured"), std::string::npos);

  use_template("email_extstatus.htm",
               "<title>S</title>{ssi variable registrations}|{ssi variable "
               "messages}|{ssi variable mb_timeout}|{ssi variable regtable}");
  set_extension(ext[3], col_email_address, "t@example.test");
  send_extension_status_email(ext[3]);
  ASSERT_EQ(spooled().size(), 3u);
  // The title element takes 16 characters. What follows is no registrations, no messages, a
  // mailbox timeout of 20 and an empty table.
  EXPECT_EQ(html_of(spooled()[2]).substr(16), "0|0/0|20|") << "no bindings";
  // With the mailbox off the timeout becomes empty, seen as the two adjacent bars in the last
  // check of this test.
  set_extension(ext[3], col_mb_enable, "false");

  set_extension(ext[3], col_email_status, "false");
  send_extension_status_email(ext[3]);
  EXPECT_EQ(spooled().size(), 3u);
  // An empty field counts as switched on; only the "false" above held the mail back.
  set_extension(ext[3], col_email_status, "");

  int reg = registrations.new_row(false);
  registrations.set(reg, col_tuser, str(ext[3], 1), false, false);
  registrations.set(reg, col_fuser, str(ext[3], 1), false, false);
  registrations.set(reg, col_contact, str("<sip:203@10.0.0.5>"), false, false);
  registrations.set(reg, col_adr, str("udp:10.0.0.5:5060"), false, false);
  registrations.set(reg, col_user_agent, str("Phone & Co"), false, false);
  send_extension_status_email(ext[3]);
  ASSERT_EQ(spooled().size(), 4u);
  // Contact and user agent are escaped for HTML: the angle brackets become &#60; and &#62;, the
  // ampersand &#38;.
  EXPECT_EQ(html_of(spooled()[3]).substr(16),
            "1|0/0||<TR><TD>&#60;sip:203@10.0.0.5&#62; (udp:10.0.0.5:5060)"
            "</TD><TD>Phone &#38; Co</TD><TD>0</TD></TR>\r\n");
}

TEST_F(NoticeEmails, PerformanceReport) {
  // This mail takes its sender from the system settings, not from the domain. While none is set,
  // the call logs one line and spools nothing.
  send_performance_email(str("a@example.test"), str("C"), str("T"), str("R"));
  EXPECT_EQ(count_log("No from address for sending performance email"), 1);
  EXPECT_TRUE(spooled().empty());
  set_setting_raw(setting_email_from, str("pbx@example.test"));
  set_setting_raw(setting_sys_name, str("PBX-1"));
  use_template("email_performance.htm", "<title>Daily report</title>x");
  // The middle entry has a quote that never closes and is skipped; the addresses on both sides of
  // it each get their own message.
  send_performance_email(str("a@example.test;\"unclosed <u@x>;b@example.test"),
                         str("CPU"), str("TRUNK"), str("TOTAL"));
  std::vector<mail_message> m = spooled();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(t(m[0].subject), "PBX-1: Daily report");
  EXPECT_EQ(t(m[1].to), "<b@example.test>");
  // The outer message names no transfer encoding, as the image parts inside are encoded one by
  // one.
  EXPECT_EQ(t(m[0].transfer_encoding), "");
  std::string type = t(m[0].content_type);
  std::string boundary = type.substr(type.find('"') + 1, 28);
  std::vector<str> parts = mime_split_parts(m[0].body, str(boundary.c_str()));
  // Five parts: the introductory text, the HTML and three images, which therefore start at index
  // 2.
  ASSERT_EQ(parts.size(), 5u);
  const char* ids[] = {"<performance.bmp>", "<calls.bmp>",
                       "<registrations.bmp>"};
  const char* data[] = {"CPU", "TRUNK", "TOTAL"};
  for (int i = 0; i < 3; ++i) {
    std::string p = t(parts[2 + i]);
    EXPECT_NE(p.find(std::string("Content-Id: ") + ids[i]), std::string::npos);
    EXPECT_NE(p.find("Content-Type: image/bmp\r\n\r\n"), std::string::npos);
    std::string b64 = p.substr(p.find("\r\n\r\n") + 4);
    EXPECT_EQ(t(base64_decode(str(b64.c_str()))), data[i]);
  }
  // 90061 is 86400 + 3600 + 60 + 1: one day, one hour, one minute and one second.
  EXPECT_EQ(t(uptime_text(90061)), "1 01:01:01");
}

TEST_F(NoticeEmails, CellPhoneAnnouncement) {
  set_extension(ext[2], col_cell, "203");
  // 203 is the cell number of ext[2] and also a registered extension, so the call started at the
  // end has somewhere to go.
  int reg = registrations.new_row(false);
  registrations.set(reg, col_tuser, str(ext[3], 1), false, false);
  registrations.set(reg, col_contact, str("<sip:203@127.0.0.1>"), false, false);
  // Neither an empty flag nor "TRUE" starts a call; the comparison takes only the lower-case
  // "true".
  for (const char* flag : {"", "TRUE"}) {
    set_extension(ext[2], col_cell_mwi, flag);
    start_cell_mwi_call(ext[2]);
  }
  set_extension(ext[3], col_cell_mwi, "true");
  start_cell_mwi_call(ext[3]);  // no cell number
  // Covers all three attempts above: two with a flag that does not count, one with no number to
  // call.
  EXPECT_EQ(calls.count(col_type, str("caller")), 0);
  set_extension(ext[2], col_cell_mwi, "true");
  start_cell_mwi_call(ext[2]);
  row_set rows = calls.select(col_type, str("caller"), table::all, 0, false);
  ASSERT_EQ(rows.size(), 1u);
  int r = *rows.begin();
  // The announcement call is placed in the name of the mailbox's own extension, and the cell
  // number is completed with the domain.
  EXPECT_EQ(t(calls.get(r, col_from)), t(user_name_addr(ext[2], str())));
  EXPECT_EQ(t(calls.get(r, col_to)), "<sip:203@d1.example>");
}

// Outside text with line breaks never adds a header line: each spool file
// holds one From, one To, one Subject and no Bcc; an address with CR LF is
// skipped with the destination line.
TEST_F(NoticeEmails, HeaderInjection) {
  struct injection_case {
    const char* what;
    const char* first_name;
    const char* title;
    const char* address;
    bool queued;
  } cases[] = {
      {"first name", "Eve\r\nBcc: x@example.test", "W", "o@example.test", true},
      {"title", "", "A\r\nTo: x@example.test", "o@example.test", true},
      {"address", "", "W", "a@example.test\r\nRCPT TO:<c@example.test>", false},
      {"NUL in the subject", "", "A\0B", "o@example.test", true},
  };
  for (const injection_case& c : cases) {
    // With the spool and the templates emptied, each case's message is number 1 and its own
    // template is the only one.
    std::filesystem::remove_all("spool");
    email_templates.clear();
    // strlen would stop at the NUL and give 1 for "A\0B", so the length 3 is stated. The template
    // content is stored with an explicit length for the same reason.
    std::string title(c.title, std::string(c.what) == "NUL in the subject"
                                   ? 3
                                   : std::strlen(c.title));
    std::string content = "<title>" + title + "</title>{ssi variable name}";
    int r = email_templates.new_row(false);
    email_templates.set(r, col_name, str("email_welcome.htm"), false, false);
    email_templates.set(r, col_content,
                        str(content.data(), int(content.size())), false, false);
    set_extension(ext[2], col_first_name, c.first_name);
    set_extension(ext[2], col_email_address, c.address);
    // Starts the log anew with every category on at level 9, so that the count below covers this
    // case alone.
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int k = 0; k < log_category_count; ++k) set_log_category(k, true);
    send_welcome_email(ext[2]);
    std::vector<mail_message> m = spooled();
    ASSERT_EQ(m.size(), c.queued ? 1u : 0u) << c.what;
    if (!c.queued) {
      EXPECT_EQ(count_log("No valid destination address for sending email "
                          "to user"),
                1);
      continue;
    }
    // The raw file is read, since a parsed message would show one value per field and hide a
    // repeated header line.
    std::string file = t(read_file(spool_file_name(1, 0), true));
    // Keeps the line end of the last header, so every header line in the head is complete.
    std::string head = file.substr(0, file.find("\r\n\r\n") + 2);
    for (const char* key : {"From: ", "To: ", "Subject: "}) {
      size_t n = 0;
      for (size_t p = 0;
           (p = head.find(std::string("\r\n") + key, p)) != std::string::npos;
           ++p)
        ++n;
      // The loop counts keys that follow a line end. The very first line has none before it and is
      // added here.
      n += head.rfind(key, 0) == 0;
      EXPECT_EQ(n, 1u) << c.what << " " << key;
    }
    EXPECT_EQ(head.find("Bcc"), std::string::npos) << c.what;
    EXPECT_EQ(t(m[0].subject).find('\n'), std::string::npos) << c.what;
  }
}

TEST_F(NoticeEmails, CallHistoryReport) {
  use_template("email_cdr.htm",
               "<title>History</title>{ssi variable total_calls}|{ssi "
               "variable total_duration}|{ssi variable acd}");
  domains.set(d1, col_display, str("Office"), false, false);
  // Twelve hours before the present moment, whatever the time of day, so the call is recent enough
  // for the report.
  time_t noon = time(nullptr) - 12 * 3600;
  std::string ts = std::to_string(noon) + ".0";
  cdr_row("<sip:201@d1.example>", "<sip:202@d1.example>", ext[1], ext[2],
          ts.c_str(), "62");
  // Blanks around an address are trimmed, and the entry with the unclosed quote is skipped without
  // stopping the rest.
  send_cdr_email(d1, 0, str(" a@example.test ; \"unclosed ;b@example.test"));
  std::vector<mail_message> m = spooled();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(t(m[0].to), "<a@example.test>");
  EXPECT_EQ(t(m[1].to), "<b@example.test>");
  EXPECT_EQ(t(m[0].subject), "Office: History");
  // One call of 62 seconds: the total is written with hours, as 0:01:02.
  EXPECT_EQ(html_of(m[0]), "<title>History</title>1|0:01:02|false");
  send_cdr_email(d1, ext[2], str("c@example.test"));
  ASSERT_EQ(spooled().size(), 3u);
  // For a single account the subject starts with that account's address; for the whole domain, as
  // above, with its display name.
  EXPECT_EQ(t(spooled()[2].subject), "202@d1.example: History");

  // An agent group's history is its queue report, not a call history.
  int a = acds.new_row(false);
  int group = add_account(d1, t_acds, "310", a);
  send_cdr_email(d1, group, str("q@example.test"));
  for (const mail_message& q : spooled())
    if (t(q.to) == "<q@example.test>")
      EXPECT_EQ(t(q.subject).find("History"), std::string::npos);
}

// The conference invitations' road: a text/calendar body arrives as given.
TEST_F(NoticeEmails, CalendarBodyToAnAddress) {
  str body("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n");
  // With no transfer encoding given, the body is spooled unchanged, line ends included, instead of
  // as base64.
  ASSERT_TRUE(send_email_to_address(d1, str("x@example.test"), str("Invite"),
                                    str("text/calendar;method=REQUEST"),
                                    str::null, body));
  std::vector<mail_message> m = spooled();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(t(m[0].content_type), "text/calendar;method=REQUEST");
  EXPECT_EQ(t(m[0].body), t(body));
  // The domain's sender loses the blank between name and address on its way into the message.
  EXPECT_EQ(t(m[0].from), "PBX<pbx@example.test>");
}

}  // namespace

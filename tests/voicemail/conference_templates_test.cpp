// The built-in conference templates through the real expansion: the member
// list's title and lines in English and German, and the invitation's
// calendar values per role and language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/pbx_config.h"
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "services/conference_schedules.h"
#include "voicemail/email_templates.h"
#include "voicemail/entries.h"
#include "web/embedded_files.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

struct sent_mail {
  std::string to, subject, body;
};
std::vector<sent_mail> sent;

// The text with its folded lines joined again.
std::string unfolded(std::string text) {
  for (size_t at; (at = text.find("\r\n ")) != std::string::npos;)
    text.erase(at, 3);
  return text;
}

struct ConferenceTemplates : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    embedded_files_register_all();
    fill_voicemail_entries();
    sent.clear();
    voicemail_calls.send_email_to_address = [](int, const str& to,
                                               const str& subject, const str&,
                                               const str&, const str& body) {
      sent.push_back({t(to), t(subject), unfolded(t(body))});
      return true;
    };
  }
  void TearDown() override {
    voicemail_calls = default_voicemail_entries();
    pbx_config::TearDown();
  }
};

TEST_F(ConferenceTemplates, MemberListTitleAndLines) {
  str text = get_email_template(d1, str("email_confstat.htm"));
  for (const char* lang : {"en", "de"}) {
    email_variables v;
    v[str("conference")] = str("Board & Co");
    v[str("participants")] =
        str("<tr><td>2024/01/05 14:30:00</td><td>201</td>\r\n");
    v[str("lang")] = str(lang);
    std::string out =
        t(expand_email_template(text, v, str("email_confstat.htm")));
    std::string title = t(html_title(str(out.c_str())));
    EXPECT_EQ(title, std::string(lang) == "de"
                         ? "Teilnehmer der Konferenz Board &#38; Co"
                         : "Participants of conference Board &#38; Co");
    EXPECT_NE(out.find("<td>201</td>"), std::string::npos) << lang;
    EXPECT_EQ(out.find("{ssi"), std::string::npos) << lang;
  }
}

TEST_F(ConferenceTemplates, InvitationValuesPerRoleAndLanguage) {
  int room_row = conferences.new_row(false);
  conferences.set(room_row, col_name, str("Board"), false, false);
  conferences.set(room_row, col_type, str("scheduled"), true, false);
  int room = add_account(d1, t_conferences, "510", room_row);
  set_extension(ext[1], col_email_address, "mod@example.com");
  set_extension(ext[3], col_email_address, "third@example.com");
  set_extension(ext[3], col_lang_web, "de");
  int s = schedules.new_row(false);
  schedules.set(s, col_id, str(room, 1), false, false);
  schedules.set(s, col_name, str("Plan"), false, false);
  schedules.set(s, col_upin, str("246801"), false, false);
  schedules.set(s, col_mpin, str("135791"), false, false);
  schedules.set(s, col_start, str("1704465000"), false, false);
  schedules.set(s, col_end, str("1704468600"), false, false);
  schedules.set(s, col_moderator, str(ext[1], 1), false, false);
  schedules.set(s, col_emails, str("mod@example.com;203"), true, false);
  send_conference_requests(s);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "mod@example.com");
  EXPECT_EQ(sent[0].subject, "Invitation to the conference Plan");
  EXPECT_NE(sent[0].body.find("SUMMARY:Plan\r\n"), std::string::npos);
  EXPECT_NE(sent[0].body.find("PIN 135791 (moderator)"), std::string::npos)
      << sent[0].body;
  EXPECT_NE(sent[0].body.find("LOCATION:Phone 510\\, PIN 135791\r\n"),
            std::string::npos);
  EXPECT_EQ(sent[1].to, "third@example.com");
  EXPECT_EQ(sent[1].subject, "Einladung zur Konferenz Plan");
  EXPECT_NE(sent[1].body.find("PIN 246801 ein (Teilnehmer)"), std::string::npos)
      << sent[1].body;
  // The calendar entry has no language: the English values.
  std::string entry = t(conference_calendar_text(s));
  EXPECT_NE(entry.find("LOCATION:Phone 510\\, PIN 246801\r\n"),
            std::string::npos)
      << entry;
}

}  // namespace

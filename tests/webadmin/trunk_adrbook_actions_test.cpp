// Trunk, address book, conference and message actions.
#include <filesystem>
#include <fstream>
#include <string>

#include "action_fixture.h"
#include "callcontrol/voicemail_entries.h"
#include "config/setting_numbers.h"
#include "web/web_hooks.h"

namespace {

// Posts forms as a user, a domain administrator or the system administrator and checks who may
// change which trunk, address book entry, conference or message. A call of session decides who
// sends the posts after it, so its place among them matters. Rows are mostly put straight into the
// tables, then the actions run on them, and the results are read from the tables, the log, the
// recorded bus commands or the text of the answer. Hooks replaced for a test are global and are
// put back by that test.
struct trunk_adrbook_actions : form_actions_fixture {
  // User 0 leaves the owner column empty, which makes the entry part of the domain's shared book;
  // domain_book counts by the same rule. The row is written directly, so none of the actions'
  // checks apply to it.
  int entry(int domain, int user, const char* number, const char* speed) {
    int e = adrbook.new_row(false);
    adrbook.set(e, col_domain, n(domain), false, false);
    if (user) adrbook.set(e, col_user, n(user), false, false);
    adrbook.set(e, col_number, s(number), false, false);
    adrbook.set(e, col_first, s("F"), false, false);
    adrbook.set(e, col_speed, s(speed), true, false);
    return e;
  }
  int domain_book(int domain) {
    return adrbook.count2(col_domain, n(domain), col_user, str());
  }
};

TEST_F(trunk_adrbook_actions, trunk_rates_and_reregistration) {
  int rate = rates.new_row(false);
  rates.set(rate, col_trunk, n(t2), false, false);
  rates.set(rate, col_prefix, s("49"), true, false);
  // A domain administrator: not another domain's trunk.
  session(level_domain_admin, d1);
  // The right is switched on, so the refusals for t2 come from its domain and not from a missing
  // right.
  setting_values[setting_trunk_dom_admin] = str::t;
  post({{s("setrates"), s("1")},
        {s("trunk"), n(t2)},
        {s("rates"), s("Mobile,1,0.5\r\n")}});
  EXPECT_TRUE(rates.row_exists(rate));
  EXPECT_EQ(rates.count(col_trunk, n(t2)), 1);
  post({{s("trunkreg"), n(t2)}});
  EXPECT_TRUE(bus.named("ReregisterTrunk").empty());
  post({{s("setrates"), s("1")},
        {s("trunk"), n(t1)},
        {s("rates"), s("Mobile,1,0.5\r\nLand,2,0.1\r\n")}});
  EXPECT_EQ(rates.count(col_trunk, n(t1)), 2);
  post({{s("trunkreg"), n(t1)}});
  auto sent = bus.named("ReregisterTrunk");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].child("Name"), std::to_string(t1));
  EXPECT_TRUE(logged_at(
      "Web interface triggered reregistration of trunk " + std::to_string(t1),
      2));
  // The system administrator replaces any trunk's rates.
  session(level_system_admin, d1);
  post({{s("setrates"), s("1")},
        {s("trunk"), n(t2)},
        {s("rates"), s("Land,2,0.1\r\n")}});
  // The session is on d1 again, yet t2's rates change. The "49" row is gone and the one posted
  // record stands alone, so a post replaces the list and does not add to it.
  EXPECT_FALSE(rates.row_exists(rate));
  EXPECT_EQ(rates.count(col_trunk, n(t2)), 1);
  // Without the trunk right the domain administrator deletes nothing.
  setting_values[setting_trunk_dom_admin] = str::f;
  session(level_domain_admin, d1);
  post({{s("deletetrunk"), s("1")}, {s("trunk"), n(t1)}});
  post({{s("trunkreg"), n(t1)}});
  EXPECT_TRUE(trunks.row_exists(t1));
  // Still the one command sent earlier: the recorder keeps what it has seen, so another one would
  // make this 2.
  EXPECT_EQ(bus.named("ReregisterTrunk").size(), 1u);
}

TEST_F(trunk_adrbook_actions, speed_dials_stay_unique_in_the_domain) {
  session(level_domain_admin, d1);
  auto add = [this](const char* number, const char* speed) {
    post({{s("addadrbook"), s("1")},
          {s("type"), s("domain")},
          {s("number"), s(number)},
          {s("first"), s("A")},
          {s("last"), s("B")},
          {s("speed"), s(speed)}});
    return adrbook.find(col_display_number, s(number));
  };
  int first = add("2125550001", "*5");
  int second = add("2125550002", "*5");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  // The newest entry wins; the older one keeps its row and loses just the speed dial.
  EXPECT_EQ(adrbook.get(first, col_speed), str());
  EXPECT_EQ(adrbook.get(second, col_speed), s("*5"));
  EXPECT_EQ(adrbook.get(second, col_user), str());
  EXPECT_TRUE(logged_at(
      "Setting speed dial number: *5 is ambiguous, erasing old entry", 5));
  // A personal import with "*7" takes it from every entry of the domain,
  // not from another domain's.
  int shared7 = entry(d1, 0, "1", "*7");
  int personal7 = entry(d1, ext[2], "2", "*7");
  int foreign7 = entry(d2, 0, "3", "*7");
  session(level_user, d1, ext[1]);
  // The record holds first name, last name, number, speed dial and the value for col_cmc, here
  // split by semicolons.
  post({{s("loadadrbook"), s("1")},
        {s("csv"), s("Ann;Lee;212 555 0100;*7;42\r\n")}});
  int imported = adrbook.find2(col_user, n(ext[1]), col_speed, s("*7"));
  ASSERT_NE(imported, 0);
  EXPECT_EQ(adrbook.get(imported, col_cmc), s("42"));
  EXPECT_EQ(adrbook.get(imported, col_display_number), s("212 555 0100"));
  EXPECT_EQ(adrbook.get(shared7, col_speed), str());
  EXPECT_EQ(adrbook.get(personal7, col_speed), str());
  EXPECT_EQ(adrbook.get(foreign7, col_speed), s("*7"));
  // The row file holds its owner.
  adrbook.open(str("adrbook"));
  // The table has just been opened again, so an owner set in memory but not written to the file
  // would be missing.
  EXPECT_EQ(adrbook.get(imported, col_user), n(ext[1]));
}

TEST_F(trunk_adrbook_actions, imports_of_the_books) {
  int shared = entry(d1, 0, "100", "");
  int personal = entry(d1, ext[1], "101", "");
  session(level_domain_admin, d1);
  // "clear" for the domain book removes its entries only; a record with a
  // number but no name is skipped; a defused cell is read back.
  post({{s("loadadrbook"), s("1")},
        {s("type"), s("domain")},
        {s("clear"), s("true")},
        {s("csv"), s("Bob,Ray,2125550111,,\r\n"
                     ",,2125550112,,\r\n"
                     "'=cmd,X,2125550113,,\r\n")}});
  EXPECT_FALSE(adrbook.row_exists(shared));
  EXPECT_TRUE(adrbook.row_exists(personal));
  EXPECT_EQ(domain_book(d1), 2);
  int bob = adrbook.find(col_display_number, s("2125550111"));
  ASSERT_NE(bob, 0);
  EXPECT_EQ(adrbook.get(bob, col_name), s("Ray"));
  EXPECT_EQ(adrbook.find(col_display_number, s("2125550112")), 0);
  int cmd = adrbook.find(col_display_number, s("2125550113"));
  // A leading apostrophe keeps a spreadsheet from taking the cell as a formula; the import drops
  // it and stores "=cmd".
  EXPECT_EQ(adrbook.get(cmd, col_first), s("=cmd"));
  // The same number again changes the entry instead of adding one.
  post({{s("loadadrbook"), s("1")},
        {s("type"), s("domain")},
        {s("csv"), s("Bobby\tRay\t2125550111\r\n")}});
  // Entries are matched by number, so bob's row is reused and gets the new first name. This record
  // is split by tabs, the earlier ones by commas.
  EXPECT_EQ(domain_book(d1), 2);
  EXPECT_EQ(adrbook.get(bob, col_first), s("Bobby"));
  // A user may not import into the domain book.
  session(level_user, d1, ext[1]);
  post({{s("loadadrbook"), s("1")},
        {s("type"), s("domain")},
        {s("clear"), s("true")},
        {s("csv"), s("Eve;Bad;2125550199\r\n")}});
  // Clearing alone would leave 0, clearing and importing 1, importing alone 3, so 2 shows that
  // neither part ran.
  EXPECT_EQ(domain_book(d1), 2);
  EXPECT_EQ(adrbook.find(col_display_number, s("2125550199")), 0);
}

TEST_F(trunk_adrbook_actions, entries_of_others_are_left_alone) {
  int theirs = entry(d1, ext[2], "102", "");
  int shared = entry(d1, 0, "103", "");
  int foreign = entry(d2, 0, "104", "");
  // Kept to show that a refused change does not turn into a new entry of the user's own.
  int rows = adrbook.size();
  session(level_user, d1, ext[1]);
  post({{s("addadrbook"), s("1")},
        {s("adrbook"), n(theirs)},
        {s("number"), s("999")},
        {s("first"), s("Eve")}});
  post({{s("addadrbook"), s("1")},
        {s("type"), s("domain")},
        {s("adrbook"), n(shared)},
        {s("first"), s("Eve")}});
  EXPECT_EQ(adrbook.size(), rows);
  EXPECT_EQ(adrbook.get(theirs, col_first), s("F"));
  EXPECT_EQ(adrbook.get(shared, col_first), s("F"));
  for (int e : {theirs, shared, foreign}) post({{s("adrbookdel"), n(e)}});
  EXPECT_EQ(adrbook.size(), rows);
  // Its own entry: changed, then deleted.
  int own = entry(d1, ext[1], "105", "");
  post({{s("addadrbook"), s("1")},
        {s("adrbook"), n(own)},
        {s("number"), s("106")},
        {s("first"), s("Me")}});
  EXPECT_EQ(adrbook.get(own, col_first), s("Me"));
  post({{s("adrbookdel"), n(own)}});
  EXPECT_FALSE(adrbook.row_exists(own));
  // An administrator deletes the domain's entry, not another domain's.
  session(level_domain_admin, d1);
  post({{s("adrbookdel"), n(shared)}});
  post({{s("adrbookdel"), n(foreign)}});
  EXPECT_FALSE(adrbook.row_exists(shared));
  EXPECT_TRUE(adrbook.row_exists(foreign));
  // The search texts go to the session.
  post({{s("searchadrbook"), s("1")}, {s("search"), s("ann")}});
  EXPECT_EQ(stored().variables[s("search")], s("ann"));
  EXPECT_EQ(stored().variables[s("maxlen")], str());
}

TEST_F(trunk_adrbook_actions, conferences_answer_for_their_moderator) {
  int s1 = schedules.new_row(false);
  schedules.set(s1, col_moderator, n(ext[1]), false, false);
  // This value is part of the recording's file name, "conference4711.wav", which ties the file to
  // the schedule. The start and end set next are 3600 seconds apart, one hour.
  schedules.set(s1, col_mpin, s("4711"), false, false);
  schedules.set(s1, col_start, s("1798761600"), false, false);
  schedules.set(s1, col_end, s("1798765200"), true, false);
  std::filesystem::create_directories("recordings");
  // The explicit 16 keeps the four NUL bytes inside the header, where a C string would stop. With
  // "bytes" the file has 21, the Content-Length expected below.
  std::string wav = std::string("RIFF\0\0\0\0WAVEdata", 16) + "bytes";
  std::ofstream("recordings/conference4711.wav", std::ios::binary) << wav;
  // Not the moderator: the page, and the refusals logged.
  session(level_user, d1, ext[2]);
  // Someone who is not the moderator gets the normal page in place of the calendar or the sound.
  for (const char* action : {"sched_conf", "load_conf"}) {
    std::string page = post({{s(action), n(s1)}});
    EXPECT_NE(page.find("PAGE"), std::string::npos) << action;
  }
  post({{s("delete_conf"), n(s1)}});
  EXPECT_TRUE(schedules.row_exists(s1));
  EXPECT_TRUE(logged_at(
      "Cannot delete conference because ID does not match moderator ID", 2));
  session(level_user, d1, ext[1]);
  std::string answer = post({{s("sched_conf"), n(s1)}});
  EXPECT_NE(answer.find("Content-Type: text/calendar;charset=\"utf-8\""),
            std::string::npos);
  EXPECT_NE(answer.find("BEGIN:VCALENDAR"), std::string::npos);
  // The calendar has to be the whole answer; page text behind it would end up in the downloaded
  // file.
  EXPECT_EQ(answer.find("PAGE"), std::string::npos);
  answer = post({{s("load_conf"), n(s1)}});
  EXPECT_NE(answer.find("Content-Type: audio/wav"), std::string::npos);
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(wav.size())),
            std::string::npos);
  EXPECT_EQ(answer.find("PAGE"), std::string::npos);
  // Without its recording: the page.
  std::filesystem::remove("recordings/conference4711.wav");
  answer = post({{s("load_conf"), n(s1)}});
  EXPECT_NE(answer.find("PAGE"), std::string::npos);
  post({{s("delete_conf"), n(s1)}});
  EXPECT_FALSE(schedules.row_exists(s1));
}

TEST_F(trunk_adrbook_actions, messages_are_deleted_by_their_owner) {
  int m = messages.new_row(false);
  messages.set(m, col_user, n(ext[1]), true, false);
  static int recounted;
  recounted = 0;
  voicemail_entries saved = voicemail_calls;
  auto saved_mwi = web_hooks.mailbox_update_mwi;
  // The replacement deletes the row at once, so a vanished row shows that the action passed on the
  // right row number. Neither lambda captures anything, which is why recounted is a static.
  voicemail_calls.delete_message = [](int row) { messages.delete_row(row); };
  web_hooks.mailbox_update_mwi = [](int account) { recounted = account; };
  // An administrator of the same domain is still not the owner, and the message stays.
  session(level_domain_admin, d1, ext[2]);
  post({{s("msgdel"), n(m)}});
  EXPECT_TRUE(messages.row_exists(m));
  session(level_user, d1, ext[1]);
  post({{s("msgdel"), n(m)}});
  voicemail_calls = saved;
  web_hooks.mailbox_update_mwi = saved_mwi;
  EXPECT_FALSE(messages.row_exists(m));
  // The update has to be for the owner's account; 0 here would mean that it was never asked for.
  EXPECT_EQ(recounted, ext[1]);
}

}  // namespace

// The web lists of scheduled conferences: a moderator's bookings with their
// expiry, order, links and escaping, and the select element of the rooms.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/timezone.h"
#include "services/conference_schedules.h"

namespace {

// The fixture sets up one scheduled room, 510, and gives the icons short file names that can be
// recognised in the HTML. Bookings are schedules rows that name their room and their moderator by
// account number.
struct conference_lists : pbx_config {
  int room = 0;
  void SetUp() override {
    pbx_config::SetUp();
    // The real zone file is loaded because one test shows a start in America/New_York.
    std::ifstream f(std::string(DERAVUD_SOURCE_DIR) +
                    "/src/web/files/timezones.xml");
    std::stringstream zones;
    zones << f.rdbuf();
    timezones_parse(str(zones.str().c_str()));
    room = add_room(d1, "510", "Board", "scheduled");
    setting_values[setting_html_delete_transparent] = str("del.gif");
    setting_values[setting_html_calendar] = str("cal.gif");
    setting_values[setting_html_speaker_transparent] = str("spk.gif");
  }
  // The conferences row comes first, since the account stores its row number. The account number
  // is returned, and that is what a booking keeps as its room.
  int add_room(int domain, const char* alias, const char* name,
               const char* type) {
    int r = conferences.new_row(false);
    conferences.set(r, col_name, str(name), false, false);
    conferences.set(r, col_type, str(type), true, false);
    return add_account(domain, t_conferences, alias, r);
  }
  // A booking of the room moderated by the account; start and end as
  // seconds before now (an empty start when start_ago is negative).
  int booking(int moderator, const char* name, long start_ago, long end_ago,
              const char* mpin, bool recorded = false) {
    long now = long(now_seconds());
    int s = schedules.new_row(false);
    schedules.set(s, col_id, str(room, 1), false, false);
    schedules.set(s, col_name, str(name), false, false);
    schedules.set(s, col_upin, str("2468"), false, false);
    schedules.set(s, col_mpin, str(mpin), false, false);
    // A negative value leaves col_start unset, which stands for a booking without a fixed start.
    if (start_ago >= 0)
      schedules.set(s, col_start, str(std::to_string(now - start_ago).c_str()),
                    false, false);
    schedules.set(s, col_end, str(std::to_string(now - end_ago).c_str()), false,
                  false);
    schedules.set(s, col_moderator, str(moderator, 1), false, false);
    if (recorded) schedules.set(s, col_record, str::t, false, false);
    schedules.set(s, col_emails, str(), true, false);
    return s;
  }
  void forget_log() {
    static int marks = 0;
    // The number in the marker grows with each call, so no two marker lines are the same. The log
    // is then emptied under its mutex, and later counts start at zero.
    log_write(log_general, 0, str::format("test mark %d", ++marks), str::null);
    log_mutex.lock();
    log_entries.clear();
    log_mutex.unlock();
  }
  std::string list(int moderator) {
    std::map<str, str> v;
    // Links must be built on the bare page name: the leading slashes and the query of this value
    // do not appear in them.
    v[str("filename")] = str("//usr_conf.htm?x=1");
    return s(conference_list_html(v, str(moderator, 1)));
  }
  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos;
         p = text.find(part, p + 1))
      ++n;
    return n;
  }
};

TEST_F(conference_lists, bookings_expire_sort_and_link_back) {
  const long hour = 3600;
  // Gone ended 25 hours ago and Kept 23 hours ago, one on each side of the point where a booking
  // expires. The end counts, not the start: Kept started 24 hours ago.
  int gone = booking(ext[1], "Gone", 26 * hour, 25 * hour, "1001");
  int kept = booking(ext[1], "Kept", 24 * hour, 23 * hour, "1002");
  // Long over, but a recorded booking stays in the list and is marked with (R).
  int old = booking(ext[1], "Old", 900 * hour, 899 * hour, "1003", true);
  // A booking without a start does not expire either, even though its end is 999 hours back.
  int open = booking(ext[1], "Open", -1, 999 * hour, "1004");
  int other = booking(ext[2], "Other", 2 * hour, hour, "1005");
  std::string html = list(ext[1]);

  // Making the list is what deletes the expired row; no other call is needed.
  EXPECT_FALSE(schedules.row_exists(gone));
  EXPECT_EQ(count_log("Deleting expired conference Gone"), 1);
  // The booking of another moderator is left out of the list but stays in the table.
  EXPECT_TRUE(schedules.row_exists(other));
  EXPECT_EQ(html.find("Gone"), std::string::npos);
  EXPECT_EQ(html.find("Other"), std::string::npos);
  // Keys are the start texts: the empty start first, then by time.
  size_t at_open = html.find(">Open<"), at_old = html.find(">Old (R)<"),
         at_kept = html.find(">Kept<");
  // These must be asserted before the comparisons: a text that is not found gives npos, the
  // largest value, and would pass as being last.
  ASSERT_NE(at_open, std::string::npos) << html;
  ASSERT_NE(at_old, std::string::npos) << html;
  ASSERT_NE(at_kept, std::string::npos) << html;
  EXPECT_LT(at_open, at_old);
  EXPECT_LT(at_old, at_kept);
  // The row classes alternate from the first, so three bookings give 1, 2, 1.
  EXPECT_EQ(count(html, "<tr class=\"dual_row1\">"), 2);
  EXPECT_EQ(count(html, "<tr class=\"dual_row2\">"), 1);
  // Both links carry the number of the schedules row, not the room or a position in the list.
  for (int row : {kept, old, open}) {
    std::string n = std::to_string(row);
    EXPECT_NE(html.find("<A href=\"usr_conf.htm?delete_conf=" + n +
                        "\"><IMG src=\"del.gif\"></A> <A "
                        "href=\"usr_conf.htm?sched_conf=" +
                        n + "\"><IMG src=\"cal.gif\"></A>"),
              std::string::npos)
        << row << html;
  }
  // The columns are room number, moderator PIN and user PIN, in this order: 1002 is the mpin of
  // Kept and 2468 the upin that all bookings share.
  EXPECT_NE(html.find("<TD>510</TD><TD>1002</TD><TD>2468</TD>"),
            std::string::npos);
  // Old is marked as recorded, but there is no file for it, so no link is offered.
  EXPECT_EQ(html.find("load_conf"), std::string::npos);
  // A second showing deletes nothing more.
  forget_log();
  // The remaining bookings come out unchanged, which shows that listing has no further effect on
  // them.
  EXPECT_EQ(list(ext[1]), html);
  EXPECT_EQ(count_log("Deleting expired conference Gone"), 0);
}

TEST_F(conference_lists, start_shown_in_the_moderators_zone) {
  set_extension(ext[1], col_tz, "America/New_York");
  // It ends right now, so it cannot have expired when the list is made.
  int s = booking(ext[1], "Plan", 0, 0, "1001");
  schedules.set(s, col_start, str("1704465000"), true, false);  // 2024-01-05
  // 1704465000 is 14:30 UTC on that day. New York is five hours behind in January, which gives
  // 09:30.
  EXPECT_NE(list(ext[1]).find("<TD>01/05/2024 09:30:00</TD>"),
            std::string::npos)
      << list(ext[1]);
}

TEST_F(conference_lists, same_start_keeps_the_higher_row) {
  int first = booking(ext[1], "First", 60, 0, "1001");
  int second = booking(ext[1], "Second", 0, 0, "1002");
  // The list is keyed by the start text, so equal starts share one key and the later row takes the
  // place of the earlier one.
  schedules.set(second, col_start, schedules.get(first, col_start), true,
                false);
  std::string html = list(ext[1]);
  EXPECT_EQ(html.find("First"), std::string::npos);
  EXPECT_NE(html.find("Second"), std::string::npos);
}

TEST_F(conference_lists, recording_link_only_for_a_file_with_bytes) {
  // The moderator PIN 7001 names the file: recordings/conference7001.wav.
  int s = booking(ext[1], "Rec", 60, 0, "7001");
  // The result is not checked, as the directory may be there from an earlier run.
  mkdir("recordings", 0700);
  // Opening the stream creates or empties the file, so it exists with no bytes; existence alone
  // must not bring up the link.
  std::ofstream("recordings/conference7001.wav");  // empty
  EXPECT_EQ(list(ext[1]).find("load_conf"), std::string::npos);
  // The temporary stream closes at the end of the statement, so the four bytes are in the file
  // before the list looks at its size.
  std::ofstream("recordings/conference7001.wav") << "RIFF";
  EXPECT_NE(list(ext[1]).find(
                " <A href=\"usr_conf.htm?load_conf=" + std::to_string(s) +
                "\"><IMG src=\"spk.gif\"></A></TD>"),
            std::string::npos)
      << list(ext[1]);
}

TEST_F(conference_lists, texts_are_escaped) {
  // In the shown text the angle brackets, the ampersand and the dollar sign become character
  // references, while the quote stays as it is.
  booking(ext[1], "<script>x&$d\"", 60, 0, "1001");
  std::map<str, str> v;
  v[str("filename")] = str("/a\"b$d.htm");
  std::string html = s(conference_list_html(v, str(ext[1], 1)));
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_NE(html.find("&#60;script&#62;x&#38;&#36;d\""), std::string::npos)
      << html;
  // Inside the href the quote has to be escaped as well, or it would end the attribute.
  EXPECT_NE(html.find("href=\"a&#34;b&#36;d.htm?delete_conf="),
            std::string::npos)
      << html;
  // One booking has one delete icon; the $d in the name and in the page name adds no second one.
  EXPECT_EQ(count(html, "del.gif"), 1);
}

TEST_F(conference_lists, select_offers_the_scheduled_rooms_of_the_domain) {
  // 511 has no name and is shown by its number alone. 512 is not scheduled and 520 is in the other
  // domain, so neither is offered.
  add_room(d1, "511", "", "scheduled");
  add_room(d1, "512", "Ad hoc", "");
  add_room(d2, "520", "Elsewhere", "scheduled");
  add_room(d1, "513", "R&D <1>", "scheduled");
  // The last argument does not appear as long as there is a room to offer.
  EXPECT_EQ(s(conference_select_html(ext[1], str("room"), str("None"))),
            "<SELECT id=\"room\" name=\"room\" class=\"cselectText\">\r\n"
            "<OPTION value=\"510\">Board (510)</OPTION>\r\n"
            "<OPTION value=\"511\">511</OPTION>\r\n"
            "<OPTION value=\"513\">R&#38;D &#60;1&#62; (513)</OPTION>\r\n"
            "</SELECT>\r\n");
  int lone = add_extension(d2, "601");
  // Room 520 is turned into another type, which leaves d2 without a scheduled room. The users row
  // of the account leads to the conferences row to change.
  conferences.set(
      users.get(find_account(d2, str("520"), false), col_id).to_int(), col_type,
      str("adhoc"), true, false);
  // With no room left, the select has a single option with the value "-" and the given text. Both
  // that text and the id are escaped.
  EXPECT_EQ(s(conference_select_html(lone, str("r\""), str("No <room>"))),
            "<SELECT id=\"r&#34;\" name=\"r&#34;\" class=\"cselectText\">\r\n"
            "<OPTION value=\"-\">No &#60;room&#62;</OPTION>\r\n"
            "</SELECT>\r\n");
}

}  // namespace

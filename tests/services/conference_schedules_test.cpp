// Scheduled conferences: the form's dates and times, the PINs, the booking
// and its failures, the calendar texts (golden and through a real
// iCalendar parser), the invitations and the deletion.
#include "services/conference_schedules.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../callcontrol/leg_fixture.h"
#include "../support/shell.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/hash.h"
#include "foundation/timezone.h"
#include "services/conference.h"

namespace {

// One message caught by the send stub that SetUp installs. The entries of mails stand in the order
// of sending, so a test can tie mails[0] to the first address of a booking.
struct mail {
  int domain;
  std::string to, subject, type, encoding, body;
};
std::vector<mail> mails;

// "$name" words of the template replaced by the variables.
str expand(const str& text, std::map<str, str>& v, const str&) {
  std::string out = std::string(text.data(), size_t(text.length()));
  for (auto& [k, val] : v) {
    std::string key = "$" + std::string(k.data(), size_t(k.length()));
    std::string value(val.data(), size_t(val.length()));
    // The search restarts at the beginning after each replacement, so a word used twice is
    // replaced twice. It ends just because no value holds its own "$key"; a booking named "$name"
    // would loop forever here. Words without a variable stay in the text as they are.
    for (size_t at; (at = out.find(key)) != std::string::npos;)
      out.replace(at, key.size(), value);
  }
  return str(out.c_str());
}

// Gives each test a scheduled room 510 in domain d1, with ext[1] as moderator in New York time,
// and replaces the mail functions so that what would be sent lands in mails.
struct schedules_test : leg_fixture {
  int room = 0, room_row = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    // The New York times expected below rest on the zone table of the source tree, including its
    // change to daylight saving time.
    std::ifstream f(std::string(DERAVUD_SOURCE_DIR) +
                    "/src/web/files/timezones.xml");
    std::stringstream s;
    s << f.rdbuf();
    timezones_parse(str(s.str().c_str()));
    room_row = conferences.new_row(false);
    // The comma in the room name has to come out as "Board\, room" in a calendar text, where a
    // bare comma separates values.
    conferences.set(room_row, col_name, str("Board, room"), false, false);
    conferences.set(room_row, col_type, str("scheduled"), true, false);
    room = add_account(d1, t_conferences, "510", room_row);
    // The template mixes bare commas with one already written as "\,". Escaping leaves a backslash
    // alone and puts another before the comma, so "$number\," ends up as "510\\," in the expected
    // texts.
    voicemail_calls.get_email_template = [](int, const str&) {
      return str(
          "SUBJECT: Invitation $name\r\nSUMMARY: $name, $room\r\n"
          "DESCRIPTION: Call $number\\, PIN $pin as $role in $lang\r\n"
          "LOCATION: $number\r\n");
    };
    voicemail_calls.expand_email_template = expand;
    // The vector is global and outlives the fixture; without this, the counts of one test would
    // include the mails of the test before.
    mails.clear();
    voicemail_calls.send_email_to_address =
        [](int domain, const str& to, const str& subject, const str& type,
           const str& encoding, const str& body) {
          mails.push_back(
              {domain, t(to), t(subject), t(type), t(encoding), t(body)});
          return true;
        };
    // Accepts text with an "@" behind at least one character. "203" therefore fails as an address
    // and is left to be found as an account, and "not an address" fails as well.
    voicemail_calls.parse_email_address = [](const str& text, str& name,
                                             str& address) {
      name.clear();
      address = text;
      return !text.empty() && text.find(str("@")) > 0;
    };
    set_extension(ext[1], col_email_address, "mod@example.com; other@x");
    set_extension(ext[1], col_tz, "America/New_York");
  }
  // Writes a schedule row directly, without create_scheduled_conference, so no mail goes out and
  // both PINs are known. The times are 14:30 to 15:30 UTC on 5 January 2024, which is 9:30 to
  // 10:30 in New York.
  int booking(const char* emails, const char* name = "Plan") {
    int s = schedules.new_row(false);
    schedules.set(s, col_id, str(room, 1), false, false);
    schedules.set(s, col_name, str(name), false, false);
    schedules.set(s, col_upin, str("246801"), false, false);
    schedules.set(s, col_mpin, str("135791"), false, false);
    schedules.set(s, col_start, str("1704465000"), false, false);
    schedules.set(s, col_end, str("1704468600"), false, false);
    schedules.set(s, col_moderator, str(ext[1], 1), false, false);
    schedules.set(s, col_emails, str(emails), true, false);
    return s;
  }
};

// Dates are month/day/year and times are read in the given zone; 0 is the answer for anything
// refused. The year "9" means 2009, the empty piece in "1//5/2024" is skipped, and a single "p"
// counts as PM.
TEST_F(schedules_test, ParseConferenceTime) {
  const str ny("America/New_York");
  struct kase {
    const char* date;
    const char* time;
    // Seconds since 1970 in UTC. New York midnight of 5 January 2024 is 1704430800, so "1:5:7"
    // gives that plus 3907, while "12:30 AM" gives plus 1800 and "12:30 PM" plus 45000.
    unsigned want;
  } cases[] = {
      {"12/24/9", "9:30", 1261665000},
      {"1//5/2024", "9:30PM", 1704508200},
      {"1/5/24", "12:30 PM", 1704475800},
      {"1/5/24", "12:30 AM", 1704432600},
      {"1/5/24", "1:5:7", 1704434707},
      {"1/5/24", "9:30 p", 1704508200},
      {"1052024", "9:30", 0},
      {"13/5/24", "9:30", 0},
      {"1/32/24", "9:30", 0},
      {"1/5/24", "24:00", 0},
      {"1/5/2100", "9:30", 0},
      {"3/10/24", "2:30", unsigned(zone_make_time(ny, 2024, 3, 10, 2, 30, 0))},
  };
  // The last case lies in the hour that New York skips in spring: 2:30 on 10 March 2024 does not
  // exist. The test asks just that the parser agrees with zone_make_time there.
  for (const kase& c : cases)
    EXPECT_EQ(parse_conference_time(ny, str(c.date), str(c.time)), c.want)
        << c.date << " " << c.time;
  // An empty time is refused although an empty date is not. The logged text ends in a blank
  // because the empty time follows the date.
  EXPECT_EQ(parse_conference_time(ny, str("1/5/24"), str()), 0u);
  EXPECT_TRUE(logged_at("Invalid time 1/5/24 ", 5));
  // An empty date is today.
  int offset, year, weekday, month, day, hour, minute, second;
  zone_local_time(unsigned(now_seconds()), ny, offset, year, weekday, month,
                  day, hour, minute, second);
  // Today is the day in the zone, not in UTC: at 02:00 UTC it is still the day before in New York,
  // and the result must fall on that earlier day.
  EXPECT_EQ(parse_conference_time(ny, str(), str("10:00")),
            unsigned(zone_make_time(ny, year, month, day, 10, 0, 0)));
}

// PINs are drawn at random, so each length is tried fifty times; a single draw could miss a
// leading zero by luck.
TEST_F(schedules_test, PinsAreUniqueAndNeverStartWithZero) {
  for (int length : {4, 6, 9}) {
    for (int i = 0; i < 50; ++i) {
      str pin = generate_conference_pin(length, str());
      ASSERT_EQ(pin.length(), length);
      EXPECT_NE(pin[0], '0');
      // A drawn PIN has to pass the same check that a room applies to a moderator PIN later, or
      // the booking could not be entered.
      EXPECT_TRUE(usable_moderator_pin(pin));
    }
  }
  // An empty, too short or unreadable length becomes 6, and 12 is cut to 9.
  EXPECT_EQ(conference_pin_length(str("")), 6);
  EXPECT_EQ(conference_pin_length(str("3")), 6);
  EXPECT_EQ(conference_pin_length(str("x")), 6);
  EXPECT_EQ(conference_pin_length(str("12")), 9);
  // One digit: every draw of another room's PINs is taken.
  for (char c = '1'; c <= '9'; ++c) {
    int s = schedules.new_row(false);
    schedules.set(s, col_id, str("999"), false, false);
    schedules.set(s, col_upin, str(c, 1), true, false);
  }
  // With 1 to 9 taken and a leading zero excluded, no one-digit PIN is left. The generator then
  // gives up with an empty text instead of handing out a duplicate, so a caller has to expect an
  // empty PIN.
  EXPECT_EQ(t(generate_conference_pin(1, str())), "");
}

// Each case breaks one argument and must leave neither a row nor a mail behind. An end equal to
// the start is refused, whereas an end before the start is taken as the next day in the following
// test.
TEST_F(schedules_test, BookingFailuresStoreNothing) {
  struct kase {
    // A null pointer stands for the valid user ext[1], whose number is not known when the table is
    // written.
    const char* user;
    const char* room;
    const char* date;
    const char* start;
    const char* end;
    const char* log;
  } cases[] = {
      {"0", "510", "1/5/24", "9:30", "10:30",
       "Creating conference: User not found"},
      {"", "510", "1/5/24", "9:30", "10:30",
       "Creating conference: User not found"},
      {nullptr, "599", "1/5/24", "9:30", "10:30",
       "Conference room 599 not found"},
      {nullptr, "202", "1/5/24", "9:30", "10:30",
       "Account 202 is not a conference"},
      {nullptr, "510", "105", "9:30", "10:30",
       "Setup conference: Time specification not okay"},
      {nullptr, "510", "1/5/24", "9:30", "9:30",
       "Setup conference: Time specification not okay"},
      {nullptr, "510", "1/5/24", "", "9:30",
       "Setup conference: Time specification not okay"},
  };
  std::string user = std::to_string(ext[1]);
  for (const kase& c : cases) {
    // Several cases expect the same text, so a line left from the case before would let a silent
    // failure pass.
    forget_log();
    create_scheduled_conference(
        str(c.user ? c.user : user.c_str()), str(c.room), str(c.date),
        str(c.start), str(c.end), str("x"), str("a@b.example"), str::f);
    EXPECT_TRUE(logged_at(c.log, 5)) << c.log;
    EXPECT_EQ(schedules.row_count(), 0) << c.log;
    EXPECT_TRUE(mails.empty()) << c.log;
  }
}

TEST_F(schedules_test, BookingStoresTheRowAndInvites) {
  // Length 4 differs from the default of 6, which shows that the booking takes the PIN length from
  // its room.
  conferences.set(room_row, col_length, str("4"), true, false);
  create_scheduled_conference(str(ext[1], 1), str("510"), str("1/5/24"),
                              str("11:00 PM"), str("1:00 AM"), str("Night"),
                              str("mod@example.com;203"), str::t);
  ASSERT_EQ(schedules.row_count(), 1);
  int s = schedules.first_row();
  EXPECT_EQ(t(schedules.get(s, col_id)), std::to_string(room));
  EXPECT_EQ(t(schedules.get(s, col_name)), "Night");
  EXPECT_EQ(schedules.get(s, col_upin).length(), 4);
  EXPECT_EQ(schedules.get(s, col_mpin).length(), 4);
  // The PIN typed decides the role, and a scheduled room takes equal PINs as the participant's, so
  // with two equal PINs nobody could become chair.
  EXPECT_NE(schedules.get(s, col_upin), schedules.get(s, col_mpin));
  unsigned from = schedules.get(s, col_start).to_unsigned();
  EXPECT_EQ(from, 1704513600u);  // 23:00 New York
  // 1:00 AM on the same date would be 1704434400, before the start; one day more gives 1704520800,
  // two hours after 1704513600.
  EXPECT_EQ(schedules.get(s, col_end).to_unsigned(), from + 7200)
      << "an end before the start is on the next day";
  EXPECT_EQ(t(schedules.get(s, col_moderator)), std::to_string(ext[1]));
  EXPECT_EQ(t(schedules.get(s, col_emails)), "mod@example.com;203");
  EXPECT_EQ(t(schedules.get(s, col_record)), "true");
  ASSERT_EQ(mails.size(), 2u);
  // 203 has no address: addressed by its name, in its own language.
  EXPECT_EQ(mails[1].to, "203");
  // The entry that equals the moderator's own address gets the moderator PIN and role; the other
  // invited person gets the participant PIN and must not see this one.
  EXPECT_NE(mails[0].body.find("PIN " + t(schedules.get(s, col_mpin)) +
                               " as moderator"),
            std::string::npos);
  EXPECT_NE(
      mails[1].body.find("PIN " + t(schedules.get(s, col_upin)) + " as user"),
      std::string::npos);
}

// Compares whole texts, so a changed property, order or line end in either calendar form shows up
// here. The entry "203" is resolved to the address of that account, and the mails follow the order
// of the list.
TEST_F(schedules_test, RequestAndPublishTexts) {
  set_extension(ext[3], col_email_address, "third@example.com");
  int s = booking("203; mod@example.com");
  send_conference_requests(s);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].to, "third@example.com");
  EXPECT_EQ(mails[1].to, "mod@example.com");
  EXPECT_EQ(mails[0].type,
            "text/calendar; method=REQUEST;\r\n charset=\"utf-8\"");
  EXPECT_EQ(mails[0].encoding, "8bit");
  EXPECT_EQ(mails[0].domain, d1);
  EXPECT_EQ(mails[0].subject, "Invitation Plan");
  // The UID is built from domain, room number and moderator PIN. It stays the same for each
  // sending of a booking and differs between two bookings of one room, as their moderator PINs
  // differ.
  std::string uid = t(to_upper(md5_hex(str("d1.example:510:135791"))));
  // The expected request with PIN and role left open. The language between " in " and the line end
  // is empty and is inserted by the caller.
  auto request = [&](const std::string& pin, const std::string& role) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"
           "PRODID:-//PBX/3.5.0.3301//EN\r\nBEGIN:VEVENT\r\n"
           "ORGANIZER:MAILTO:mod@example.com\r\n"
           "ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=FALSE:MAILTO:third@example."
           "com\r\n"
           "ATTENDEE;ROLE=CHAIR;RSVP=FALSE:MAILTO:mod@example.com\r\n"
           "DTSTART:20240105T143000Z\r\nDTEND:20240105T153000Z\r\n"
           "DTSTAMP:now\r\n"
           "SUMMARY:Plan\\, Board\\, room\r\n"
           "DESCRIPTION:Call 510\\\\, PIN " +
           pin + " as " + role +
           " in \r\n"
           "LOCATION:510\r\nUID:" +
           uid +
           " \r\nSTATUS:CONFIRMED\r\nSEQUENCE:1\r\nTRANSP:OPAQUE\r\n"
           "CLASS:PUBLIC\r\nPRIORITY:5\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\n"
           "ACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  // The stamp is the time of sending.
  auto stamped = [](std::string text) {
    // The 8 skips "DTSTAMP:" itself. The stamp must have the 16 characters of a form like
    // 20240105T143000Z before "now" takes its place.
    size_t at = text.find("DTSTAMP:") + 8;
    std::string stamp = text.substr(at, text.find("\r\n", at) - at);
    EXPECT_EQ(stamp.size(), 16u);
    return text.replace(at, stamp.size(), "now");
  };
  std::string lang = t(user_language(ext[3]));
  std::string first = request("246801", "user");
  first.insert(first.find(" in \r\n") + 4, lang);
  EXPECT_EQ(stamped(mails[0].body), first);
  std::string publish = stamped(t(conference_calendar_text(s)));
  // The published text shows the participant PIN and role; the moderator PIN appears in it just as
  // part of the hashed UID.
  std::string want = request("246801", "user");
  want.replace(want.find("METHOD:REQUEST"), 14, "METHOD:PUBLISH");
  // The entry sets no language.
  want.insert(want.find(" in \r\n") + 4, "$lang");
  // Cuts from ORGANIZER up to DTSTART, which takes out the organizer and both attendee lines: the
  // published entry names no mail address.
  size_t from = want.find("ORGANIZER");
  want.erase(from, want.find("DTSTART") - from);
  EXPECT_EQ(publish, want);
}

// A moderator without a usable address does not stop the invitations; the mail goes out and just
// lacks the organizer line.
TEST_F(schedules_test, NoModeratorAddressNoOrganizer) {
  set_extension(ext[1], col_email_address, "not an address");
  send_conference_requests(booking("x@example.com"));
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].body.find("ORGANIZER"), std::string::npos);
  EXPECT_NE(
      mails[0].body.find(
          "ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=FALSE:MAILTO:x@example.com"),
      std::string::npos);
}

// Three bookings that send nothing: no addresses, no start time and no moderator. Without a start
// the calendar text is empty too, and the missing moderator is logged.
TEST_F(schedules_test, NothingToSend) {
  send_conference_requests(booking(""));
  int s = booking("a@example.com");
  schedules.set(s, col_start, str(""), true, false);
  send_conference_requests(s);
  EXPECT_EQ(t(conference_calendar_text(s)), "");
  EXPECT_TRUE(mails.empty());
  int s2 = booking("a@example.com");
  schedules.set(s2, col_moderator, str(""), true, false);
  send_conference_requests(s2);
  EXPECT_TRUE(mails.empty());
  EXPECT_TRUE(logged_at(
      "Cannot send conference invitation because there is no moderator", 5));
}

TEST_F(schedules_test, IcalEscapeText) {
  struct kase {
    // For the 200 characters the expected text stays unused, as that case is checked by its
    // folding and leaves the loop early.
    std::string in, out;
  } cases[] = {
      {"a,b", "a\\,b"}, {"a\nb", "a\\nb"},           {"a\rb", "a\\rb"},
      {"a\\b", "a\\b"}, {std::string(200, 'x'), ""}, {"", ""},
  };
  for (const kase& c : cases) {
    std::string got = t(ical_escape_text(str(c.in.c_str())));
    if (c.in.size() == 200) {
      // Cut every 60 bytes, each continuation starting with blanks.
      EXPECT_EQ(got.substr(0, 62), std::string(60, 'x') + "\r\n");
      EXPECT_EQ(got[62], ' ');
      continue;
    }
    EXPECT_EQ(got, c.out) << c.in;
  }
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  std::string folded = t(ical_escape_text(str(words.c_str())));
  size_t line_start = 0;
  for (size_t at; (at = folded.find("\r\n", line_start)) != std::string::npos;
       line_start = at + 2) {
    // The distance counts the leading blanks of a continuation too, so those lines also stay
    // within 60.
    EXPECT_LE(at - line_start, 60u);
    EXPECT_EQ(folded[at + 2], ' ');
  }
  EXPECT_EQ(t(ical_time_utc(str("1704465000"))), "20240105T143000Z");
}

// Both texts read by python3-icalendar into one event with the booking's
// values; hostile booking fields add no property.
TEST_F(schedules_test, RealParserReadsOneEvent) {
  // The line breaks in the second address and in the name would each start a new ATTENDEE line if
  // they reached the text unchanged. The first address is valid and must still get its mail.
  int s = booking("mod@example.com;x\r\nATTENDEE:MAILTO:evil@example.com",
                  "x\r\nATTENDEE:MAILTO:evil@example.com");
  send_conference_requests(s);
  ASSERT_EQ(mails.size(), 1u);
  std::vector<std::string> texts = {mails[0].body,
                                    t(conference_calendar_text(s))};
  for (const std::string& text : texts) {
    std::ofstream("event.ics", std::ios::binary) << text;
    int status = 0;
    // The script stands in single quotes for the shell and so uses double quotes inside. A failed
    // assert gives a nonzero status, and its message arrives in the output through "2>&1".
    std::string out = shell_output(
        "/usr/bin/python3 -c '"
        "import icalendar\n"
        "c = icalendar.Calendar.from_ical(open(\"event.ics\",\"rb\").read())\n"
        "ev = [e for e in c.walk(\"VEVENT\")]\n"
        "assert len(ev) == 1, len(ev)\n"
        "e = ev[0]\n"
        "a = e.get(\"ATTENDEE\")\n"
        "a = [] if a is None else (a if isinstance(a, list) else [a])\n"
        "print(e.decoded(\"DTSTART\").isoformat())\n"
        "print(e.decoded(\"DTEND\").isoformat())\n"
        "print(str(e.get(\"SUMMARY\")))\n"
        "print(str(e.get(\"UID\")))\n"
        "print(len(a))\n"
        "print(\"|\".join(sorted(e.keys())))\n"
        "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out << text;
    std::vector<std::string> lines;
    std::stringstream ss(out);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    // The script prints six values, one per line; a line break left in the summary would add a
    // line and fail here.
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "2024-01-05T14:30:00+00:00");
    EXPECT_EQ(lines[1], "2024-01-05T15:30:00+00:00");
    // The carriage return and the line feed of the name became one blank each, and the parser has
    // turned "\," back into a comma.
    EXPECT_EQ(lines[2], "x  ATTENDEE:MAILTO:evil@example.com, Board, room");
    EXPECT_EQ(lines[3],
              t(to_upper(md5_hex(str("d1.example:510:135791")))) + " ");
    bool request = text.find("METHOD:REQUEST") != std::string::npos;
    // The request lists the moderator as its one attendee, and the published form lists none.
    EXPECT_EQ(lines[4], request ? "1" : "0") << "no attendee from a name";
    EXPECT_EQ(lines[5].find("ORGANIZER") != std::string::npos, request);
  }
  EXPECT_TRUE(logged_at(
      "Conference invitation: address with control characters skipped", 5));
}

TEST_F(schedules_test, DeleteRemovesTheRecording) {
  mkdir("recordings", 0700);
  // The file name is made of the moderator PIN of the booking. The file has to exist first, or its
  // absence afterwards would prove nothing.
  std::ofstream("recordings/conference135791.wav") << "r";
  int s = booking("");
  delete_conference_schedule(s);
  EXPECT_FALSE(schedules.row_exists(s));
  struct stat st;
  EXPECT_NE(stat("recordings/conference135791.wav", &st), 0);
  // The second booking has the same PIN but no recording any more. A conference that was never
  // recorded is normal, so its deletion must not log a failed removal.
  int s2 = booking("");
  forget_log();
  delete_conference_schedule(s2);
  EXPECT_FALSE(schedules.row_exists(s2));
  EXPECT_EQ(count_log("Cannot remove file recordings/conference135791.wav"), 0);
}

}  // namespace

// The calendar texts of a booking (METHOD:REQUEST per invitee, by e-mail,
// and METHOD:PUBLISH for download) and their values from the template
// "email_conference.txt".
#include <map>
#include <vector>

#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/timezone.h"
#include "services/conference_schedules.h"

namespace {

// Turns one booking into calendar text, either mailed to each invitee or returned for download.
// load_booking reads the schedule, its moderator and its room into a booking, or reports that
// there is nothing to send. expand_template then fills the mail template with the name, number and
// PIN, and calendar_text picks lines out of that result by their keys and sets them between the
// fixed calendar lines. The mailed form repeats the last two steps for each invitee, because PIN
// and language can differ, while the download is made once with the user PIN.
const str template_name("email_conference.txt");
const str line_space(" \t\r\n");
const int description_width = 60;
// The line break followed by a blank folds the header, so the charset still belongs to the same
// value.
const str calendar_request_type(
    "text/calendar; method=REQUEST;\r\n charset=\"utf-8\"");

void log_booking(const str& text) {
  if (log_enabled(log_app, 5)) log_write(log_app, 5, text, str::null);
}

bool has_control(const str& text) {
  for (int i = 0; i < text.length(); ++i)
    if (text[i] < 0x20 || text[i] == 0x7F) return true;
  return false;
}

str blank_controls(const str& text) {
  // A line end inside the booking's name would begin a new line in the filled template, where
  // template_value could take it for a field.
  str out = text;
  for (int i = 0; i < out.length(); ++i)
    if (out[i] < 0x20 || out[i] == 0x7F) out.set_char(i, ' ');
  return out;
}

// "," and line ends escaped, not folded.
str ical_escape(const str& text) {
  str out;
  for (int i = 0; i < text.length(); ++i) {
    char c = char(text[i]);
    if (c == ',')
      out += "\\,";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// The value after the first colon of the first line named key (any case).
str template_value(const str& text, const char* key) {
  str name(key);
  str rest = text;
  while (!rest.empty()) {
    str line = rest.pop_line();
    // The first colon ends the key, so a value may contain more: "LOCATION: sip:41" gives
    // "sip:41". Lines without a colon are passed over, and a key that is not found gives empty
    // text.
    int colon = line.find(str(":"));
    if (colon < 0) continue;
    if (trim(line.left(colon), line_space).equals_nocase(name))
      return trim(line.substr(colon + 1), line_space);
  }
  return str();
}

// Everything a calendar text of the booking needs.
struct booking {
  int row = 0;
  int room = 0;
  int moderator = 0;
  int domain = 0;
  // Empty when the moderator has no address that parses; the text then has no organizer, and no
  // invitee is marked as chair.
  str moderator_address;
  str number;
  str start, end, stamp;
  str uid;
  str default_language;
};

// False (nothing to send) without times or without a moderator.
bool load_booking(int schedule, bool publish, booking& b) {
  b.row = schedule;
  if (schedules.get(schedule, col_start).empty() ||
      schedules.get(schedule, col_end).empty())
    return false;
  b.moderator = schedules.get(schedule, col_moderator).to_int();
  if (!b.moderator) {
    log_booking(
        str("Cannot send conference invitation because there is no "
            "moderator"));
    return false;
  }
  b.room = schedules.get(schedule, col_id).to_int();
  b.domain = user_domain(b.moderator);
  // The setting may list several addresses separated by ";"; the first one is used.
  str first =
      trim(get_extension_setting(b.moderator, col_email_address).field(0, ';'),
           line_space);
  str display;
  if (!voicemail_calls.parse_email_address(first, display, b.moderator_address))
    b.moderator_address.clear();
  b.start = ical_time_utc(schedules.get(schedule, col_start));
  b.end = ical_time_utc(schedules.get(schedule, col_end));
  b.stamp = ical_time_utc(str(unsigned(now_seconds()), 1));
  b.number =
      publish ? trunk_caller_number(b.room, 0, false, str()) : user_ani(b.room);
  // The alias stands in when the lookup above finds no number.
  if (b.number.empty()) b.number = user_alias_name(b.room);
  str domain_text = domain_name(b.domain);
  str mpin = schedules.get(schedule, col_mpin);
  // The times are not part of the hash, so a booking moved to another hour keeps its UID, while a
  // new moderator PIN or number gives another one.
  b.uid = to_upper(
      md5_hex(str::format("%s:%s:%s", &domain_text, &b.number, &mpin)));
  int room_row = users.get(b.room, col_id).to_int();
  b.default_language = conferences.get(room_row, col_language);
  if (b.default_language.empty())
    b.default_language = domain_language(b.domain);
  return true;
}

str expand_template(const booking& b, bool moderator, const str& language,
                    bool publish) {
  std::map<str, str> v;
  int room_row = users.get(b.room, col_id).to_int();
  v[str("name")] = blank_controls(schedules.get(b.row, col_name));
  v[str("room")] = conferences.get(room_row, col_name);
  v[str("number")] = b.number;
  // An invitee recognised as the moderator gets the moderator PIN, others the user PIN; the
  // download passes false and so carries the user PIN.
  v[str("pin")] = schedules.get(b.row, moderator ? col_mpin : col_upin);
  v[str("role")] = str(moderator ? "moderator" : "user");
  if (!publish) v[str("lang")] = language;
  return voicemail_calls.expand_email_template(
      voicemail_calls.get_email_template(b.domain, template_name), v,
      template_name);
}

// The calendar text; attendees empty and method "PUBLISH" for the entry.
str calendar_text(const booking& b, const str& method, const str& attendees,
                  const str& values) {
  str t("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n");
  t += "METHOD:" + method + str::crlf;
  t += "PRODID:-//PBX/3.5.0.3301//EN\r\nBEGIN:VEVENT\r\n";
  if (method == "REQUEST") {
    if (!b.moderator_address.empty())
      t += "ORGANIZER:MAILTO:" + b.moderator_address + str::crlf;
    t += attendees;
  }
  t += "DTSTART:" + b.start + str::crlf;
  t += "DTEND:" + b.end + str::crlf;
  t += "DTSTAMP:" + b.stamp + str::crlf;
  t += "SUMMARY:" + ical_escape(template_value(values, "SUMMARY")) + str::crlf;
  // The description goes through the wrapping form; summary and location are escaped but not
  // wrapped.
  t +=
      "DESCRIPTION:" + ical_escape_text(template_value(values, "DESCRIPTION")) +
      str::crlf;
  t +=
      "LOCATION:" + ical_escape(template_value(values, "LOCATION")) + str::crlf;
  t += "UID:" + b.uid + " \r\n";
  t += "STATUS:CONFIRMED\r\nSEQUENCE:1\r\nTRANSP:OPAQUE\r\nCLASS:PUBLIC\r\n"
       "PRIORITY:5\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\n"
       "DESCRIPTION:Reminder\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  return t;
}

struct invitee {
  str address;
  str language;
};

}  // namespace

str ical_time_utc(const str& seconds) {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
  zone_local_time(unsigned(seconds.to_unsigned()), default_zone_name, offset,
                  year, weekday, month, day, hour, minute, second);
  // Fixed widths give the form 20240305T090000Z: month 3 becomes 03 and hour 9 becomes 09.
  str y(year, 4), mo(month, 2), d(day, 2), h(hour, 2), mi(minute, 2),
      s(second, 2);
  return str::format("%s%s%sT%s%s%sZ", &y, &mo, &d, &h, &mi, &s);
}

str ical_escape_text(const str& text) {
  // Escaping comes first. In the other order ical_escape would turn the line ends put in by the
  // wrapping into literal \n text.
  return wrap_text(ical_escape(text), description_width);
}

void send_conference_requests(int schedule) {
  std::vector<str> entries =
      split_to_list(schedules.get(schedule, col_emails), ';');
  if (entries.empty()) return;
  booking b;
  if (!load_booking(schedule, false, b)) return;
  std::vector<invitee> invitees;
  for (const str& entry : entries) {
    str text = trim(entry, line_space);
    if (text.empty()) continue;
    // The entry may go straight into an ATTENDEE line, where a line end would start a new calendar
    // line.
    if (has_control(text)) {
      log_booking(str(
          "Conference invitation: address with control characters skipped"));
      continue;
    }
    invitee who{text, b.default_language};
    // An entry that names an account of the moderator's domain takes that account's language and,
    // if it parses, its first mail address; other entries are used as the address itself.
    int account = find_account(b.domain, text, false);
    if (account) {
      who.language = user_language(account);
      str first =
          trim(get_extension_setting(account, col_email_address).field(0, ';'),
               line_space);
      str display, address;
      if (voicemail_calls.parse_email_address(first, display, address))
        who.address = address;
    }
    invitees.push_back(who);
  }
  // Completed before the first mail goes out, so that each invitee receives the full list.
  str attendees;
  for (const invitee& who : invitees)
    attendees +=
        (!b.moderator_address.empty() && who.address == b.moderator_address
             ? str("ATTENDEE;ROLE=CHAIR;RSVP=FALSE:MAILTO:")
             : str("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=FALSE:MAILTO:")) +
        who.address + str::crlf;
  for (const invitee& who : invitees) {
    bool moderator =
        !b.moderator_address.empty() && who.address == b.moderator_address;
    str values = expand_template(b, moderator, who.language, false);
    str text = calendar_text(b, str("REQUEST"), attendees, values);
    voicemail_calls.send_email_to_address(b.domain, who.address,
                                          template_value(values, "SUBJECT"),
                                          calendar_request_type, c_8bit, text);
  }
}

str conference_calendar_text(int schedule) {
  booking b;
  if (!load_booking(schedule, true, b)) return str();
  return calendar_text(b, str("PUBLISH"), str(),
                       expand_template(b, false, str(), true));
}

// libFuzzer target: bookings of scheduled conferences. The first bytes are
// a date and a time for parse_conference_time; then the booking's name,
// invitee list, start and end go into a schedules row whose calendar entry
// is built, and the invitations with it. Properties: no crash; every line of
// a calendar text ends with CR LF and is a property of the calendar's table
// or a continuation starting with one blank.
#include <set>
#include <string>

#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"
#include "fuzz_check.h"
#include "services/conference_schedules.h"

namespace {

int domain = 0, room_account = 0, moderator = 0, schedule = 0;

// Cuts one field off the front and moves the caller's data and size past it. The first byte modulo
// 64 is the length, so 0x42 (66) asks for 2 bytes; a length beyond the end is cut, and an
// exhausted input gives empty fields.
std::string take(const uint8_t*& data, size_t& size) {
  if (size == 0) return std::string();
  size_t n = data[0] % 64;
  ++data;
  --size;
  if (n > size) n = size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

// Passing the length keeps bytes 0 inside the text.
str text(const std::string& s) { return str(s.data(), int(s.size())); }

// Used on the calendar text built directly and, through the sent hook, on each message body.
void check_calendar(const std::string& t) {
  static const std::set<std::string> names = {
      "BEGIN",   "VERSION", "METHOD",   "PRODID",  "ORGANIZER",   "ATTENDEE",
      "DTSTART", "DTEND",   "DTSTAMP",  "SUMMARY", "DESCRIPTION", "LOCATION",
      "UID",     "STATUS",  "SEQUENCE", "TRANSP",  "CLASS",       "PRIORITY",
      "TRIGGER", "ACTION",  "END"};
  size_t at = 0;
  while (at < t.size()) {
    size_t end = t.find("\r\n", at);
    fuzz_check(end != std::string::npos, "every line ends with CR LF");
    std::string line = t.substr(at, end - at);
    // The search above stops only at a full CR LF pair, so a lone CR or LF from a booking field
    // would still be inside the line here.
    fuzz_check(line.find_first_of("\r\n") == std::string::npos,
               "no bare line break");
    // A continuation carries the rest of a value, so it has no property name to look up. An empty
    // line does not count as one and fails the name check below.
    if (!line.empty() && line[0] == ' ') {
      at = end + 2;
      continue;
    }
    // The name ends at whichever comes first, since parameters may stand before the value:
    // "DTSTART;X=1:2" gives DTSTART.
    size_t name_end = line.find_first_of(":;");
    fuzz_check(name_end != std::string::npos &&
                   names.count(line.substr(0, name_end)) == 1,
               "a line is a property of the table or a continuation");
    at = end + 2;
  }
}

str the_template(int, const str&) {
  return str("SUBJECT: $\r\nSUMMARY: x\r\nDESCRIPTION: y\r\nLOCATION: z\r\n");
}
// The variables written into the values, as an expansion would.
str expand(const str&, std::map<str, str>& v, const str&) {
  // The map's [] adds an empty text for a variable that is absent, so a missing name yields an
  // empty value and not an error.
  return str("SUBJECT: ") + v[str("name")] + str("\r\nSUMMARY: ") +
         v[str("name")] + str("\r\nDESCRIPTION: ") + v[str("name")] +
         v[str("room")] + str("\r\nLOCATION: ") + v[str("number")] +
         str("\r\n");
}
// Accepts any text that is not empty as an address, so odd invitee entries are not filtered out at
// this step.
bool any_address(const str& t, str& name, str& address) {
  name.clear();
  address = t;
  return !t.empty();
}
// Stands in for the mail sender: it checks the body and reports success, and nothing is mailed.
bool sent(int, const str&, const str&, const str&, const str&,
          const str& body) {
  check_calendar(fuzz_text(body));
  return true;
}

}  // namespace

// libFuzzer calls this once before the first input, so the domain, room and moderator rows and the
// hooks serve all inputs; only the schedules are rebuilt each time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  timezones_parse(str("<timezones></timezones>"));
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  int room_row = conferences.new_row(false);
  conferences.set(room_row, col_name, str("Room"), false, false);
  room_account = users.new_row(false);
  users.set(room_account, col_type, t_conferences, false, false);
  users.set(room_account, col_domain, str(domain, 1), false, false);
  users.set(room_account, col_id, str(room_row, 1), false, false);
  moderator = users.new_row(false);
  users.set(moderator, col_type, t_extensions, false, false);
  users.set(moderator, col_domain, str(domain, 1), false, false);
  int ext = extensions.new_row(false);
  extensions.set(ext, col_email_address, str("m@example.com"), false, false);
  users.set(moderator, col_id, str(ext, 1), false, false);
  voicemail_calls.get_email_template = the_template;
  voicemail_calls.expand_email_template = expand;
  voicemail_calls.parse_email_address = any_address;
  voicemail_calls.send_email_to_address = sent;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Released at the end of the function; a return added in between would leave it held when the
  // next input starts.
  ctrl_run_mutex.lock();
  // The two initialisers run from left to right, so the date is always cut off before the time.
  std::string date = take(data, size), time = take(data, size);
  // The result is dropped; this call is only there to show that no date or time text crashes the
  // parser.
  parse_conference_time(str("GMT"), text(date), text(time));
  // Starts each input with a single booking, so none from an earlier input remains.
  schedules.clear();
  schedule = schedules.new_row(false);
  schedules.set(schedule, col_id, str(room_account, 1), false, false);
  schedules.set(schedule, col_moderator, str(moderator, 1), false, false);
  schedules.set(schedule, col_mpin, str("135791"), false, false);
  // One field is taken per pass, in the order of this list; changing the order changes what saved
  // inputs mean.
  for (const str* c : {&col_name, &col_emails, &col_start, &col_end})
    schedules.set(schedule, *c, text(take(data, size)), false, false);
  // This check runs for every input, while the one in sent depends on a message actually being
  // sent.
  check_calendar(fuzz_text(conference_calendar_text(schedule)));
  send_conference_requests(schedule);
  ctrl_run_mutex.unlock();
  return 0;
}

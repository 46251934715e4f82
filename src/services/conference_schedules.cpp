// Bookings of scheduled rooms: the date and time of the form, the PINs,
// the stored row and its deletion.
#include "services/conference_schedules.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/timezone.h"
#include "services/conference.h"

namespace {

// Bounds the search, so a PIN length whose numbers are used up ends in an empty result and not in
// an endless loop.
const int pin_draws = 20;
const int seconds_per_day = 86400;

void log_booking(const str& text) {
  if (log_enabled(log_app, 5)) log_write(log_app, 5, text, str::null);
}

// Decimal fields split at runs of the separator, each read after leading
// blanks up to the first non-digit; missing fields are 0.
void read_fields(const str& text, char separator, int* out, int n) {
  // A run of separators counts as one, so "3//2024" read with "/" into three fields gives 3, 2024,
  // 0.
  int at = 0, len = text.length();
  for (int k = 0; k < n; ++k) {
    out[k] = 0;
    while (at < len && text[at] == separator) ++at;
    if (at >= len) {
      for (; k < n; ++k) out[k] = 0;
      return;
    }
    while (at < len && text[at] == ' ') ++at;
    // Reading stops once the value reaches 100000: "1234567" gives 123456, and the largest
    // possible value, 999999, fits an int. Digits left over are skipped with the rest of the
    // field.
    int64_t v = 0;
    while (at < len && text[at] >= '0' && text[at] <= '9' && v < 100000)
      v = v * 10 + (text[at++] - '0');
    out[k] = int(v);
    while (at < len && text[at] != separator) ++at;
  }
}

bool ends_with_nocase(const str& text, const char* suffix) {
  str s(suffix);
  return text.length() >= s.length() && text.right(s.length()).equals_nocase(s);
}

// Both columns are searched, so a new PIN can't be the upin of one booking and the mpin of
// another.
bool pin_taken(const str& pin) {
  return schedules.find(col_upin, pin) || schedules.find(col_mpin, pin);
}

}  // namespace

unsigned parse_conference_time(const str& zone, const str& date,
                               const str& time) {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
  zone_local_time(unsigned(now_seconds()), zone, offset, year, weekday, month,
                  day, hour, minute, second);
  str d = date.empty() ? str::format("%d/%d/%d", month, day, year) : date;
  if (time.empty()) {
    log_booking(str::format("Invalid time %s %s", &date, &time));
    return 0;
  }
  // Filled in the order month, day, year. "3/9/24" with "2:30 PM" ends as 2024, 3, 9 and 14:30:00.
  int dmy[3];
  read_fields(d, '/', dmy, 3);
  // A date without a second field has no month and day.
  int slash = d.find(str("/"));
  bool has_second = false;
  if (slash >= 0) {
    int at = slash;
    while (at < d.length() && d[at] == '/') ++at;
    has_second = at < d.length();
  }
  int m = has_second ? dmy[0] : 0, dd = has_second ? dmy[1] : 0;
  int y = dmy[2];
  if (y == 0) y = year;
  if (y >= 1 && y <= 99) y += 2000;
  int hms[3];
  read_fields(time, ':', hms, 3);
  // The suffix is looked for at the very end, so trailing blanks must go first. 12 PM stays 12,
  // and an hour such as 14 is unchanged by either suffix.
  str t = trim(time, str(" \t\r\n"));
  if (ends_with_nocase(t, "PM") || ends_with_nocase(t, "P")) {
    if (hms[0] >= 1 && hms[0] <= 11) hms[0] += 12;
  } else if (ends_with_nocase(t, "AM") || ends_with_nocase(t, "A")) {
    if (hms[0] == 12) hms[0] = 0;
  }
  return unsigned(zone_make_time(zone, y, m, dd, hms[0], hms[1], hms[2]));
}

str generate_conference_pin(int length, const str& avoid) {
  for (int draw = 0; draw < pin_draws; ++draw) {
    str pin;
    // The first digit is drawn from 1 to 9 so that the PIN keeps its length when read as a number.
    pin += char('1' + secret_random32() % 9);
    while (pin.length() < length) pin += char('0' + secret_random32() % 10);
    // avoid is compared separately because the first PIN of a new booking isn't in a schedules row
    // yet when the second is drawn.
    if (pin != avoid && !pin_taken(pin)) return pin;
  }
  return str();
}

void create_scheduled_conference(const str& user, const str& room,
                                 const str& date, const str& start,
                                 const str& end, const str& name,
                                 const str& emails, const str& record) {
  int account = user.to_int();
  if (!account || !users.row_exists(account)) {
    log_booking(str("Creating conference: User not found"));
    return;
  }
  int room_account = find_account(user_domain(account), room, false);
  if (!room_account) {
    log_booking(str::format("Conference room %s not found", &room));
    return;
  }
  if (users.get(room_account, col_type) != t_conferences) {
    log_booking(str::format("Account %s is not a conference", &room));
    return;
  }
  int room_row = users.get(room_account, col_id).to_int();
  int length = conference_pin_length(conferences.get(room_row, col_length));
  str mpin = generate_conference_pin(length, str());
  str upin = mpin.empty() ? str() : generate_conference_pin(length, mpin);
  if (upin.empty()) {
    log_booking(str("Setup conference: No free PIN"));
    return;
  }
  str zone = account_time_zone(account);
  unsigned from = parse_conference_time(zone, date, start);
  // Both times use the same date: 23:00 to 01:00 first puts the end 22 hours before the start, and
  // the added 86400 seconds make it a booking of two hours. Equal times are refused, not stretched
  // to a day.
  unsigned to = parse_conference_time(zone, date, end);
  // An end before the start lies on the next day.
  if (from && to && to < from) to += seconds_per_day;
  if (!from || !to || to == from) {
    log_booking(str("Setup conference: Time specification not okay"));
    return;
  }
  // The row is made only after the checks, PIN draws and times have succeeded, so the returns
  // above leave no half-filled booking.
  int s = schedules.new_row(false);
  if (!s) return;
  // This is the room's account number, not its conferences row; the booking list looks up the
  // alias with it.
  schedules.set(s, col_id, str(room_account, 1), false, false);
  schedules.set(s, col_name, name, false, false);
  schedules.set(s, col_upin, upin, false, false);
  schedules.set(s, col_mpin, mpin, false, false);
  schedules.set(s, col_start, str(from, 1), false, false);
  schedules.set(s, col_end, str(to, 1), false, false);
  schedules.set(s, col_moderator, str(account, 1), false, false);
  schedules.set(s, col_emails, emails, false, false);
  schedules.set(s, col_record, record, true, false);
  send_conference_requests(s);
}

void delete_conference_schedule(int schedule) {
  // Read before the row goes, as the recording's file name is derived from it.
  str mpin = schedules.get(schedule, col_mpin);
  if (!mpin.empty()) {
    str file = conference_recording_name(mpin);
    if (!file.empty()) remove_file(file, true);
  }
  schedules.delete_row(schedule);
}

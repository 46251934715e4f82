#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/service_flags.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/log.h"

namespace {

constexpr int hours_to_afternoon = 12;

struct clock_time {
  int hour = 0;
  int minute = 0;
};

bool ends_with(const str& text, const char* suffix) {
  str s(suffix);
  return text.length() >= s.length() && text.right(s.length()) == s;
}

clock_time parse_time(const str& text) {
  clock_time t;
  t.hour = text.field(0, ':').to_int();
  if (text.contains(':')) t.minute = text.field(1, ':').to_int();
  if (ends_with(text, "PM") || ends_with(text, "P")) {
    if (t.hour >= 1 && t.hour < hours_to_afternoon)
      t.hour += hours_to_afternoon;
  } else if (ends_with(text, "AM") && t.hour == hours_to_afternoon) {
    t.hour = 0;
  }
  return t;
}

bool before(const clock_time& a, const clock_time& b) {
  return a.hour < b.hour || (a.hour == b.hour && a.minute < b.minute);
}

}  // namespace

str weekday_column(int weekday) {
  static const char* const names[] = {"sun", "mon", "tue", "wed",
                                      "thu", "fri", "sat"};
  if (weekday < 1 || weekday > 7) return str::null;
  return str(names[weekday - 1]);
}

bool schedule_holiday_match(const str& time_text, const str& holidays) {
  int month = time_text.word(1, " ").to_int();
  int day = time_text.word(2, " ").to_int();
  for (int i = 0;; ++i) {
    str entry = holidays.word(i, str::lws);
    if (entry.empty()) return false;
    str entry_month = entry.word(0, "/"), entry_day = entry.word(1, "/");
    if (!entry.contains('/') || entry_day.empty()) continue;
    if (entry_month.to_int() == month && entry_day.to_int() == day) return true;
  }
}

bool schedule_outside_ranges(const str& time_text, const str& ranges) {
  str time = time_text.word(3, " ");
  clock_time now;
  now.hour = time.word(0, ":").to_int();
  now.minute = time.word(1, ":").to_int();
  for (int i = 0;; ++i) {
    str range = ranges.word(i, str::lws);
    if (range.empty()) return true;
    str start = range.field(0, '-'), end = range.field_rest(1, '-');
    if (!range.contains('-') || start.empty() || end.empty()) continue;
    if (!before(now, parse_time(start)) && before(now, parse_time(end)))
      return false;
  }
}

bool service_flag_in_schedule(const str& time_text, const str& holiday,
                              const str& sun, const str& mon, const str& tue,
                              const str& wed, const str& thu, const str& fri,
                              const str& sat) {
  if (schedule_holiday_match(time_text, holiday)) return true;
  const str* days[] = {&sun, &mon, &tue, &wed, &thu, &fri, &sat};
  int weekday = time_text.word(4, " ").to_int();
  str ranges = weekday >= 1 && weekday <= 7 ? *days[weekday - 1] : str::null;
  return schedule_outside_ranges(time_text, ranges);
}

bool service_flag_schedule_state(const str& time_text, int row) {
  if (schedule_holiday_match(time_text, srvflags.get(row, col_holiday)))
    return true;
  str column = weekday_column(time_text.word(4, " ").to_int());
  str ranges = column.empty() ? str::null : srvflags.get(row, column);
  return schedule_outside_ranges(time_text, ranges);
}

str service_flag_state(int account) {
  if (users.get(account, col_type) != t_srvflags) {
    if (log_enabled(log_app, 3)) {
      str name = user_at_domain(account);
      log_write(log_app, 3,
                str::format("Account %s is not a service flag", &name),
                str::null);
    }
    return str::f;
  }
  int row = users.get(account, col_id).to_int();
  if (srvflags.get(row, col_mode) == "clock") {
    unsigned now = unsigned(time_ms_to_seconds(time_ms_now()));
    str zone = domain_time_zone(user_domain(account));
    return service_flag_schedule_state(zone_time_text(now, zone), row) ? str::t
                                                                       : str::f;
  }
  return srvflags.get(row, col_state);
}

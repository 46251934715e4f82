// The wake-up list: pending wake-up and callback calls by due time, the
// timer pass that places the first due one, and its rebuilding at start-up.
#include "features/wakeup.h"

#include <map>

#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/timezone.h"
#include "sip/name_addr.h"

namespace {

constexpr int minutes_a_day = 24 * 60;
constexpr uint64_t ms_a_minute = 60 * 1000;

struct wakeup_entry {
  int account = 0;
  str purpose;
  str number;
  str extra;
};

// Equal due times keep their order of insertion (multimap inserts after
// equal keys). Touched only under ctrl_run_mutex.
std::multimap<uint64_t, wakeup_entry>& wakeup_list() {
  static std::multimap<uint64_t, wakeup_entry> list;
  return list;
}

struct clock_reading {
  int hour = 0;
  int minute = 0;
};

clock_reading zone_clock(unsigned now, const str& zone) {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, second = 0;
  clock_reading r;
  zone_local_time(now, zone, offset, year, weekday, month, day, r.hour,
                  r.minute, second);
  return r;
}

// Minutes from the reading to the text's time of day, 0 to 1439.
int minutes_until(const str& text, const clock_reading& at) {
  int h = text.field(0, ':').to_int();
  int m = text.field(1, ':').to_int();
  int d = (h - at.hour) * 60 + (m - at.minute);
  if (d < 0) d += minutes_a_day;
  return d;
}

unsigned seconds_of(time_ms t) { return unsigned(time_ms_to_seconds(t)); }

str uri_text(const str& user, int domain) {
  return str("sip:") + user + "@" + domain_name(domain);
}

void place_wakeup(const wakeup_entry& e) {
  if (log_enabled(log_app, 5)) {
    str name = user_at_domain(e.account);
    log_write(log_app, 5, str::format("Wakeup call for %s", &name), str::null);
  }
  str from = user_name_addr(e.account, str());
  name_addr to{uri(uri_text(str("wakeup"), user_domain(e.account)))};
  to.set_display_name(
      service_rules.wakeup_display_name(user_language(e.account)));
  service_rules.place_wakeup_call(e.account, from, to.to_string(),
                                  user_alias_name(e.account));
  set_extension_setting(e.account, col_wakeup, str());
}

void place_callback(const wakeup_entry& e) {
  int domain = user_domain(e.account);
  str number = clean_phone_number(domain, e.number);
  if (log_enabled(log_app, 5)) {
    str name = user_at_domain(e.account);
    log_write(log_app, 5,
              str::format("Callback call for %s to %s", &name, &number),
              str::null);
  }
  str from = user_name_addr(e.account, str());
  name_addr to{uri(uri_text(number, domain))};
  to.set_display_name(number);
  service_rules.place_callback_call(e.account, from, to.to_string(), number,
                                    e.extra);
}

}  // namespace

time_ms wakeup_next_time(const str& text, const str& zone) {
  return wakeup_next_time_at(text, zone, time_ms_now());
}

time_ms wakeup_next_time_at(const str& text, const str& zone, time_ms now) {
  clock_reading at = zone_clock(seconds_of(now), zone);
  return time_ms(now.value + uint64_t(minutes_until(text, at)) * ms_a_minute);
}

void wakeup_schedule(time_ms due, int account, const str& purpose,
                     const str& number, const str& extra) {
  wakeup_list().emplace(due.value,
                        wakeup_entry{account, purpose, number, extra});
}

void wakeup_cancel(int account, const str& purpose) {
  auto& list = wakeup_list();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->second.account == account && it->second.purpose == purpose) {
      list.erase(it);
      return;
    }
  }
}

void wakeup_load() {
  wakeup_list().clear();
  std::map<str, clock_reading> readings;
  for (int account :
       users.select(col_type, t_extensions, table::all, 0, false)) {
    str w = get_extension_setting(account, col_wakeup);
    if (w.empty()) continue;
    if (!valid_wakeup_time(w)) {
      if (log_enabled(log_app, 3)) {
        str name = user_at_domain(account);
        log_write(log_app, 3,
                  str::format("Wakeup: Invalid time %s for %s", &w, &name),
                  str::null);
      }
      continue;
    }
    str zone = account_time_zone(account);
    time_ms now = time_ms_now();
    auto found = readings.find(zone);
    if (found == readings.end())
      found = readings.emplace(zone, zone_clock(seconds_of(now), zone)).first;
    time_ms due(now.value +
                uint64_t(minutes_until(w, found->second)) * ms_a_minute);
    wakeup_schedule(due, account, c_purpose_wakeup, str(), str());
  }
}

void wakeup_run() { wakeup_run_at(time_ms_now()); }

void wakeup_run_at(time_ms now) {
  auto& list = wakeup_list();
  if (list.empty()) return;
  if (list.begin()->first > now.value) return;
  wakeup_entry e = list.begin()->second;
  list.erase(list.begin());
  if (e.purpose == c_purpose_wakeup)
    place_wakeup(e);
  else if (e.purpose == c_purpose_callback)
    place_callback(e);
  else if (log_enabled(log_app, 9))
    log_write(log_app, 9,
              str::format("Wakeup: Entry of purpose %s dropped", &e.purpose),
              str::null);
}

int wakeup_pending() { return int(wakeup_list().size()); }

time_ms wakeup_first_due() {
  auto& list = wakeup_list();
  return time_ms(list.empty() ? 0 : list.begin()->first);
}

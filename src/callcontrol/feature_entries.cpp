#include "callcontrol/feature_entries.h"

#include <cstdio>

#include "foundation/log.h"

namespace {

// One line (category 3, level 9) naming the entry and its arguments, as the
// features' own stand-ins write it.
void unset(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}

}  // namespace

feature_entries default_feature_entries() {
  feature_entries e;
  e.directed_pickup = [](int account, int call_row, const str& target) {
    unset("directed_pickup",
          str::format("%d %d %s", account, call_row, &target));
    return 0;
  };
  e.undirected_pickup = [](int account, int call_row) {
    unset("undirected_pickup", str::format("%d %d", account, call_row));
    return 0;
  };
  e.find_parked_call = [](int caller, int call_row, const str& orbit) {
    unset("find_parked_call",
          str::format("%d %d %s", caller, call_row, &orbit));
    return 0;
  };
  e.park_reminder = [](int call_row, int argument) {
    unset("park_reminder", str::format("%d %d", call_row, argument));
  };
  e.wakeup_schedule = [](time_ms due, int account, const str& purpose,
                         const str& number, const str& extra) {
    char at[24];
    // The 64-bit time is turned into text first; its longest form, 20 digits and the terminating
    // zero, fits the 24 bytes. In the format below, %S takes such a plain character array and %s
    // the address of a str.
    snprintf(at, sizeof at, "%llu", static_cast<unsigned long long>(due.value));
    unset("wakeup_schedule", str::format("%S %d %s %s %s", at, account,
                                         &purpose, &number, &extra));
  };
  e.wakeup_cancel = [](int account, const str& purpose) {
    unset("wakeup_cancel", str::format("%d %s", account, &purpose));
  };
  e.wakeup_next_time = [](const str& text, const str&) {
    unset("wakeup_next_time", text);
    return time_ms_now();
  };
  return e;
}

// Filled during static initialisation, before main runs.
feature_entries call_features = default_feature_entries();

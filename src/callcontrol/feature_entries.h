// What call control asks of the feature services (pickup, park orbits,
// wake-up calls), through entries the features library sets at start-up
// (register_features). The defaults find no call and book nothing. Set before
// the threads run; called with ctrl_run_mutex held.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

struct feature_entries {
  // The ringing call of the named account that the account may pick up; a
  // call ringing in the account's pickup scope; the call parked on the orbit
  // (or one of the caller's orbits). Each 0 when none.
  int (*directed_pickup)(int account, int call_row, const str& target);
  int (*undirected_pickup)(int account, int call_row);
  int (*find_parked_call)(int caller, int call_row, const str& orbit);
  // The reminder call of the parked call (calls row); argument is the
  // reminder timer's text read as a number.
  void (*park_reminder)(int call_row, int argument);
  // Books, cancels (the first of the account and purpose) a wake-up or
  // callback call; the next moment the zone's clock shows "H:MM".
  void (*wakeup_schedule)(time_ms due, int account, const str& purpose,
                          const str& number, const str& extra);
  void (*wakeup_cancel)(int account, const str& purpose);
  time_ms (*wakeup_next_time)(const str& text, const str& zone);
};

// The entries in use; every member is set (never null).
extern feature_entries call_features;
// The defaults: no call found, nothing booked, the next time is now.
feature_entries default_feature_entries();

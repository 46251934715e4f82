// Call park: the other side of an extension's call waits on an orbit until
// it is retrieved or its reminder rings the parker again.
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/transfer.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/pickup.h"
#include "features/service_rules.h"
#include "features/timer_length.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

const str timer_park_reminder("park_reminder");
constexpr int park_retry_ms = 20000;
constexpr int ms_per_second = 1000;

void note(int level, const char* format, const str& value) {
  if (!log_enabled(log_app, level)) return;
  log_write(log_app, level, str::format(format, &value), str::null);
}

// The text without blanks, tabs, CR and LF at both ends.
str trimmed(const str& text) {
  int begin = 0, end = text.length();
  while (begin < end && str::lws.contains(char(text[begin]))) ++begin;
  while (end > begin && str::lws.contains(char(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The call parked on the orbit, 0 when none.
int parked_on(int orbit) {
  return calls.find2(col_ivr_user, str(orbit, 1), col_state, c_park);
}

// The orbit a call of the account parks on: the first listed extension
// that holds no parked call, the named account, or the own leg's extension.
int choose_orbit(int account, int own, const str& name) {
  int domain = user_domain(account);
  if (!name.empty()) {
    int orbit = find_account(domain, name, false);
    if (orbit) note(8, "Parking call on orbit %s", name);
    return orbit;
  }
  str orbits = trimmed(get_extension_setting(account, col_orbits));
  if (orbits.empty()) return calls.get(own, col_extension).to_int();
  for (int i = 0;; ++i) {
    str word = orbits.word(i, str::lws);
    if (word.empty()) break;
    int orbit = find_account(domain, word, false);
    if (is_extension_account(orbit) && !parked_on(orbit)) return orbit;
  }
  if (log_enabled(log_app, 5)) {
    str alias = user_alias_name(account);
    log_write(log_app, 5,
              str::format("The call of user %s cannot be parked as there was "
                          "no free orbit available in %s",
                          &alias, &orbits),
              str::null);
  }
  return 0;
}

void arm_reminder(const str& key, int seconds_ms, int parker) {
  send_set_dialog_timeout(key, str(seconds_ms, 1), timer_park_reminder,
                          str(parker, 1));
}

}  // namespace

int find_other_call(int account, int excluded) {
  if (account <= 0) return 0;
  row_set rows =
      calls.select(col_extension, str(account, 1), table::all, 0, false);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it != excluded) return *it;
  return 0;
}

int call_partner(int row) {
  str reference = calls.get(row, col_reference);
  if (!reference.empty()) return call_find(reference);
  str key = calls.get(row, col_id);
  if (key.empty()) return 0;
  row_set legs = calls.select(col_reference, key, table::all, 0, false);
  if (legs.empty()) return 0;
  int partner = *legs.begin();
  for (int leg : legs) calls.set(leg, col_reference, str(), false, false);
  calls.set(row, col_reference, calls.get(partner, col_id), false, false);
  for (int leg : legs)
    if (leg != partner && calls.row_exists(leg))
      hangup_call(leg, sip_request_terminated, c_request_terminated);
  return partner;
}

void split_call_pair(int account, int row, int& own, int& other) {
  str key = calls.get(row, col_id);
  str reference = calls.get(row, col_reference);
  int side = key.empty()         ? 0
             : reference.empty() ? calls.find(col_reference, key)
                                 : call_find(reference);
  str mine(account, 1);
  if (side && calls.get(row, col_extension) == mine) {
    own = row;
    other = side;
  } else if (side && calls.get(side, col_extension) == mine) {
    own = side;
    other = row;
  } else {
    note(5, "Could not find a call that matches extension %s",
         user_alias_name(account));
  }
}

int park_call(int account, int excluded, const str& orbit_name) {
  int call = find_other_call(account, excluded);
  if (!call) {
    note(5, "Could not find call of user %s that should be parked",
         user_alias_name(account));
    return 0;
  }
  int own = 0, other = 0;
  split_call_pair(account, call, own, other);
  if (!own || !other) {
    note(5, "The call of user %s cannot be parked", user_alias_name(account));
    return 0;
  }
  int orbit = choose_orbit(account, own, orbit_name);
  if (!orbit) return 0;
  hangup_call(own, sip_request_terminated, c_request_terminated);
  calls.set(other, col_reference, str(), false, false);
  call_set_state(other, c_park, false);
  set_call_extension(other, orbit, str());
  // The parked party waits: its record counts the time as waiting.
  call_set_stat_state(other, stat_waiting);
  int seconds = 0;
  str reminder = domains.get(user_domain(account), col_park_reminder);
  if (row_timer_seconds(reminder, seconds))
    arm_reminder(calls.get(other, col_id), seconds * ms_per_second, account);
  phone_notices.notify_dialog_state(orbit, 0);
  // The parked party hears the domain's music, as one parked by REFER does.
  send_park_music(other);
  return orbit;
}

void park_reminder(int call_row, int parker) {
  str key = calls.get(call_row, col_id);
  if (key.empty()) return;
  const service_entries* attendant = find_service_entries(c_type_attendant);
  if (service_rules.account_can_be_called(parker) && attendant &&
      attendant->start) {
    note(5, "Park reminder for call %s", key);
    set_call_extension(call_row, 0, c_type_attendant);
    attendant->start(key, parker, false);
    return;
  }
  note(5, "Park reminder for call %s failed, retry in 20 seconds", key);
  arm_reminder(key, park_retry_ms, parker);
}

int find_parked_call(int caller, int, const str& orbit_name) {
  int domain = user_domain(caller);
  if (!orbit_name.empty()) {
    int orbit = find_account(domain, orbit_name, false);
    if (!orbit) return 0;
    int parked = parked_on(orbit);
    if (parked) return parked;
    return calls.find2(col_ivr_user, str(orbit, 1), col_type, c_type_ivrnode);
  }
  str orbits = trimmed(get_extension_setting(caller, col_orbits));
  if (orbits.empty()) {
    int parked = caller ? parked_on(caller) : 0;
    if (parked) return parked;
    return calls.find2(col_state, c_park, col_domain, str(domain, 1));
  }
  for (int i = 0;; ++i) {
    str word = orbits.word(i, str::lws);
    if (word.empty()) return 0;
    int orbit = find_account(domain, word, false);
    if (!is_extension_account(orbit)) continue;
    int parked = parked_on(orbit);
    if (parked) return parked;
  }
}

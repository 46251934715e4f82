/*
 * Decides where a call goes and hands it over. Each pass of route_call counts one redirection,
 * turns a code dialled by an extension into a new target where it can, and then tries the target
 * as an account, as a mailbox and finally as an outbound call. A pass ends with the call refused,
 * joined to another one or given to a service. The state between passes is kept in the calls row,
 * whose loop count bounds services that route the same call again.
 */
#include "callcontrol/routing.h"

#include <algorithm>
#include <ctime>

#include "bus/outgoing_dialog_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/feature_entries.h"
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/new_calls.h"
#include "callcontrol/permission_lists.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/timezone.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

const str emergency_number_911("911");
const str record_type_emergency("emergency");
const str reason_unconditional("unconditional");
const str mb_enable_orbit("orbit");
const str orbits_any("*");

// An empty prefix matches nothing; otherwise a code the domain has left unset would catch every
// number.
bool starts_with(const str& text, const str& prefix) {
  return !prefix.empty() && text.length() >= prefix.length() &&
         text.left(prefix.length()) == prefix;
}

void log_text(int category, int level, const str& text) {
  log_write(category, level, text, str::null);
}

// A name-addr with the user at the domain, in the scheme of the row's From.
str special_to(int row, int domain, const str& display, const str& user) {
  // The row's From supplies only the scheme, with c_sip when it has none; the host is the name of
  // the given domain.
  name_addr from(calls.get(row, col_from));
  uri u;
  str scheme = from.get_uri().scheme();
  u.set_scheme(scheme.empty() ? c_sip : scheme);
  u.set_user(user);
  u.set_host(domain_name(domain));
  name_addr to(u);
  to.set_display_name(display);
  return to.rebuild();
}

// Tells the leg's phone whom it now calls.
void send_new_to(int row, const str& to) {
  send_set_dialog_cid(calls.get(row, col_id), to, calls.get(row, col_from),
                      false);
}

// Writes the new To into the row and tells the phone.
void store_new_to(int row, const str& to) {
  calls.set(row, col_to, to, false, false);
  send_new_to(row, to);
}

// The e-mail, the record and the destination of an emergency call; the new
// To (not stored) is returned, empty when the caller has no destination.
str emergency_call(int row, int caller, int domain, const str& number,
                   int index, const str& to_text) {
  str from_user = name_addr(calls.get(row, col_from)).get_uri().user();
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
  time_t now = now_seconds();
  zone_local_time(unsigned(now), domain_time_zone(domain), offset, year,
                  weekday, month, day, hour, minute, second);
  if (!year) {  // no zone is known at all: UTC
    struct tm utc;
    gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so January 2025 arrives as 125 and 0 and becomes
    // 2025 and 1.
    year = utc.tm_year + 1900;
    month = utc.tm_mon + 1;
    day = utc.tm_mday;
    hour = utc.tm_hour;
    minute = utc.tm_min;
    second = utc.tm_sec;
  }
  str who = user_at_domain(caller);
  str y(year, 1), mo(month, 2), d(day, 2);
  str clock = str::format("%02d:%02d:%02d", hour, minute, second);
  voicemail_calls.send_system_email(
      setting_email_emergency_call,
      str::format("%s is calling %s!", &from_user, &number),
      str::format(
          "Account %s is calling the emergency number %s at %s/%s/%s %s", &who,
          &number, &y, &mo, &d, &clock));
  str destinations = get_extension_setting(caller, col_edest);
  // The position in the domain's e911 list picks the destination at the same position. With
  // destinations "100 200", index 1 gives "200"; with just "100", field 1 is empty and the first
  // entry, "100", is used.
  str destination = destinations.field(index, ' ');
  if (destination.empty()) destination = destinations.field(0, ' ');
  str caller_text(caller, 1);
  // Written before the destination is tested, so an emergency call without one still leaves a
  // record, with that field empty.
  call_records.cdr_output(
      calls.get(row, col_id), record_type_emergency, str(domain, 1), str(),
      calls.get(row, col_from), to_text, caller_text, str(), str(), str(),
      str(), caller_text, destination, time_ms_to_text(time_ms_now()), str(),
      str(), str(), str(), str(), str(), str(), str(),
      calls.get(row, col_source));
  str new_to;
  if (!destination.empty()) {
    if (log_enabled(log_app, 4))
      log_text(log_app, 4,
               str::format("Calling emergency number %s from extension %s",
                           &destination, &from_user));
    new_to = special_to(row, domain, destination, destination);
    send_new_to(row, new_to);
  }
  // Set whether or not a destination was found, since the call goes on in both cases.
  calls.set(row, col_priority, c_priority_911, false, false);
  return new_to;
}

// The call type of an account type's service, the account the call is
// marked with and the arguments of the service's start.
struct service_start {
  const str& account_type;
  const str& call_type;
  bool marks_account;
  bool dialled_extension;
  bool check_cell;
};
// Only the row for extensions passes the account to start as the dialled extension and leaves the
// call unmarked; the other rows do the reverse. Only attendants ask for check_cell.
const service_start service_starts[] = {
    {t_extensions, c_type_attendant, false, true, false},
    {t_attendants, c_type_attendant, true, false, true},
    {t_hunts, c_type_hunt, true, false, false},
    {t_conferences, c_type_conference, true, false, false},
    {t_hoots, c_type_hoot, true, false, false},
    {t_acds, c_type_acd, true, false, false},
    {t_srvflags, c_type_srvflag, true, false, false},
    {t_ivrnodes, c_type_ivrnode, true, false, false},
};

// The destination account's service; false when its type has none.
bool start_service(int row, int account, const str& key) {
  str type = users.get(account, col_type);
  // An account whose own row is gone (a room removed from conferences)
  // has no service to answer: the call ends at once, as for no account.
  if (!account_service_row_exists(account)) {
    if (log_enabled(log_app, 4)) {
      str name = user_alias_name(account);
      log_text(log_app, 4,
               str::format("Account %s has no row in %s: call refused", &name,
                           &type));
    }
    // The result is true although the call is refused: it has been dealt with, and false would
    // make route_call reject it a second time.
    reject_call(row, sip_not_found, c_not_found);
    return true;
  }
  // Calling cards stand outside the table because they start the outbound-call service, with an
  // empty destination, and not a registered entry.
  if (type == t_callingcards) {
    set_call_extension(row, account, c_type_extcall);
    extcall(key).start_card(str());
    return true;
  }
  for (const service_start& s : service_starts) {
    if (type != s.account_type) continue;
    const service_entries* service = find_service_entries(s.call_type);
    // Tested before the row is marked, so a type without a start entry leaves the row's extension
    // and type as they were.
    if (!service || !service->start) return false;
    set_call_extension(row, s.marks_account ? account : 0, s.call_type);
    service->start(key, s.dialled_extension ? account : 0, s.check_cell);
    return true;
  }
  return false;
}

// Marks the row with the caller and the star-code type, then passes the whole number, code
// included, to the service's dial entry.
void start_star_code(int row, int caller, const str& number) {
  const service_entries* service = find_service_entries(c_type_starcode);
  if (!service || !service->dial) {
    reject_call(row, sip_not_found, c_not_found);
    return;
  }
  set_call_extension(row, caller, c_type_starcode);
  service->dial(calls.get(row, col_id), number);
}

// The intercom code: the attendant calls the account when the caller is on
// its intercom list, else the account is rung as usual.
void intercom_call(int row, int caller, int called, const str& number,
                   const str& to_text) {
  str key = calls.get(row, col_id);
  const service_entries* service = find_service_entries(c_type_attendant);
  // Both entries are required up front, although only one is called, because the choice between
  // them falls after the row has been marked.
  if (!service || !service->start || !service->dial) {
    reject_call(row, sip_not_found, c_not_found);
    return;
  }
  set_call_extension(row, 0, c_type_attendant);
  if (account_in_list(called, caller, col_picom)) {
    service->dial(key, number);
  } else {
    if (log_enabled(log_app, 5))
      log_text(log_app, 5,
               str::format("No permission for intercom to %s", &to_text));
    service->start(key, called, false);
  }
}

}  // namespace

// The row's count may equal the limit but not exceed it: with max_loop 10 a count of 10 passes and
// 11 is refused. A max_loop of 500 is cut to 70.
bool redirection_limit_reached(int row) {
  // Hand-overs between services nest within one event: a larger max_loop
  // than a request's hops (Max-Forwards) would let them exhaust the stack.
  int max_loop =
      std::min(get_setting(setting_max_loop).to_int(), most_redirections);
  if (max_loop >= calls.get(row, col_loop).to_int()) return false;
  if (log_enabled(log_app, 5))
    log_text(log_app, 5, str("Too many redirection loops"));
  return true;
}

// Tests before it counts, so a refused pass leaves the count alone. With max_loop 3 and a count
// starting at 0, four passes are accepted and the fifth, which finds 4, is refused.
bool check_redirection_loop(int row) {
  if (redirection_limit_reached(row)) return true;
  int loop = calls.get(row, col_loop).to_int();
  calls.set(row, col_loop, str(loop + 1, 1), false, false);
  return false;
}

// The e911 list is searched last, so a number that one of the earlier tests accepts leaves
// emergency_index as the caller set it.
bool match_special_code(int domain, const str& number, int& emergency_index) {
  if (number.length() > 0 && number[0] == '*') return true;
  if (number == domains.get(domain, col_code_govm) ||
      number == domains.get(domain, col_code_wakeup) ||
      number == domains.get(domain, col_code_credit))
    return true;
  if (starts_with(number, domains.get(domain, col_code_intercom))) return true;
  if (starts_with(number, domains.get(domain, col_code_callcell))) return true;
  str list = domains.get(domain, col_e911);
  for (int i = 0;; i++) {
    str entry = list.field(i, ' ');
    // The first empty field marks the end of the list; an empty list therefore ends at once with
    // false.
    if (entry.empty()) return false;
    if (entry == number) {
      emergency_index = i;
      return true;
    }
  }
}

bool is_emergency_call(int domain, const str& number) {
  return number == emergency_number_911 || is_emergency_number(domain, number);
}

// Tries the retrieve, pickup and connect codes in that order. A code that matches but leads to no
// call does not end the search: the number goes on to the next test and at last to the star-code
// service. With retrieve code "*85", "*8512" looks for a call parked on "12".
void route_orbit_code(int row, int caller, int domain, const str& number) {
  str retrieve = domains.get(domain, col_code_retrieve);
  if (starts_with(number, retrieve)) {
    str orbit = number.substr(retrieve.length());
    // A bare retrieve code from a caller whose orbits setting is "*" names no particular orbit, so
    // the star-code service takes it instead of the search below.
    if (orbit.empty() &&
        get_extension_setting(caller, col_orbits) == orbits_any) {
      start_star_code(row, caller, number);
      return;
    }
    int parked = call_features.find_parked_call(caller, row, orbit);
    if (parked) {
      pickup_call(row, parked);
      return;
    }
  }
  str pickup = domains.get(domain, col_code_pickup);
  if (starts_with(number, pickup)) {
    str rest = number.substr(pickup.length());
    // Digits after the code name whose call to take; without them undirected_pickup chooses one
    // for the caller.
    int found = rest.empty() ? call_features.undirected_pickup(caller, row)
                             : call_features.directed_pickup(caller, row, rest);
    if (found) {
      hangup_referencing_calls(call_get_id(found));
      pickup_call(row, found);
      return;
    }
  }
  str connect = domains.get(domain, col_code_connect);
  if (starts_with(number, connect)) {
    int target = number.substr(connect.length()).to_int();
    // What follows the connect code is a calls row number. It must be another existing row of the
    // same domain, which keeps a caller from joining calls of other domains by number.
    if (target && target != row && calls.row_exists(target) &&
        calls_same_domain(target, row)) {
      // A target without a reference is a primary, so the legs that refer to it are ended. A
      // target with one is itself a leg: its primary is hung up and the leg is attached to this
      // row before the join.
      if (calls.get(target, col_reference).empty()) {
        hangup_referencing_calls(call_get_id(target));
      } else {
        int primary = call_find_primary(target);
        if (primary)
          hangup_call(primary, sip_request_terminated, c_request_terminated);
        calls.set(target, col_reference, calls.get(row, col_id), false, false);
      }
      pickup_call(row, target);
      return;
    }
  }
  start_star_code(row, caller, number);
}

void route_call(int caller, int row, const str& destination,
                const str& to_text) {
  str key = calls.get(row, col_id);
  if (check_redirection_loop(row)) {
    reject_call(row, sip_loop_detected, c_loop_detected);
    return;
  }
  // The counterpart of send_park_music: no file, level 0 and a negative step, so music from an
  // earlier park does not run on into the new destination.
  send_set_moh_file(key, str(), 0, -4);

  int domain = caller ? user_domain(caller) : 0;
  str target = destination;
  str user = uri(target).user();
  // Stays -1 unless the number is found in the e911 list; the tests below use the sign to tell an
  // emergency call from other codes.
  int emergency_index = -1;
  // Codes count only for a caller that is an extension; calls with no caller, whose domain is 0
  // here, skip the whole block.
  bool special = caller && !user.empty() &&
                 match_special_code(domain, user, emergency_index) &&
                 is_extension_account(caller);
  if (special) {
    str new_to;
    str intercom = domains.get(domain, col_code_intercom);
    str callcell = domains.get(domain, col_code_callcell);
    bool skip_rest = false;
    if (user == domains.get(domain, col_code_return)) {
      new_to = get_extension_setting(caller, col_call_return);
      if (!new_to.empty()) store_new_to(row, new_to);
    } else if (user == domains.get(domain, col_code_redial)) {
      new_to = get_extension_setting(caller, col_call_redial);
      if (!new_to.empty()) store_new_to(row, new_to);
    } else if (starts_with(user, intercom)) {
      str rest = user.substr(intercom.length());
      // A bare intercom code, or one followed by an unknown account, leaves new_to empty and so
      // ends in route_orbit_code.
      int called = rest.empty() ? 0 : find_account(domain, rest, false);
      if (called) {
        intercom_call(row, caller, called, rest, to_text);
        return;
      }
      skip_rest = true;
    } else if (starts_with(user, callcell)) {
      // With callcell code "*00", "*0041" looks up account 41, and its cell number becomes the new
      // To. If 41 is no extension or has no cell number, route_orbit_code gets the number.
      str rest = user.substr(callcell.length());
      int called = find_account(domain, rest, false);
      if (is_extension_account(called)) {
        str cell = get_extension_setting(called, col_cell);
        if (cell.empty()) {
          if (log_enabled(log_app, 5))
            log_text(log_app, 5,
                     str::format("Calling cellphone of %s is not possible "
                                 "because there is no cell phone number for "
                                 "this extension set",
                                 &rest));
        } else {
          if (log_enabled(log_app, 6))
            log_text(log_app, 6,
                     str::format("Calling cellphone of extension %s", &rest));
          new_to = special_to(row, domain, user_display_name(called), cell);
          store_new_to(row, new_to);
        }
      }
      skip_rest = true;
    } else {
      str d(domain, 1);
      // The caller's own speed-dial entry wins; only without one is the domain's entry with an
      // empty user taken.
      int entry = adrbook.find3(col_domain, d, col_speed, user, col_user,
                                str(caller, 1));
      if (!entry)
        entry = adrbook.find3(col_domain, d, col_speed, user, col_user, str());
      str number = adrbook.get(entry, col_number);
      if (!number.empty()) {
        new_to = special_to(row, domain, number, number);
        store_new_to(row, new_to);
      }
    }
    // Runs after the chain above, so for an emergency number its result replaces a To found there,
    // for example by speed dial.
    if (!skip_rest && emergency_index >= 0)
      new_to =
          emergency_call(row, caller, domain, user, emergency_index, to_text);
    // Only the URI inside the new To is routed; the display name was for the phone. An emergency
    // call without a destination takes neither branch and keeps the dialled target.
    if (!new_to.empty()) {
      target = name_addr(new_to).get_uri().to_string();
    } else if (emergency_index < 0) {
      route_orbit_code(row, caller, domain, user);
      return;
    }
  } else if (!to_text.empty() && is_extension_account(caller)) {
    // Reached only when the number was not a special code, so dialling the redial code does not
    // overwrite the number it is meant to repeat.
    set_extension_setting(caller, col_call_redial, to_text);
  }

  int account = 0, account_domain = domain;
  uri target_uri(target);
  // An emergency call skips the account lookup, so a local account that carries the same number
  // cannot catch it.
  if (emergency_index < 0)
    find_account_by_sip_uri(target_uri, account, account_domain);
  // An extension set to "orbit" gives up a call parked on it before it is rung; with nothing
  // parked it is handled like any other account.
  if (is_extension_account(account) &&
      get_extension_setting(account, col_mb_enable) == mb_enable_orbit) {
    int parked = call_features.find_parked_call(caller, row, target_uri.user());
    if (parked) {
      pickup_call(row, parked);
      return;
    }
  }
  if (account) {
    if (!start_service(row, account, key))
      reject_call(row, sip_not_found, c_not_found);
    return;
  }
  // Tried only when no account matched, so an account whose name happens to begin like a mailbox
  // number takes precedence.
  int box = strip_mailbox_prefix(account_domain, target_uri.user());
  if (box) {
    set_call_extension(row, box, c_type_mailbox);
    voicemail_calls.set_diversion(row, box, reason_unconditional);
    voicemail_calls.mailbox_start(key, false);
    return;
  }
  // What is neither account nor mailbox goes out, marked with the caller; emergency targets arrive
  // here as well.
  set_call_extension(row, caller, c_type_extcall);
  extcall(key).start_card(target);
}

// Taking a call into the attendant: the new-call and pass-on entries and
// the steps they share (cell-phone callers, the first language, redirection
// of all calls and the night service, the hang-up timer).
#include "callcontrol/calls.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/service_flags.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/cell_phone.h"
#include "services/dialog_timers.h"
#include "sip/name_addr.h"

namespace {

constexpr int log_event_app = 3;

const str all_calls_condition("#t");

void log_line(int level, const str& text) {
  if (log_enabled(log_event_app, level))
    log_write(log_event_app, level, text, str::null);
}

// The global form of the user part of the row's From URI.
str caller_number(int row, int domain) {
  name_addr from(calls.get(row, col_from));
  return to_global_number(domain, from.get_uri().user());
}

}  // namespace

bool attendant::check_cell_caller() {
  if (!row || !calls.get(row, col_extension).empty()) return false;
  str number = caller_number(row, domain);
  if (number.empty()) return false;
  int owner = find_extension_by_cell(domain, number);
  if (!owner) return false;
  target = owner;
  if (get_extension_setting(owner, col_mb_pin).empty()) return false;
  if (calls.get(row, col_lang).empty())
    calls.set(row, col_lang, user_language(owner), true, false);
  start_hangup_timer();
  call_set_state(row, c_connected, false);
  log_line(7, str::format("Received call from cell phone %s", &number));
  set_state(str("cell_calling"));
  return true;
}

bool attendant::check_redirect() {
  if (!config) return false;
  str conditions = attendant_column(col_flag);
  str destinations = attendant_column(col_night);
  const str blank(" ");
  for (int i = 0;; ++i) {
    str condition = conditions.word(i, blank);
    str destination = clean_phone_number(domain, destinations.word(i, blank));
    if (condition.empty() || destination.empty()) return false;
    if (condition.equals_nocase(all_calls_condition)) {
      log_line(
          7, str::format("Attendant: Redirect all calls to %s", &destination));
    } else {
      int flag = find_account(domain, condition, false);
      if (!flag || users.get(flag, col_type) != t_srvflags) {
        log_line(3, str::format("Attendant: Account %s is not a Service Flag",
                                &condition));
        continue;
      }
      if (service_flag_state(flag) != str::t) continue;
      log_line(7,
               str::format("Attendant: Goto night service %s", &destination));
    }
    int call_row = row;
    str to = calls.get(call_row, col_to);
    row = 0;
    route_call(account, call_row, make_sip_uri(destination, domain).to_string(),
               to);
    return true;
  }
}

void attendant::set_first_language() {
  str language = attendant_column(col_first_lang);
  if (!row || language.empty()) return;
  log_line(7, str::format("Attendant: Set language to first language %s",
                          &language));
  calls.set(row, col_lang, language, true, false);
}

void attendant::start_hangup_timer() {
  str seconds = attendant_column(col_hangup);
  if (!seconds.is_number() || seconds.to_int() <= 0) return;
  set_call_timeout(call_id, seconds.to_int(), str("timeout"));
}

// The attendant object's life: loading from the calls row, writing back,
// and the small operations and predicates the attendant parts share.
#include "services/attendant.h"

#include "bus/dialog_timer_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "services/attendant_state_names.h"
#include "services/dialog_timers.h"

namespace {

constexpr int milliseconds_per_second = 1000;
constexpr int menu_keys = 10;

// Index i here matches loaded_vars[i], so the order must agree with the members the constructor
// fills and the pairs the destructor writes.
const str* const var_columns[6] = {&col_ivr_var1, &col_ivr_var2, &col_ivr_var3,
                                   &col_ivr_var4, &col_ivr_var5, &col_ivr_var6};

}  // namespace

int anonymous_record_counter = 1;

attendant::attendant(const str& id) : call_id(id) {
  row = calls.find(col_id, call_id);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0,
                str::format("Attendant: Cannot find call %s", &call_id),
                str::null);
    // row stays 0, which keeps the destructor from writing and set_press_timer from arming
    // anything.
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  domain = account ? user_domain(account) : calls.get(row, col_domain).to_int();
  // The loaded texts are kept beside the working members, so that the destructor can tell what the
  // operation changed.
  loaded_state = calls.get(row, col_ivr_state);
  files = calls.get(row, col_ivr_files);
  for (int i = 0; i < 6; ++i) loaded_vars[i] = calls.get(row, *var_columns[i]);
  // The id column of the account's users row holds the attendants row number, so config and
  // account are different keys.
  if (account) config = users.get(account, col_id).to_int();

  state = loaded_state;
  // ivr_var1 packs two values: "41 205" gives target 41 and digits "205".
  target = loaded_vars[0].word(0, " ").to_int();
  digits = loaded_vars[0].word(1, " ");
  record_file = loaded_vars[1];
  forward_to = loaded_vars[2];
  name_digits = loaded_vars[3];
  failover_index = loaded_vars[4].to_int();
  choices = loaded_vars[5];
}

attendant::~attendant() {
  if (!row || !calls.row_exists(row)) return;
  // Packed as the constructor reads it. The text holds a number and a blank even without digits,
  // so it differs from an empty loaded ivr_var1 although the operation did nothing.
  const str var1 = str::format("%d %s", target, &digits);
  const str var5(failover_index, 1);
  // Each entry pairs a column with its present and its loaded value.
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_var1, var1, loaded_vars[0]},
                              {col_ivr_var2, record_file, loaded_vars[1]},
                              {col_ivr_var3, forward_to, loaded_vars[2]},
                              {col_ivr_var4, name_digits, loaded_vars[3]},
                              {col_ivr_var5, var5, loaded_vars[4]},
                              {col_ivr_var6, choices, loaded_vars[5]}},
                             false);
}

bool attendant::call_is_active() {
  return is_active_call_state(calls.get(row, col_state));
}

str attendant::attendant_column(const str& column) const {
  // Without an attendants row the callers get the empty text instead of a read of row 0.
  if (!config) return str::null;
  return attendants.get(config, column);
}

void attendant::enable_fax_detection() {
  if (!config) return;
  static const str* const inputs[menu_keys] = {
      &col_input_0, &col_input_1, &col_input_2, &col_input_3, &col_input_4,
      &col_input_5, &col_input_6, &col_input_7, &col_input_8, &col_input_9};
  for (const str* input : inputs) {
    // Lowercasing lets "F" count as well. One message covers the whole call, so the search ends at
    // the first match.
    if (to_lower(attendants.get(config, *input)).contains('f')) {
      send_fax_detection(call_id, true);
      return;
    }
  }
}

void attendant::disable_fax_detection() {
  if (config) send_fax_detection(call_id, false);
}

void attendant::start_operator_timer() {
  str seconds = attendant_column(col_timeout);
  if (!seconds.is_number()) return;
  if (attendant_column(col_operator).word(0, " ").empty()) return;
  set_call_timeout(call_id, seconds.to_int(), str("operator"));
}

void attendant::set_press_timer(int seconds, const str& argument) {
  // With row 0 the call may already belong to another service, whose timers must stay untouched.
  if (!row) return;
  if (seconds < 1) {
    // The null time in place of a number is what cancels the timer.
    send_set_dialog_timeout(call_id, str::null, str("press"), str::null);
    return;
  }
  // The message takes milliseconds as text: 3 seconds go out as "3000".
  send_set_dialog_timeout(call_id, str(seconds * milliseconds_per_second, 1),
                          str("press"), argument);
}

bool attendant_state_is_ringing(const str& state) {
  return state == aa_state_noise || state == aa_state_ringing ||
         state == aa_state_redirecting;
}

bool domain_rewrites_to(int domain) {
  // An unset column counts as yes.
  return domains.get(domain, col_canon) != str::f;
}

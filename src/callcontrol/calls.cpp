/*
 * Creates calls rows, changes their state, finds related legs and tells the parties concerned. A
 * primary leg has an empty reference, and a secondary leg's reference holds the id of its primary;
 * every leg lookup here rests on that. State changes pass through call_set_state, which stores the
 * new state first and then lets call_state_notification reach phones, TAPI bindings and CO lines.
 * Row 0 stands for no row. The remaining functions work out values from the call, its domain or an
 * account.
 */
#include "callcontrol/calls.h"

#include <set>

#include "bus/call_state_messages.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/record_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

// The default of call_usage_sample: no sample.
void no_call_sample(time_ms, int, int) {}

}  // namespace

// Starts with a function that does nothing, so call_create can call it without a null check.
void (*call_usage_sample)(time_ms, int, int) = no_call_sample;

namespace {

// The users row of type "colines" whose id is the colines row.
int co_line_account(int line) {
  return users.find2(col_type, t_colines, col_id, str(line, 1));
}

// Refreshes the CO-line account of the line bound to the calls row.
void notify_bound_line(int row) {
  int line = colines.find(col_call, str(row, 1));
  if (!line) return;
  int account = co_line_account(line);
  if (account) phone_notices.notify_dialog_state(account, 0);
}

}  // namespace

int count_primary_calls() { return calls.count(col_reference, str::null); }

int count_primary_calls_in_domain(int domain) {
  // The domain's rows are fewer than the primary legs: its index leads.
  return calls.count2(col_domain, str(domain, 1), col_reference, str::null);
}

int call_create(const str& id, const str& from, const str& to, bool secure,
                const str& reference) {
  time_ms now = time_ms_now();
  int row = calls.new_row(false);
  if (!row) return 0;
  calls.set(row, col_id, id, false, false);
  calls.set(row, col_reference, reference, false, false);
  if (secure) calls.set(row, col_secure, str("true"), false, false);
  calls.set(row, col_from, from, false, false);
  calls.set(row, col_to, to, false, false);
  calls.set(row, col_state, c_idle, false, false);
  calls.set(row, col_start, time_ms_to_text(now), false, false);
  call_clock_start(row);
  // Sampled after the row is filled, so that both counts include the new call and a secondary leg
  // is not counted as primary.
  call_usage_sample(now, calls.size(), count_primary_calls());
  return row;
}

void call_set_state(int row, const str& state, bool force) {
  if (calls.get(row, col_state) != state) {
    calls.set(row, col_state, state, false, false);
    call_state_notification(row);
  } else if (force) {
    // The state is unchanged here; force repeats the notices when something else about the call
    // has to be shown.
    call_state_notification(row);
  }
}

void call_state_notification(int row) {
  int extension = calls.get(row, col_extension).to_int();
  if (extension) phone_notices.notify_dialog_state(extension, 0);
  str tapi = calls.get(row, col_tapi);
  if (!tapi.empty()) call_records.tapi_call_state(row, tapi);
  int other = call_find_other_leg(row);
  if (other) {
    int other_extension = calls.get(other, col_extension).to_int();
    if (other_extension) phone_notices.notify_dialog_state(other_extension, 0);
  }
  int service = calls.get(row, col_ivr_user).to_int();
  if (service) phone_notices.notify_dialog_state(service, 0);
  notify_bound_line(row);
  str id = calls.get(row, col_id);
  // An empty id must stop here: primary rows have an empty reference, so the select below would
  // take them all for legs of this call.
  if (id.empty()) return;
  // The state lives on the primary: the TAPI lines bound to its legs hear
  // it, once per binding.
  std::set<str> told;
  // The row's own binding was told above. Entering it first keeps a leg with the same binding from
  // being told again.
  if (!tapi.empty()) told.insert(tapi);
  for (int leg : calls.select(col_reference, id, table::all, 0, false)) {
    notify_bound_line(leg);
    str bound = calls.get(leg, col_tapi);
    // insert reports true only for a binding not seen yet. The row passed on is the one whose
    // state changed, not the leg that holds the binding.
    if (!bound.empty() && told.insert(bound).second)
      call_records.tapi_call_state(row, bound);
  }
}

str call_get_id(int row) { return calls.get(row, col_id); }

int call_find(const str& key) {
  if (key.empty()) return 0;
  return calls.find(col_id, key);
}

int find_call_by_call_id(const str& column, const str& call_id) {
  // Several rows can match; the first of the set is used.
  row_set rows = calls.select_head(column, call_id, '#');
  return rows.empty() ? 0 : *rows.begin();
}

// Works in both directions: a secondary row gives its primary, and a primary row gives one of its
// legs, even when it has several. A row without a partner gives 0.
int call_find_other_leg(int row) {
  if (!calls.row_exists(row)) return 0;
  str reference = calls.get(row, col_reference);
  if (!reference.empty()) return calls.find(col_id, reference);
  str id = calls.get(row, col_id);
  // As in call_state_notification, an empty id would match unrelated primary rows.
  if (id.empty()) return 0;
  row_set legs = calls.select(col_reference, id, 1, 0, false);
  return legs.empty() ? 0 : *legs.begin();
}

int call_find_primary(int row) {
  if (!calls.row_exists(row)) return 0;
  str reference = calls.get(row, col_reference);
  if (reference.empty()) return row;
  // Gives 0 when the primary is already gone, so a caller can't count on a valid row for a leg.
  return calls.find(col_id, reference);
}

bool calls_same_domain(int row, int other) {
  return calls.get(row, col_domain).to_int() ==
         calls.get(other, col_domain).to_int();
}

str call_copy_column(int target, int source, const str& column) {
  str value = calls.get(source, column);
  calls.set(target, column, value, false, false);
  return value;
}

void change_call_domain(int row, int other) {
  str domain = calls.get(other, col_domain);
  // A call without a domain of its own does not pass that on, so the row keeps the domain it has.
  if (domain.to_int() == 0 || domain == calls.get(row, col_domain)) return;
  if (log_enabled(log_app, 5)) {
    str id = calls.get(row, col_id);
    log_write(log_app, 5, str::format("Changing domain of call %s", &id),
              str::null);
  }
  calls.set(row, col_domain, domain, false, false);
}

// The first non-empty value wins: the call's language, its domain's, the general setting, then
// lang_en. Row 0 starts at the general setting.
str call_language(int row) {
  if (row) {
    str lang = calls.get(row, col_lang);
    if (!lang.empty()) return lang;
    int domain = calls.get(row, col_domain).to_int();
    lang = domains.get(domain, col_lang_audio);
    if (!lang.empty()) return lang;
  }
  str lang = get_setting(setting_language_audio);
  if (!lang.empty()) return lang;
  return lang_en;
}

// With param1 "42", "$$5-$1" becomes "$5-42". An unknown letter disappears together with its
// dollar sign, and so does a dollar sign at the end of the text.
str expand_account_variables(const str& text, int account, const str& from) {
  str result;
  int i = 0;
  int n = text.length();
  while (i < n) {
    int dollar = i;
    while (dollar < n && text[dollar] != '$') dollar++;
    result += text.substr(i, dollar - i);
    if (dollar >= n) break;
    char c = dollar + 1 < n ? char(text[dollar + 1]) : 0;
    i = dollar + 2;
    str value;
    bool needs_account = false;
    switch (c) {
      // Here continue goes on with the while loop, past the check for an empty value below.
      case '$': result += '$'; continue;
      case 'a':
      case 'A':
        needs_account = true;
        if (account) value = user_ani(account);
        break;
      case 'u':
      case 'U':
        needs_account = true;
        if (account) value = user_alias_name(account);
        break;
      case '1':
      case '2':
      case '3': {
        needs_account = true;
        static const str* params[] = {&col_param1, &col_param2, &col_param3};
        // The digit selects the column by its distance from '1': '3' gives index 2, param3.
        if (account) value = users.get(account, *params[c - '1']);
        break;
      }
      case 'f':
      case 'F': {
        // This variable replaces the whole text: the result is the caller's user part alone,
        // without what stands before or after it. An empty From gives an empty result.
        if (from.empty()) return str();
        name_addr caller(from);
        return caller.get_uri().user();
      }
      default: continue;
    }
    // One missing account value empties the entire result, so a caller never gets a half-filled
    // text.
    if (needs_account && value.empty()) return str();
    result += value;
  }
  return result;
}

// With lines "2", one call leaves a line free and two do not; must_be_idle already refuses at one.
// Without an account or a lines setting the answer is true, even when must_be_idle is set.
bool extension_has_free_line(int account, bool must_be_idle) {
  if (!account) return true;
  str lines = get_extension_setting(account, col_lines);
  if (lines.empty()) return true;
  int count = calls.count(col_extension, str(account, 1));
  if (must_be_idle) return count == 0;
  return count < lines.to_int();
}

void reject_call(int row, int code, const str& reason) {
  // The id is read first because the message needs it, and the row is deleted below.
  str id = calls.get(row, col_id);
  send_set_dialog_state(id, str::null, false, false, str::null, false, code,
                        reason, str::null);
  // The row may be gone after the message was sent, so it is deleted only if it still exists.
  if (calls.row_exists(row)) calls.delete_row(row);
  release_co_line(row);
}

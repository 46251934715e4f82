// Taking a call into the attendant: the new-call and pass-on entries and
// the steps they share (cell-phone callers, the first language, redirection
// of all calls and the night service, the hang-up timer).
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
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
#include "services/attendant_state_names.h"
#include "services/cell_phone.h"
#include "services/dialog_timers.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

namespace {

const str all_calls_condition("#t");
const str name_first("start");
const str black_list("black");

void log_line(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The global form of the user part of the row's From URI.
str caller_number(int row, int domain) {
  name_addr from(calls.get(row, col_from));
  return to_global_number(domain, from.get_uri().user());
}

// The members every entry starts from: digits as given, the rest cleared.
void clear_for_entry(attendant& a, const str& text) {
  // Row, config and state are left alone. The target and failover_index are reset so that nothing
  // of an earlier destination carries over into the new entry.
  a.digits = text;
  a.forward_to = str::null;
  a.record_file = str::null;
  a.choices = str::null;
  a.name_digits = str::null;
  a.target = 0;
  a.failover_index = 0;
}

// Dial by name as the first step, when the attendant's trigger says so.
bool begin_with_name_search(attendant& a) {
  if (!a.config ||
      !attendants.get(a.config, col_name_trigger).equals_nocase(name_first))
    return false;
  a.name_digits = str::null;
  a.set_state(aa_state_search_name);
  return true;
}

// The call answered with the welcome prompt (entered directly: the
// statistics state is the caller's to set).
void answer_with_welcome(attendant& a) {
  // The state must be assigned before the prompts are built, because prompt_files and send_prompts
  // both read it. Going through set_state would replace the statistics state with the waiting one,
  // which start has just set to talking.
  a.start_hangup_timer();
  call_set_state(a.row, c_connected, false);
  a.state = aa_state_welcome;
  a.send_prompts(a.prompt_files());
}

}  // namespace

// The checks run from the strictest to the most general: black list, cell-phone owner, fixed
// extension, redirection, name search, welcome. Each one that takes the call returns, so moving a
// step changes which rule wins.
void attendant::start(int extension, bool check_cell) {
  // The legs' end sends ClearDialogTimeout for the call first.
  hangup_referencing_calls(call_id);
  if (!row) return;
  str number = caller_number(row, domain);
  if (adrbook_type(extension, number, domain) == black_list) {
    log_line(5, str::format(
                    "Attendant: Caller %s is on black list, dropping the call",
                    &number));
    hangup_call(row, sip_busy_here, str("Black listed Number"));
    // A row of 0 marks that the attendant has no call any more; later steps test it before
    // touching the row.
    row = 0;
    return;
  }
  clear_for_entry(*this, user_alias_name(extension));
  if (check_cell && check_cell_caller()) return;
  set_first_language();
  // With a given extension the call goes straight to the transfer, without the redirection check
  // or a welcome.
  if (extension) {
    target = extension;
    transfer_to_account();
    return;
  }
  // This has to come before the welcome, which would connect the call here although it is to be
  // routed elsewhere.
  if (check_redirect()) return;
  enable_fax_detection();
  if (begin_with_name_search(*this)) return;
  call_set_stat_state(row, stat_talking);
  answer_with_welcome(*this);
}

// Unlike start, this entry checks no black list, enables no fax detection and leaves the
// statistics state for the caller to set. Digits passed in are looked up as an account and
// transferred at once; empty text leads to redirection, name search or the welcome.
void attendant::enter(const str& text, bool check_cell) {
  hangup_referencing_calls(call_id);
  if (!row) return;
  clear_for_entry(*this, text);
  if (check_cell && check_cell_caller()) return;
  set_first_language();
  if (!digits.empty()) {
    target = find_account(domain, digits, false);
    transfer_to_account();
    return;
  }
  if (check_redirect()) return;
  if (begin_with_name_search(*this)) return;
  answer_with_welcome(*this);
}

// True means the caller was recognised by number as the owner of an extension and now hears the
// cell-phone menu. Calls whose row names an extension are skipped, as is an owner without a
// mailbox PIN. The target is set before the PIN test, because the menu reads it to decide what to
// offer.
bool attendant::check_cell_caller() {
  if (!row || !calls.get(row, col_extension).empty()) return false;
  str number = caller_number(row, domain);
  if (number.empty()) return false;
  int owner = find_extension_by_cell(domain, number);
  if (!owner) return false;
  target = owner;
  if (get_extension_setting(owner, col_mb_pin).empty()) return false;
  // A language already chosen for the call is kept; the owner's language only fills the gap.
  if (calls.get(row, col_lang).empty())
    calls.set(row, col_lang, user_language(owner), true, false);
  start_hangup_timer();
  call_set_state(row, c_connected, false);
  log_line(7, str::format("Received call from cell phone %s", &number));
  set_state(aa_state_cell_calling);
  return true;
}

// The condition and destination columns are read in step, word i with word i, and the first pair
// that applies wins. With conditions "700 #t" and destinations "200 300", the call goes to 200
// while service flag 700 is on and otherwise to 300. True means the call has been handed over.
bool attendant::check_redirect() {
  if (!config) return false;
  str conditions = attendant_column(col_flag);
  str destinations = attendant_column(col_night);
  const str blank(" ");
  for (int i = 0;; ++i) {
    str condition = conditions.word(i, blank);
    str destination = clean_phone_number(domain, destinations.word(i, blank));
    // The first pair lacking either side ends the search, so surplus words in the longer list are
    // ignored. A destination that is empty after cleaning also ends it.
    if (condition.empty() || destination.empty()) return false;
    if (condition.equals_nocase(all_calls_condition)) {
      log_line(
          7, str::format("Attendant: Redirect all calls to %s", &destination));
    } else {
      int flag = find_account(domain, condition, false);
      // A condition that is not a service flag is logged and skipped, so the pairs after it still
      // get their chance.
      if (!flag || users.get(flag, col_type) != t_srvflags) {
        log_line(3, str::format("Attendant: Account %s is not a Service Flag",
                                &condition));
        continue;
      }
      if (service_flag_state(flag) != str::t) continue;
      log_line(7,
               str::format("Attendant: Goto night service %s", &destination));
    }
    // The row is saved and the member cleared before routing, so the attendant no longer holds the
    // call when route_call takes it over.
    int call_row = row;
    str to = calls.get(call_row, col_to);
    row = 0;
    route_call(account, call_row, make_sip_uri(destination, domain).to_string(),
               to);
    return true;
  }
}

// This overwrites a language already in the row. Both entries call it after check_cell_caller, so
// a recognised cell-phone caller keeps the owner's language.
void attendant::set_first_language() {
  str language = attendant_column(col_first_lang);
  if (!row || language.empty()) return;
  log_line(7, str::format("Attendant: Set language to first language %s",
                          &language));
  calls.set(row, col_lang, language, true, false);
}

// A column that is empty, not a number, zero or negative means no limit on the call.
void attendant::start_hangup_timer() {
  str seconds = attendant_column(col_hangup);
  if (!seconds.is_number() || seconds.to_int() <= 0) return;
  set_call_timeout(call_id, seconds.to_int(), str("timeout"));
}

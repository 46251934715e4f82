// The external-call object's life (loading and writing back), its states
// with their prompt lists, and the starts of a dial-out or a dialogue.
#include "callcontrol/extcall.h"

#include <climits>

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/media_path_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/cell_lookup.h"
#include "callcontrol/phrases.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

// The state names are stored in ivr_state and compared again when the next event loads the row, so
// a changed spelling no longer matches a call already in that state.
const str ex_noise("noise"), ex_ringing1("ringing1"), ex_ringing2("ringing2"),
    ex_notallowed("notallowed"), ex_enter_extension("enter_extension"),
    ex_enter_pin("enter_pin"), ex_wrong_pin("wrong_pin"), ex_numw("numw"),
    ex_num("num"), ex_wait_server("wait_server"),
    ex_id_not_exist("id_not_exist"), ex_permission("permission"),
    ex_empty("empty"), ex_busy("busy"), ex_connected("connected"),
    ex_disconnected("disconnected"), ex_error("error"), ex_cb1("cb1"),
    ex_cb2("cb2"), ex_pin_wait("pin_wait");
const str ex_timer_hangup("hang-up"), ex_timer_send_input("send-input"),
    ex_timer_pin_test("pin-test");

namespace {

// The order is shared with loaded and with values in the destructor: an index means the same
// column in all three, so they must be changed together.
const str* const columns[8] = {&col_ivr_state, &col_ivr_files, &col_ivr_var1,
                               &col_ivr_var2,  &col_ivr_var3,  &col_ivr_var4,
                               &col_ivr_var5,  &col_ivr_var6};
const str blank(" ");
const str trimmed(" \t\r\n");
const str redial_keys("##");

// Prompt lists of the states whose list is fixed.
struct state_prompts {
  const str* state;
  const char* list;
};
// Items are separated by blanks and played one after the other. The lists of numw and cb1 depend
// on the call and are built in prompt_files.
const state_prompts fixed_prompts[] = {
    {&ex_noise, "$m/noise.wav"},
    {&ex_ringing1, "$t/ringback.wav"},
    {&ex_notallowed, "$a/ex_permission.wav $a/ex_not_allowed.wav space20"},
    {&ex_enter_extension, "$a/ex_enter_extension_number.wav space20"},
    {&ex_enter_pin, "$a/ex_enter_access_code.wav space20"},
    {&ex_wrong_pin, "$a/ex_wrong_pin_try_again.wav space20"},
    {&ex_num, "$a/ex_enter_number.wav space20"},
    {&ex_wait_server, "$m/noise.wav"},
    {&ex_pin_wait, "$m/noise.wav"},
    {&ex_id_not_exist, "$a/ex_wrong_id.wav space20"},
    {&ex_permission, "$a/ex_permission.wav space20"},
    {&ex_empty, "$a/ex_empty.wav space20"},
    {&ex_busy, "$a/busy.wav space10"},
    {&ex_disconnected, "$a/ex_disconnected.wav space50 $a/busy.wav"},
    {&ex_error, "$a/ex_wrong_id.wav space20"},
    {&ex_cb2, "$a/mb_enter_callback_number.wav $a/code_pound_confirm.wav"},
};

// These states wait for an outside event and not for the end of a prompt, so play_next asks for
// their file to be repeated.
bool is_looped(const str& state) {
  return state == ex_noise || state == ex_ringing1 || state == ex_ringing2 ||
         state == ex_wait_server || state == ex_pin_wait;
}

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

}  // namespace

extcall::extcall(const str& k) : key(k) {
  row = calls.find(col_id, key);
  if (!row) {
    note(0, str::format("Extcall: Cannot find call %s", &key));
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  domain = calls.get(row, col_domain).to_int();
  for (int i = 0; i < 8; i++) loaded[i] = calls.get(row, *columns[i]);
  state = loaded[0];
  files = loaded[1];
  login = loaded[2];
  expected_keys = loaded[3];
  // "100 200 300" in ivr_var3 gives the number "100" and the alternatives "200 300"; the
  // destructor joins them again in the same form.
  number = loaded[4].word(0, blank);
  alternatives = loaded[4].words_from(1, blank);
  preference = loaded[5].to_int();
  max_duration = loaded[6];
  digits = loaded[7];
}

// Setting row to 0 is how the other methods give up the call: nothing is written then, even if the
// row still exists.
extcall::~extcall() {
  if (!row || !calls.row_exists(row)) return;
  str var3 = alternatives.empty() ? number : number + " " + alternatives;
  const str values[8] = {state, files, login,        expected_keys,
                         var3,  str(), max_duration, digits};
  bool written = false;
  for (int i = 0; i < 8; i++) {
    // The preference is compared as an integer, so a column that was loaded empty and a preference
    // of 0 count as equal and cause no write.
    if (i == 5) {
      if (preference == loaded[5].to_int()) continue;
      calls.set(row, col_ivr_var4, str(preference, 1), false, false);
      written = true;
      continue;
    }
    // A column this object did not change is left alone, so a value that other code put there
    // during the event is not overwritten with the old one.
    if (values[i] == loaded[i]) continue;
    calls.set(row, *columns[i], values[i], false, false);
    written = true;
  }
  if (written) calls.save_row(row, false);
}

// For an account of the calling-card type the id column holds the number of its callingcards row;
// 0 means that the call has no card.
int extcall::card_row() const {
  if (users.get(account, col_type) != t_callingcards) return 0;
  return users.get(account, col_id).to_int();
}

bool extcall::call_is_active() const {
  return is_active_call_state(calls.get(row, col_state));
}

str extcall::prompt_files(const str& name) {
  for (const state_prompts& p : fixed_prompts)
    if (name == *p.state) return str(p.list);
  if (name == ex_numw) {
    str list;
    int card = card_row();
    str threshold = callingcards.get(card, col_balthres);
    // The credit is spoken only when it is below the card's threshold: with a threshold of 5, a
    // credit of 3 is announced before the request for the number and a credit of 5 is not.
    int login_account = login.empty() ? 0 : find_account(domain, login, false);
    str credit = users.get(login_account, col_credit);
    if (card && !threshold.empty() && login_account &&
        call_records.decimal_less(credit, threshold))
      list =
          "$a/ex_your_credit.wav " + say_decimal(credit) + " " + bi_space + " ";
    return list + "$a/ex_enter_number.wav " + bi_space2;
  }
  if (name == ex_cb1) {
    str list;
    // Key 1, the caller's own number, is offered only when that number can be spoken; otherwise
    // the list has just the choice of key 2.
    str caller = name_addr(calls.get(row, col_from)).get_uri().user();
    if (is_speakable(caller))
      list = "$a/mb_use_caller_id.wav " + spell_digits(caller) + " " +
             press_digit_prompt(1) + " ";
    return list + "$a/mb_use_other_caller_id.wav " + press_digit_prompt(2) +
           " " + bi_space2;
  }
  // Both are valid states without a prompt, so they must return before the log line for unknown
  // names.
  if (name == ex_ringing2 || name == ex_connected) return str::null;
  note(0, str::format("Extcall: Illegal state %s", &name));
  return str::null;
}

bool extcall::play_next() {
  if (files.empty()) return false;
  str file = files.word(0, blank);
  // The item is taken off before it is sent, so each end of a prompt moves on by one. "a.wav
  // space20" plays a.wav and leaves "space20"; after that the list is empty and the next call
  // returns false.
  files = trim(files.words_from(1, blank), trimmed);
  bool loop = is_looped(state);
  // Before the call is answered, prompts go out as early media with 183; once it is active they go
  // with 200.
  bool active = call_is_active();
  send_set_dialog_state(key, file, loop, !loop, str::null, true,
                        active ? sip_ok : sip_session_progress,
                        active ? c_ok : c_ringing, str::null);
  return true;
}

void extcall::stop_prompt() {
  bool active = call_is_active();
  send_set_dialog_state(key, str::null, false, false, str::null, true,
                        active ? sip_ok : sip_session_progress,
                        active ? c_ok : c_ringing, str::null);
}

void extcall::set_state(const str& name) {
  state = name;
  if (row) {
    const str& stat =
        name == ex_connected ? stat_talking
        : name == ex_noise || name == ex_ringing1 || name == ex_ringing2
            ? stat_ringing
            : stat_waiting;
    call_set_stat_state(row, stat);
  }
  if (name == ex_ringing2) {
    // The early media comes from the first leg whose reference is this key. The return below
    // leaves out the prompt list, as the caller now hears that leg.
    row_set legs = calls.select(col_reference, key, 1, 0, false);
    str outgoing = legs.empty() ? str() : calls.get(*legs.begin(), col_id);
    send_set_dialog_state(key, str::null, false, false, str::null,
                          expected_keys == redial_keys, sip_session_progress,
                          c_session_progress, str::null);
    send_connect_calls(outgoing, key);
    return;
  }
  files = prompt_files(name);
  if (!files.empty()) play_next();
}

// The row is given up after the hang-up, so the destructor writes nothing back to a call that has
// ended.
void extcall::end_unanswered(int code, const str& reason) {
  hangup_call(row, code, reason);
  row = 0;
}

void extcall::start_card(const str& destination) {
  note(9, str::format("Extcall: Start of call %s with %s", &key, &destination));
  // Legs still attached to this caller are ended first, and the values below are reset so that no
  // earlier login, limit or preference affects the new attempt.
  hangup_referencing_calls(key);
  number = destination;
  login.clear();
  expected_keys.clear();
  max_duration.clear();
  preference = 0;
  str server = domains.get(domain, col_soap_extcall);
  if (!destination.empty()) {
    login = user_alias_name(account);
    if (server.empty()) {
      expected_keys.clear();
      dial_number(destination, str::null);
    } else {
      calling_card_credit(server, login, destination);
    }
    return;
  }
  int card = card_row();
  // A card with callback set leaves the call unanswered here, so play_next sends its prompts as
  // early media.
  if (!(card && callingcards.get(card, col_callback) == str::t))
    call_set_state(row, c_connected, false);
  str num_id = callingcards.get(card, col_num_id);
  // The extension step is left out for an extension's own account, and for a card with a server
  // whose num_id is 0 or not a number. The state is assigned directly, without the statistics
  // update of set_state.
  if ((!server.empty() && card && (!num_id.is_number() || !num_id.to_int())) ||
      is_extension_account(account)) {
    state = ex_numw;
  } else {
    state = ex_enter_extension;
    // Without an extension on the call, the caller's number is compared with the extensions' cell
    // numbers. A match fills in the login; the domain's col_trust_callerid then decides whether
    // the PIN is still asked for.
    if (calls.get(row, col_extension).empty()) {
      str from_user = name_addr(calls.get(row, col_from)).get_uri().user();
      str caller = to_global_number(domain, from_user);
      int cell = caller.empty() ? 0 : find_extension_by_cell(domain, caller);
      if (cell) {
        login = user_alias_name(cell);
        digits.clear();
        if (domains.get(domain, col_trust_callerid) == str::t) {
          state = ex_numw;
        } else {
          expected_keys = get_extension_setting(cell, col_mb_pin);
          state = ex_enter_pin;
        }
      }
    }
  }
  files = prompt_files(state);
  play_next();
}

// Timers set on the leg before the handover are cleared first, so that none of them fires into
// this dialogue.
void extcall::ask_pin() {
  send_clear_dialog_timeout(key);
  call_set_state(row, c_connected, false);
  state = ex_enter_pin;
  digits.clear();
  expected_keys = get_extension_setting(account, col_mb_pin);
  files = prompt_files(state);
  play_next();
}

void extcall::ask_number() {
  send_clear_dialog_timeout(key);
  call_set_state(row, c_connected, false);
  state = ex_numw;
  digits.clear();
  files = prompt_files(state);
  play_next();
}

// False leaves number, preference and state untouched and the caller decides how to go on. Missing
// credit returns true, because its prompt already takes care of the call.
bool extcall::dial(const str& to_dial, int start_preference) {
  int placing = login.empty() ? 0 : find_account(domain, login, false);
  if (!placing) placing = account;
  int matched = start_preference;
  last_result =
      start(row, placing, to_dial, str::null, start_preference, matched);
  switch (last_result) {
    case extcall_started:
      // Kept for failover: if the entry with preference 10 was used and its leg fails, on_response
      // dials again from 10 and only entries above 10 are tried.
      preference = matched;
      number = to_dial;
      set_state(ex_noise);
      return true;
    case extcall_no_credit: set_state(ex_empty); return true;
    case extcall_routed: row = 0; return true;
    default: return false;
  }
}

void extcall::dial_number(const str& to_dial, const str& duration) {
  int card = card_row();
  int internal = card && callingcards.get(card, col_intern) == str::t
                     ? find_account(domain, to_dial, false)
                     : 0;
  if (internal) {
    note(7, str::format("Extcall: Dialling internal account %s", &to_dial));
    int r = row;
    // The row is given up before routing takes the call, so the destructor cannot write this
    // service's columns over what routing stores.
    row = 0;
    route_call(internal, r, make_sip_uri(to_dial, domain).to_string(),
               str::null);
    return;
  }
  number = to_dial;
  max_duration = duration;
  if (dial(to_dial, INT_MIN)) return;
  // A number that cannot be reached now (no line, the extension busy) is
  // "busy"; one that may not be dialled at all is "not found".
  bool busy = last_result == extcall_no_line;
  // An answered caller can only be told by a prompt; an unanswered call gets a final response
  // instead: 486 for no line, 403 for a forbidden trunk, 404 for no destination or no rate.
  if (call_is_active())
    set_state(busy ? ex_busy : ex_notallowed);
  else if (busy)
    end_unanswered(sip_busy_here, c_busy);
  else if (last_result == extcall_forbidden)
    end_unanswered(sip_forbidden, c_forbidden);
  else
    end_unanswered(sip_not_found, c_not_found);
}

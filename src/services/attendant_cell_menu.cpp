// The cell-phone menu of an extension's owner calling in, the booking of an
// automatic callback from the callback offer, and the call that rings the
// target once a screened caller has recorded a name.
#include <set>

#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/feature_entries.h"
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "services/cell_phone.h"
#include "sip/name_addr.h"

namespace {

// Delay of a callback booked from the cell-phone menu.
constexpr uint64_t callback_delay_ms = 10000;

void note(int level, const char* text) {
  if (log_enabled(log_app, level))
    log_write(log_app, level, str(text), str::null);
}

// Keys are not tied to these values: on_cell_menu_key numbers the options it offers from 1, in the
// order it adds them.
enum class cell_option { outbound, callback, mailbox, last };

// The lowest calling-card account of the domain; 0 when there is none.
int first_calling_card(int domain) {
  row_set cards = users.select2(col_domain, str(domain, 1), col_type,
                                t_callingcards, table::all, 0, false);
  return cards.empty() ? 0 : *cards.begin();
}

}  // namespace

// The meaning of a key depends on what is offered. With a calling card and a mailbox, 1 to 4 are
// outbound, callback, mailbox and last; without a calling card, 2 is the mailbox and 3 is last.
void attendant::on_cell_menu_key(char key) {
  if (key < '1' || key > '9' || !row) return;
  cell_option options[4];
  int offered = 0;
  options[offered++] = cell_option::outbound;
  int card = first_calling_card(domain);
  if (card) options[offered++] = cell_option::callback;
  if (account_mailbox_enabled(target))
    options[offered++] = cell_option::mailbox;
  options[offered++] = cell_option::last;
  int chosen = key - '1';
  // Just the first offered entries of options are filled, so a higher key must stop here before it
  // is used as an index.
  if (chosen >= offered) return;

  switch (options[chosen]) {
    case cell_option::outbound: {
      // Any value but "f" makes the call carry the target as its extension and From address before
      // the external dialogue starts.
      if (domains.get(domain, col_disa_cid) != str::f) {
        calls.set(row, col_extension, str(target, 1), false, false);
        calls.set(row, col_from, user_name_addr(target, str::null), true,
                  false);
      }
      set_call_extension(row, target, c_type_extcall);
      // This object gives up the row before the extcall, built from call_id, carries the call on.
      // Methods that test row then find nothing left to work on.
      row = 0;
      extcall dialogue(call_id);
      if (domains.get(domain, col_trust_callerid) == str::t)
        dialogue.ask_number();
      else
        dialogue.ask_pin();
      return;
    }
    case cell_option::callback: {
      str cell = get_extension_setting(target, col_cell).word(0, str(" "));
      // This option is offered only when card is not 0, so the schedule receives a real account.
      // The callback falls due ten seconds from now, while this call is ended at once.
      call_features.wakeup_schedule(
          time_ms(time_ms_now().value + callback_delay_ms), target,
          c_purpose_callback, cell, str(card, 1));
      end_call();
      return;
    }
    case cell_option::mailbox: {
      // The row number is saved because the member is cleared before the mailbox calls that still
      // need it.
      int call_row = row;
      row = 0;
      set_call_extension(call_row, target, c_type_mailbox);
      voicemail_calls.set_diversion(call_row, target, str("unconditional"));
      voicemail_calls.mailbox_start(call_id, true);
      return;
    }
    case cell_option::last:
      if (users.get(target, col_credit).empty()) {
        start_hangup_timer();
        call_set_state(row, c_connected, false);
        // on_dtmf treats the welcome state like the extension prompt, so the caller's next key
        // starts a new number.
        state = aa_state_welcome;
        send_prompts(prompt_files());
      } else {
        set_state(aa_state_read_balance);
      }
      return;
  }
}

// Stores who wants the callback, the number to reach them at and the target. An inside caller is
// stored under the extension's alias, an outside caller under the global form of the From user.
void attendant::book_callback() {
  if (!row) return;
  str caller = calls.get(row, col_extension);
  int extension = caller.to_int();
  str number =
      extension
          ? user_alias_name(extension)
          : to_global_number(
                domain, name_addr(calls.get(row, col_from)).get_uri().user());
  str called(target, 1);
  // A call row that carries the target as its extension counts as busy, and the booking is then
  // stored with col_active false.
  bool busy = calls.find(col_extension, called) != 0;
  int r = autocallback.new_row(false);
  autocallback.set(r, col_fuser, caller, false, false);
  autocallback.set(r, col_number, number, false, false);
  autocallback.set(r, col_tuser, called, false, false);
  autocallback.set(r, col_active, busy ? str::f : str::t, false, false);
  autocallback.set(r, col_ts, time_ms_to_text(time_ms_now()), true, false);
  set_state(aa_state_callback_active);
}

// Picks up where transfer_to_account stopped to ask for a name. Registrations, cell phone and free
// line are looked up again because they may have changed while the caller was recording;
// forwarding and address book rules are not repeated.
void attendant::start_screened_call() {
  if (!row) return;
  str cell, cell_time;
  bool cell_allowed = cell_phone_allowed(
      row, domain, target, users.get(target, col_id).to_int(), cell, cell_time);
  std::set<int> phones = user_registrations(cfr_target(target), str());
  if (phones.empty() && !cell_allowed) {
    note(5, "Attendant: Registration lost while anonymous call intercept");
    on_unavailable();
    return;
  }
  if (!extension_has_free_line(target, false)) {
    note(5,
         "Attendant: Extension has too many calls to complete anonymous "
         "intercept");
    on_unavailable();
    return;
  }
  // A cell time of "0" is not empty and still allows the cell call; an empty time rules it out.
  bool cell_call = cell_allowed && !cell.empty() && !cell_time.empty();
  int cell_seconds = cell_time.to_int();
  arm_ring_timers(cell_call, !phones.empty(), cell_seconds);
  call_set_state(row, c_alerting, false);
  ring_registrations(phones, calls.get(row, col_from), true);
  // With phones ringing, a time of 15 leaves the cell phone to the timer armed above, and 0 calls
  // it along with them. Without phones it is called at once, whatever the time.
  if (cell_call && (phones.empty() || cell_seconds == 0)) call_cell(cell);
  // call_cell clears row when the call was routed away, and the state must then stay untouched.
  if (!row) return;
  set_state(aa_state_ask3);
}

// What ends the ringing of a dialled extension: busy, unavailable, a
// redirection, the mailbox, giving up, ending the call, and the missed-call
// notice that goes with several of them.
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// Whether the account's own mailbox takes the call: it then mails the missed
// call itself when the caller leaves no message, so the attendant must not
// (a call that ends during the greeting gets one missed-call mail). A
// domain's external voicemail mails nothing.
bool local_mailbox_takes_call(int account, int domain) {
  return account_mailbox_enabled(account) &&
         domains.get(domain, col_voicemail).empty();
}

}  // namespace

bool attendant::offer_callback() {
  if (count_extension_calls(target) <= 0) return false;
  if (!camp_on_allowed(row, domain, target)) return false;
  call_set_state(row, c_connected, false);
  set_state(aa_state_ask_cb);
  return true;
}

void attendant::on_busy() {
  send_clear_dialog_timeout(call_id);
  str cfb = forward_target(col_cfb);
  if (cfb.empty() || is_caller_extension(cfb)) {
    if (offer_callback()) return;
    if (!local_mailbox_takes_call(target, domain)) report_missed_call();
    if (account_mailbox_enabled(target))
      to_mailbox(str("user-busy"));
    else
      give_up(aa_state_busy, sip_busy_here, c_busy);
  } else if (cfb.equals_nocase("busy")) {
    give_up(aa_state_busy, sip_busy_here, c_busy);
  } else {
    redirect(cfb);
  }
}

void attendant::on_unavailable() {
  send_clear_dialog_timeout(call_id);
  str cfa = forward_target(col_cfa);
  if (!cfa.empty() && !is_caller_extension(cfa)) {
    redirect(cfa);
    return;
  }
  if (offer_callback()) return;
  if (!local_mailbox_takes_call(target, domain)) report_missed_call();
  if (account_mailbox_enabled(target))
    to_mailbox(str("unavailable"));
  else
    give_up(aa_state_busy, sip_temporarily_unavailable,
            c_temporarily_unavailable);
}

void attendant::redirect(const str& number) {
  if (redirection_limit_reached(row)) {
    hangup_call(row, sip_loop_detected, c_loop_detected);
    row = 0;
    return;
  }
  send_clear_dialog_timeout(call_id);
  int account = find_account(domain, number, false);
  if (account && account == target) {
    note(3, str("Cannot redirect to myself"));
    // Routing counts the other redirects; this one never reaches it, and a
    // forward back to the target comes here again until the limit.
    check_redirection_loop(row);
    on_unavailable();
    return;
  }
  if (state == aa_state_ringing && !account) {
    note(5,
         str::format("Attendant: Redirecting to external number %s", &number));
    forward_to = number;
    set_state(aa_state_redirecting);
    return;
  }
  note(5, str::format("Attendant: Redirect to %s", &number));
  disable_fax_detection();
  int call_row = row;
  row = 0;
  route_call(target, call_row, make_sip_uri(number, domain).to_string(), str());
}

void attendant::to_mailbox(const str& reason) {
  int call_row = row;
  row = 0;
  set_call_extension(call_row, target, c_type_mailbox);
  voicemail_calls.set_diversion(call_row, target, reason);
  voicemail_calls.mailbox_start(call_id, false);
}

void attendant::give_up(const str& state_name, int code, const str& reason) {
  hangup_referencing_calls(call_id);
  if (config || is_active_call_state(calls.get(row, col_state))) {
    set_state(state_name);
    return;
  }
  call_set_stat_state(row, str());
  hangup_call(row, code, reason);
  row = 0;
}

void attendant::end_call() {
  hangup_referencing_calls(call_id);
  hangup_call(row, sip_request_terminated, c_request_terminated);
  row = 0;
}

void attendant::report_missed_call() {
  if (target) voicemail_calls.send_missed_call_email(target, row);
}

// What each of the attendant's named dialog timers does when it runs out.
#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

const str reason_no_answer("no-answer");

}  // namespace

void attendant::on_timeout(const str& name, const str& argument) {
  if (log_enabled(log_app, 8))
    log_write(log_app, 8, str::format("Attendant: Timeout (%s)", &name),
              str::null);
  // The cfn target, unless it names the caller's own extension.
  auto no_answer_target = [&]() {
    str cfn =
        clean_phone_number(domain, get_extension_setting(target, col_cfn));
    if (cfn.empty() || is_caller_extension(cfn)) return str::null;
    return cfn;
  };
  // The caller may wait for a callback: "ask_cb2".
  auto offer_callback = [&]() {
    if (!camp_on_allowed(row, domain, target)) return false;
    call_set_state(row, c_connected, false);
    set_state(aa_state_ask_cb2);
    return true;
  };
  // Nobody answered in time and no callback: the cfn target or 408.
  auto forward_or_give_up = [&]() {
    str forward = no_answer_target();
    if (!forward.empty())
      redirect(forward);
    else
      give_up(aa_state_no_answer, sip_request_timeout, c_request_timeout);
  };

  if (name == "press") {
    on_dtmf(argument);
  } else if (name == "timeout") {
    hangup_referencing_calls(call_id);
    hangup_call(row, sip_request_terminated, c_request_terminated);
    row = 0;
  } else if (name == "cell") {
    str cell = get_extension_setting(target, col_cell);
    if (!cell.empty()) call_cell(cell);
  } else if (name == "extension") {
    str forward = no_answer_target();
    if (forward.empty()) return;
    hangup_referencing_calls(call_id);
    redirect(forward);
  } else if (name == "noanswer") {
    hangup_referencing_calls(call_id);
    if (!offer_callback()) forward_or_give_up();
  } else if (name == "mailbox") {
    hangup_referencing_calls(call_id);
    if (offer_callback()) return;
    if (account_mailbox_enabled(target)) {
      to_mailbox(reason_no_answer);
      return;
    }
    // "noanswer" was not armed beside this timer: its outcome follows here.
    forward_or_give_up();
  } else if (name == "operator") {
    hangup_referencing_calls(call_id);
    str operator_word = attendants.get(config, col_operator).word(0, " ");
    str to = calls.get(row, col_to);
    disable_fax_detection();
    int call_row = row;
    row = 0;
    route_call(account, call_row,
               make_sip_uri(operator_word, domain).to_string(), to);
  }
}

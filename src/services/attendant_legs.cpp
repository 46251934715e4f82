// Events of the legs that the attendant rings for its call (ringing,
// answer, failure, end of a prompt, keys of the called party), the caller's
// hang-up and the announcement of a screened call on the answering leg.
#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "callcontrol/prompt_list.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

// 487 for the core, and the CANCEL of an unanswered fork says "completed
// elsewhere".
constexpr int code_completed_elsewhere = 1487;

const str timer_timeout("timeout");
const str reason_user_busy("user-busy");
const str reason_deflection("deflection");

}  // namespace

// The leg row's col_ivr_files column is a queue of prompt files separated by blanks. The first
// word is taken off and sent, and the rest is written back before the send: "a.wav b.wav c.wav"
// plays a.wav and leaves "b.wav c.wav". False means the queue was empty and nothing was sent,
// which on_leg_media_end uses as its cue to fill it again.
bool play_next_leg_prompt(int leg_row) {
  str queue = calls.get(leg_row, col_ivr_files);
  str item = queue.word(0, str::space);
  if (item.empty()) return false;
  str rest = trim(queue.words_from(1, str::space), str::lws);
  calls.set(leg_row, col_ivr_files, rest, true, false);
  send_set_dialog_state(calls.get(leg_row, col_id), item, false, true,
                        str::null, true, sip_ok, c_ok, str::null);
  return true;
}

// Both states are accepted because on_leg_connected builds the list while still in ask3 and
// on_leg_media_end builds it again in ask4. In other states the result is null, so nothing is
// announced.
str attendant::screening_prompts() const {
  if (state != aa_state_ask3 && state != aa_state_ask4) return str::null;
  str list;
  add_prompt(list, "$a/aa_incoming_anonymous.wav");
  add_prompt(list, record_file);
  add_prompt(list, "$a/aa_trying_to_reach.wav");
  add_prompt(list, "$a/aa_incoming_options.wav");
  add_prompt(list, bi_space5);
  return list;
}

// Clearing the member matters as much as deleting the file: set_state picks a new file name only
// when record_file is empty.
void attendant::delete_record_file() {
  if (!record_file.empty()) send_delete_file(record_file);
  record_file = str::null;
}

// An active call is not set back to alerting, and only the noise state moves on to ringing, so a
// late ringing event leaves other states such as ask3 alone.
void attendant::on_ringing(const call_event&) {
  send_set_dialog_timeout(call_id, str::null, timer_timeout, str::null);
  if (row && !call_is_active()) call_set_state(row, c_alerting, false);
  if (state == aa_state_noise) set_state(aa_state_ringing);
}

// False tells the caller of this method that the answering leg is held for screening and must not
// be joined yet; true lets the answer take its normal course, also when the leg is no longer
// known.
bool attendant::on_leg_connected(const call_event& event) {
  send_clear_dialog_timeout(call_id);
  int leg = call_find(event.call_id);
  if (!leg) return true;
  if (state == aa_state_ask3) {
    // The called party hears who calls before the caller is put through.
    row_set legs = calls.select(col_reference, call_id, table::all, 0, false);
    // The answering leg is among the legs that refer to the call, so it has to be skipped. The
    // existence test covers rows that have gone since the selection was made.
    for (int other : legs)
      if (other != leg && calls.row_exists(other))
        hangup_call(other, code_completed_elsewhere, c_request_terminated);
    calls.set(leg, col_ivr_files, screening_prompts(), true, false);
    play_next_leg_prompt(leg);
    // From here on the keys of the called party count, as on_called_dtmf ignores them before ask4.
    set_state(aa_state_ask4);
    return false;
  }
  set_state(c_connected);
  return true;
}

// A failed leg is handled in steps: first another trunk, then waiting for legs that still ring,
// and only for the last leg an outcome for the caller, which is a redirect, the mailbox, busy or
// unavailable.
void attendant::on_response(int code, const call_event& event,
                            const str& redirect_target) {
  int leg = call_find(event.call_id);
  if (!leg) return;
  int trunk = calls.get(leg, col_trunk).to_int();
  if (trunk && trunk_failover_allowed(trunk, code)) {
    // The start works on a copy, so failover_index moves on only when the new attempt succeeded
    // with result 0. Any other result falls through to the handling of a final failure.
    int reached = failover_index;
    int result = extcall::start(row, target, forward_to,
                                get_extension_setting(target, col_cell_conn),
                                failover_index, reached);
    if (result == 0) {
      failover_index = reached;
      return;
    }
  }
  // The failing leg still has its row: it counts.
  if (calls.count(col_reference, call_id) > 1) return;
  send_clear_dialog_timeout(call_id);
  int rang = calls.get(leg, col_extension).to_int();
  // Only a code from sip_first_unsuccessful up to, but not including, sip_first_failure that also
  // names a target is followed as a redirection. Everything else ends as busy or unavailable.
  if (code < sip_first_unsuccessful || code >= sip_first_failure ||
      redirect_target.empty()) {
    if (code == sip_busy_here)
      on_busy();
    else
      on_unavailable();
    return;
  }
  uri contact = name_addr(redirect_target).get_uri();
  int contact_account = 0, contact_domain = 0;
  find_account_by_sip_uri(contact, contact_account, contact_domain);
  // Only contacts inside the attendant's own domain are followed; an unknown or different domain
  // counts as unavailable.
  if (contact_domain == 0 || contact_domain != domain) {
    on_unavailable();
    return;
  }
  str user = contact.user();
  str mailbox_code = domains.get(contact_domain, col_code_govm);
  bool own_mailbox = rang && account_mailbox_enabled(rang);
  // A phone that redirects to its own account, or to the domain's mailbox code, is asking for its
  // mailbox. Calling the account again would only ring the same extension. Without an enabled
  // mailbox both cases fall to redirect.
  if (contact_account && contact_account == rang && own_mailbox) {
    to_mailbox(reason_user_busy);
  } else if (!mailbox_code.empty() && user == mailbox_code && own_mailbox) {
    to_mailbox(reason_user_busy);
  } else {
    redirect(user);
  }
}

// Plays the queue of the leg one file at a time, since each end of a prompt fetches the next. An
// empty queue is refilled only in ask4, so in other states the leg's playback simply stops.
void attendant::on_leg_media_end(const str& leg_key) {
  int leg = call_find(leg_key);
  if (!leg) return;
  if (play_next_leg_prompt(leg)) return;
  if (state != aa_state_ask4) return;
  // The announcement repeats until the called party decides.
  calls.set(leg, col_ivr_files, screening_prompts(), true, false);
  play_next_leg_prompt(leg);
}

// In ask4 key 1 accepts the call, 2 sends the caller to the mailbox and 3 reports busy. Other
// keys, and 2 without an enabled mailbox, change nothing, so the announcement goes on. Each
// decision deletes the recorded name, which is not needed after it.
void attendant::on_called_dtmf(const str& leg_key, const str& key) {
  int leg = call_find(leg_key);
  if (!leg) return;
  if (key.length() != 1) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0,
                str::format("Attendant: Received unknown DTMF %s", &key),
                str::null);
    return;
  }
  if (state != aa_state_ask4) return;
  if (key == "1") {
    delete_record_file();
    set_call_extension(row, 0, c_type_attendant);
    call_answered(row, call_id, leg, leg_key, false);
    set_state(c_connected);
  } else if (key == "2" && account_mailbox_enabled(target)) {
    delete_record_file();
    // The called party is done with the call: its hang-up must not end the
    // caller's message.
    hangup_referencing_calls(call_id);
    to_mailbox(reason_deflection);
  } else if (key == "3") {
    delete_record_file();
    hangup_referencing_calls(call_id);
    on_busy();
  }
}

// The missed call is judged by the state at the moment of the hang-up, so state must still hold
// its last value here.
void attendant::on_hangup() {
  delete_record_file();
  if (row) call_set_stat_state(row, str::null);
  if (attendant_state_is_ringing(state)) report_missed_call();
}

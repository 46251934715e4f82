// The external-call service's events: progress, answer and failure of the
// outgoing leg, the end of a prompt list, the dialog timers and the hang-up.
#include <climits>

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

constexpr int milliseconds_per_second = 1000;
const str redial_keys("##");
const str blank(" ");

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

}  // namespace

void extcall::on_alerting(const call_event& event, bool has_sdp) {
  if (!row) return;
  if (!call_is_active()) call_set_state(row, c_alerting, false);
  // The first response with SDP replaces the noise or the local ringback with the leg's own audio.
  // One without SDP starts the ringback only from noise, so a repeated one does not restart it.
  if ((state == ex_noise || state == ex_ringing1) && has_sdp) {
    send_set_dialog_state(event.call_id, str::null, false, false, str::null,
                          expected_keys == redial_keys, sip_ok, c_ok,
                          str::null);
    digits.clear();
    set_state(ex_ringing2);
  } else if (state == ex_noise) {
    digits.clear();
    set_state(ex_ringing1);
  }
}

// An allowed duration of 90 arms the timer with 90000 milliseconds; a text that is no number arms
// none.
void extcall::arm_max_duration() {
  if (max_duration.is_number())
    send_set_dialog_timeout(
        key, str(max_duration.to_int() * milliseconds_per_second, 1),
        ex_timer_hangup, str::null);
}

bool extcall::on_connected(const call_event&) {
  if (state != ex_connected) {
    digits.clear();
    set_state(ex_connected);
  }
  // expected_keys holds a PIN or "##"; only "##" asks for the analysis of keys during the
  // conversation.
  return expected_keys == redial_keys;
}

void extcall::on_response(int code, const str& reason,
                          const call_event& event) {
  int leg = call_find(event.call_id);
  if (!leg || !row) return;
  int trunk = calls.get(leg, col_trunk).to_int();
  if (trunk) {
    // The same number is tried first on later dial-plan entries. When that places nothing, the
    // next alternative starts again from the first entry. A leg without a trunk gets neither.
    if (trunk_failover_allowed(trunk, code) && dial(number, preference)) return;
    if (!alternatives.empty()) {
      number = alternatives.word(0, blank);
      alternatives = alternatives.words_from(1, blank);
      if (dial(number, INT_MIN)) return;
    }
  }
  // A caller not yet connected receives the leg's own code and reason; a connected one hears a
  // prompt, busy for 486 and error for anything else.
  if (calls.get(row, col_state) != c_connected) {
    call_set_stat_state(row, str::null);
    end_unanswered(code, reason);
    return;
  }
  set_state(code == sip_busy_here ? ex_busy : ex_error);
}

void extcall::on_media_end() {
  if (play_next()) return;
  // These prompts are repeated until a key or a timer changes the state. numw goes on to num
  // instead, so the credit is not announced again.
  if (state == ex_notallowed || state == ex_enter_extension ||
      state == ex_enter_pin || state == ex_num || state == ex_id_not_exist ||
      state == ex_permission || state == ex_empty || state == ex_cb1) {
    set_state(state);
  } else if (state == ex_numw) {
    set_state(ex_num);
  } else if (state == ex_wrong_pin) {
    set_state(ex_enter_pin);
  } else if (state == ex_busy || state == ex_error) {
    digits.clear();
    set_state(ex_num);
  } else if (state == ex_disconnected) {
    // The number is saved and row cleared first, so the destructor does not touch the calls being
    // ended.
    int r = row;
    row = 0;
    hangup_call_tree(r);
  }
}

void extcall::on_timeout(const str& name, const str& argument) {
  if (name == ex_timer_hangup) {
    note(5, str("Trunk: Disconnect timeout"));
    call_set_stat_state(row, str::null);
    // Only the legs placed for the caller end here; the calling leg stays to hear the disconnected
    // prompt, and on_media_end ends it afterwards.
    hangup_referencing_calls(key);
    set_state(ex_disconnected);
  } else if (name == ex_timer_send_input) {
    on_dtmf(argument);
  } else if (name == ex_timer_pin_test) {
    // A timer that arrives after the call left pin_wait is ignored. The state is set back without
    // set_state, so the PIN prompt is not played again.
    if (state == ex_pin_wait) {
      state = ex_enter_pin;
      test_pin(domains.get(domain, col_soap_extcall));
    }
  } else if (name == ex_timer_wait_server) {
    // No answer from the calling-card server: as an HTTP failure.
    if (state == ex_wait_server)
      on_login_result(false, str::null, str::null, str::null);
  } else {
    note(0, str::format("Hangup reason: %s", &name));
  }
}

void extcall::on_hangup() {
  if (row) call_set_stat_state(row, str::null);
}

// The caller's road through a mailbox: start, first state and the full
// rule, the greeting keys, the recording and its end, announcing a stored
// message, the operator, external voicemail and the hang-up.
#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extcall.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/dialog_timers.h"
#include "sip/status_codes.h"
#include "sip/uri.h"
#include "voicemail/mailbox.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"
#include "voicemail/mwi.h"
#include "voicemail/notice_emails.h"
#include "voicemail/system_email.h"

namespace {

const str recording_id("mailbox");
const int unlimited_messages = 999999;
const int after_recording_seconds = 30;

// The extension's own number wins over the domain's, and a value that is not a number falls
// through to the next source. A limit of 0 counts as a number and makes the mailbox full for
// callers.
int mailbox_limit(int account, int domain) {
  str own = get_extension_setting(account, col_mb_size);
  if (own.is_number()) return own.to_int();
  str shared = domains.get(domain, col_mb_size);
  if (shared.is_number()) return shared.to_int();
  return unlimited_messages;
}

}  // namespace

// For the alias 40 and the reason "busy" the tel form is
// "<tel:40>;reason=busy;screen=no;privacy=off".
void set_diversion(int call_row, int account, const str& reason) {
  str value;
  if (get_setting(setting_diversion_style) == "sip") {
    value = user_name_addr(account, str());
  } else {
    value = "<tel:";
    value += user_alias_name(account);
    value += ">";
  }
  value += ";reason=";
  value += reason;
  value += ";screen=no;privacy=off";
  calls.set(call_row, col_diversion, value, true, true);
}

void mailbox_notify_message(int message) {
  if (!messages.row_exists(message)) return;
  // Read first because the later steps need the owner even if the row is gone after the e-mail.
  int owner = messages.get(message, col_user).to_int();
  send_voicemail_email(message);
  mailbox_update_mwi(owner);
  // Looked up again after the e-mail and the message-waiting update: no cell phone call is started
  // for a message that has vanished meanwhile.
  if (messages.row_exists(message)) start_cell_mwi_call(owner);
}

str mailbox::first_state(bool owner) {
  if (owner) {
    // A value other than "false", an empty one included, asks for the PIN, but only if the
    // extension has one.
    if (domains.get(domain, col_mb_enter_pin) != "false" &&
        !get_extension_setting(account, col_mb_pin).empty()) {
      digits = str();
      return st_ask_pin;
    }
    if (get_extension_setting(account, col_name_use).empty())
      return st_name_greet;
    return owner_start_state();
  }
  int limit = mailbox_limit(account, domain);
  // Makes room by deleting saved messages, those with col_new "false", until the count is below
  // the limit. With a limit of 20 and 20 messages, one saved message is deleted, the next pass
  // counts 19 and the greeting plays. If all are new, none is deleted and the caller gets st_full.
  // A limit of 0 skips the loop and ends in st_full too.
  for (int i = 0; i < limit; ++i) {
    if (messages.count(col_user, str(account, 1)) < limit) break;
    int saved =
        messages.find2(col_user, str(account, 1), col_new, str("false"));
    if (!saved) return st_full;
    if (log_enabled(log_app, 6))
      log_write(
          log_app, 6,
          str::format("Deleting saved message %d to make room for new one",
                      saved),
          str::null);
    delete_message(saved);
  }
  return limit > 0 ? st_announcement : st_full;
}

void mailbox::start(bool owner) {
  if (!row) return;
  // Tested before the call is connected, because an external voicemail account takes over the
  // whole call.
  str external = domains.get(domain, col_voicemail);
  if (!external.empty()) {
    redirect_external(external);
    return;
  }
  call_set_state(row, str("connected"), false);
  hangup_referencing_calls(key);
  send_clear_dialog_timeout(key);
  set_inactivity_timer(0);
  str caller = calls.get(row, col_extension);
  // A call from the mailbox's own extension counts as the owner's. Otherwise the access list is
  // searched, comparing account numbers and not names, so any name that resolves to the caller's
  // account matches. The first empty field ends the list.
  bool is_owner = owner || caller == calls.get(row, col_ivr_user);
  if (!is_owner && caller.is_number()) {
    str access = get_extension_setting(account, col_mailbox_access);
    for (int i = 0;; ++i) {
      str name = access.field(i, ' ');
      if (name.empty()) break;
      if (find_account(domain, name, false) == caller.to_int()) {
        is_owner = true;
        break;
      }
    }
  }
  call_set_stat_state(row, str("dt"));
  // Set directly and not through enter_state: there is no earlier state to leave, so no recording
  // has to be stopped and no speed reset.
  state = first_state(is_owner);
  pending = prompts();
  play_prompts();
}

void mailbox::start_greeting() {
  if (!row) return;
  call_set_state(row, str("connected"), false);
  hangup_referencing_calls(key);
  send_clear_dialog_timeout(key);
  set_inactivity_timer(0);
  state = st_greet_prerec;
  pending = prompts();
  play_prompts();
}

void mailbox::redirect_external(const str& destination) {
  str expanded = expand_account_variables(destination, account, str());
  str target = make_sip_uri(expanded, domain).to_string();
  str alias = user_alias_name(account);
  if (log_enabled(log_app, 6))
    log_write(log_app, 6,
              str::format("Redirecting to external voicemail account %s "
                          "destination %s",
                          &alias, &target),
              str::null);
  set_call_extension(row, account, c_type_extcall);
  // Cleared before the other service starts, so the destructor does not write mailbox columns over
  // a call that is no longer its own.
  row = 0;
  extcall(key).start_card(target);
}

void mailbox::route_away() {
  str target = mailbox_escape_target(domain, account);
  call_set_stat_state(row, str());
  // The row number is kept for routing while the member is cleared, which ends this object's hold
  // on the call.
  int r = row;
  row = 0;
  route_call(0, r, make_sip_uri(target, domain).to_string(), str());
}

// False tells caller_key that no operator is set, and the 0 is then treated like any other digit
// of a PIN.
bool mailbox::to_operator() {
  if (mailbox_escape_target(domain, account).empty()) return false;
  route_away();
  return true;
}

// Ends the recording and decides whether the message is kept. Only a hang-up can discard it, and
// only when the rounded length is 0 or 1 second: 1499 ms rounds to 1 and is deleted, 1500 ms
// rounds to 2 and is kept.
void mailbox::stop_recording(bool hangup) {
  send_set_recording(key, recording_id, str(), false);
  if (!messages.row_exists(current)) return;
  time_ms start = time_ms_from_text(messages.get(current, col_start));
  time_ms now = time_ms_now();
  // A clock that has gone back gives 0 instead of a huge unsigned difference.
  uint64_t ms = now.value > start.value ? now.value - start.value : 0;
  uint64_t seconds = (ms + 500) / 1000;
  if (!hangup || seconds > 1) {
    messages.set(current, col_type, str("vmail"), false, false);
    messages.set(current, col_duration, str(unsigned(seconds), 1), true, true);
    return;
  }
  str from = messages.get(current, col_from);
  str alias = user_alias_name(account);
  if (log_enabled(log_app, 5))
    log_write(log_app, 5,
              str::format("Voicemail from %s to %s too short, discarding it",
                          &from, &alias),
              str::null);
  delete_message(current);
}

// Finishes what the state left open: a running recording is closed and announced, a call that
// ended before recording is mailed as missed, and a message awaiting the caller's choice is
// delivered as it is. States such as st_thanks need nothing, since their message was already
// announced.
void mailbox::hangup_handling() {
  if (state == st_record) {
    stop_recording(true);
    // If the recording was too short its row is gone by now, and the call returns without
    // notifying.
    mailbox_notify_message(current);
  } else if (state == st_announcement || state == st_announcement2 ||
             state == st_announcement3 || state == st_anorec ||
             state == st_full) {
    send_missed_call_email(account, row);
  } else if (state == st_after_recording) {
    mailbox_notify_message(current);
  }
  delete_owner_recordings();
  call_set_stat_state(row, str());
}

void mailbox::on_hangup() {
  if (!row) return;
  hangup_handling();
}

void mailbox::caller_key(const str& k) {
  const str& s = state;
  if (s == st_announcement || s == st_anorec) {
    if (k == "0" && to_operator()) return;
    if (k == "*") {
      digits = str();
      enter_state(st_ask_pin);
      return;
    }
    if (k == "#" && s == st_announcement) {
      // Skips the rest of the greeting by playing only the beep. The state stays st_announcement,
      // so the end of the beep starts the recording through on_media_end.
      send_set_dialog_state(key, mb_beep, false, true, str(), true, sip_ok,
                            c_ok, str());
      return;
    }
    if (get_extension_setting(account, col_mb_pin).length() > 1) {
      answer();
      // The key pressed during the greeting already counts as the first PIN digit; another key
      // starts with an empty PIN.
      digits = (k[0] >= '0' && k[0] <= '9') ? k : str();
      enter_state(st_wait_pin);
    }
  } else if (s == st_full) {
    if (k == "*") {
      digits = str();
      enter_state(st_ask_pin);
    }
  } else if (s == st_record) {
    if (k == "#" || k == "*") {
      // The same 30 seconds to choose as when the length limit ends the recording.
      set_call_timeout(key, after_recording_seconds, c_inactive);
      enter_state(st_after_recording);
    } else if (k == "S") {
      hangup_handling();
      hangup_call(row, sip_request_terminated, c_request_terminated);
      row = 0;
    }
  } else if (s == st_after_recording) {
    if (k == "0") {
      if (mailbox_escape_target(domain, account).empty()) return;
      // Done before route_away, which gives up the call row.
      mailbox_update_mwi(account);
      route_away();
    } else if (k == "1" || k == "2") {
      delete_message(current);
      // Forgets the deleted message. Key 1 then says goodbye, while key 2 plays st_announcement3,
      // whose end starts a new recording.
      current = 0;
      enter_state(k == "1" ? st_thanks2 : st_announcement3);
    } else if (k == "3" || k == "4") {
      bool urgent = k == "3";
      messages.set(current, col_urgent, str(urgent ? "urgent" : "private"),
                   true, true);
      // Played without a state change, so the caller can still choose another key for the same
      // message afterwards.
      pending = str(urgent ? "$a/mb_message_urgent.wav"
                           : "$a/mb_message_private.wav");
      pending += " ";
      pending += bi_space;
      play_prompts();
    } else if (k == "9") {
      // Notified here, before st_thanks; neither the end of that prompt nor a hang-up during it
      // notifies again.
      mailbox_notify_message(current);
      enter_state(st_thanks);
    }
  }
}

// The core's leg events other than responses: hang-up, end of playback,
// DTMF (with the confirmation key and the recording codes), named timers,
// recording on demand and hold, each handed to the service in charge.
#include "callcontrol/call_events.h"

#include "bus/call_state_messages.h"
#include "bus/media_path_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/charging.h"
#include "callcontrol/extcall.h"
#include "callcontrol/feature_entries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

// Music on hold fading in to full level, 4 steps per sample.
constexpr int moh_full_level = 65536;
// At this step a full rise to 65536 takes 16384 samples, about two seconds at 8000 samples a
// second.
constexpr int moh_fade_in_step = 4;

const str timer_charging("tocrg");
const str timer_park_reminder("park_reminder");
const str record_on("on");
const str record_off("off");
const str recording_id("record");
const str message_kind_recording("rec");
const str key_star("*");
const str key_pound("#");
const str direction_sendonly("sendonly");
const str direction_recvonly("recvonly");
const str direction_inactive("inactive");

void log_missing(int category, int level, const char* format,
                 const str& call_id) {
  if (log_enabled(category, level))
    log_write(category, level, str::format(format, &call_id), str::null);
}

// Ends, with 487, every leg that listens to the key.
void end_listeners(const str& key) {
  // An empty key would select every row that listens to nobody.
  if (key.empty()) return;
  // Ending one leg can sweep expired rows away as well, so each leg of the set is checked again
  // before its turn.
  row_set legs = calls.select(col_listener, key, table::all, 0, false);
  for (int leg : legs)
    if (calls.row_exists(leg))
      hangup_call(leg, sip_request_terminated, c_request_terminated);
}

// The key of the leg's primary when that primary exists and is an
// attendant call; empty otherwise.
str attendant_primary(int row) {
  // A primary has no reference and yields the empty key, so the attendant fallback applies only to
  // the legs that hang on an attendant call.
  str reference = calls.get(row, col_reference);
  if (reference.empty()) return str::null;
  int primary = call_find(reference);
  if (!primary || calls.get(primary, col_type) != c_type_attendant)
    return str::null;
  return reference;
}

// The recording codes typed on an extension's leg: "*" starts a sequence,
// "#" clears it, other keys extend it.
void track_recording_code(int row, const str& call_id, const str& key) {
  // handle_record starts a recording only for a leg with an extension, so keys on other legs are
  // not collected.
  if (calls.get(row, col_extension).to_int() == 0) return;
  str sequence;
  // Typing 5, *, 1 gives "5", "*" and "*1", so a code is recognised whatever was typed before its
  // star. The whole sequence must equal the code: one more key, as in "*12", no longer matches
  // "*1". A code that contains "#", or a star after its first character, can never match.
  if (key == key_star)
    sequence = key_star;
  else if (key != key_pound)
    sequence = calls.get(row, col_dtmf) + key;
  calls.set(row, col_dtmf, sequence, false, false);
  // An empty sequence would equal a record code that is not set.
  if (sequence.empty()) return;
  int domain = calls.get(row, col_domain).to_int();
  // The start code is compared first, so it wins if a domain has the same text for both codes.
  if (sequence == domains.get(domain, col_record_start)) {
    if (log_enabled(log_media, 6))
      log_write(log_media, 6, "Turn recording on", str::null);
    handle_record(call_id, record_on);
  } else if (sequence == domains.get(domain, col_record_end)) {
    if (log_enabled(log_media, 6))
      log_write(log_media, 6, "Turn recording off", str::null);
    handle_record(call_id, record_off);
  }
}

// Every other word, such as "sendrecv" or an empty one, counts as the end of a hold in
// handle_hold.
bool is_hold_direction(const str& direction) {
  return direction == direction_sendonly || direction == direction_recvonly ||
         direction == direction_inactive;
}

}  // namespace

bool domain_has_record_code(int domain) {
  return !domains.get(domain, col_record_start).empty();
}

// Works with two rows: the leg that hung up and the handling row, which is the leg's primary or
// the leg itself. Listeners end first, then the service of the call is told, and then the leg, all
// legs that reference the handling row, and the handling row itself go. A hang-up of a secondary
// leg therefore ends the whole call, unless the service's on_hangup returns true.
void handle_hangup(const str& call_id) {
  int leg = call_find(call_id);
  if (!leg) {
    log_missing(log_sip, 8, "Hangup: Call %s not found", call_id);
    return;
  }
  str listened = calls.get(leg, col_listener);
  if (!listened.empty() && calls.get(leg, col_tap) == c_listen)
    send_set_listener(listened, str::null, call_id);

  str reference = calls.get(leg, col_reference);
  bool is_primary = reference.empty();
  int handling = leg;
  str handling_key = call_id;
  if (!is_primary) {
    // Done before the primary is looked up, so legs listening to it end even when its row is gone.
    end_listeners(reference);
    handling = call_find(reference);
    if (!handling) {
      log_missing(log_sip, 1, "Primary Call for %s not found", call_id);
      return;
    }
    handling_key = reference;
  }
  end_listeners(call_id);

  // The type comes from the handling row and not from the leg, so whichever side hangs up, the
  // service that runs the call hears of it.
  str type = calls.get(handling, col_type);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_mailbox) {
    voicemail_calls.mailbox_on_hangup(handling_key);
  } else if (type == c_type_extcall) {
    extcall(handling_key).on_hangup();
  } else if (service && service->on_hangup) {
    // A page or queue may go on without the member's leg: that leg ends (a
    // queue's caller stays queued, a page goes on for the others).
    if (service->on_hangup(handling_key, handling, is_primary)) {
      // When the primary itself hung up, its row is left to the service, which has claimed the
      // event by returning true.
      if (!is_primary)
        hangup_call(leg, sip_request_terminated, c_request_terminated);
      return;
    }
  } else {
    // The empty state closes the call's statistics, which has to happen while the row still
    // exists.
    call_set_stat_state(handling, str::null);
  }

  // The service may already have ended some of these rows. hangup_call does nothing for a row
  // without an id, so ending them again does no harm.
  if (!is_primary)
    hangup_call(leg, sip_request_terminated, c_request_terminated);
  hangup_referencing_calls(handling_key);
  hangup_call(handling, sip_request_terminated, c_request_terminated);
}

// Here the leg's own type picks the handler, unlike in handle_hangup. Only when that type has no
// handler is the event offered to an attendant primary, which is given both its own key and the
// leg's; otherwise it is dropped.
void handle_media_eof(const str& call_id) {
  int row = call_find(call_id);
  if (!row) {
    log_missing(log_sip, 1, "EOF: Call %s not found", call_id);
    return;
  }
  str type = calls.get(row, col_type);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    extcall(call_id).on_media_end();
  } else if (type == c_type_mailbox) {
    voicemail_calls.mailbox_on_media_end(call_id);
  } else if (service && service->on_media_end) {
    service->on_media_end(call_id);
  } else {
    str primary_key = attendant_primary(row);
    const service_entries* primary = find_service_entries(c_type_attendant);
    if (!primary_key.empty() && primary && primary->on_leg_media_end)
      primary->on_leg_media_end(primary_key, call_id);
  }
}

namespace {
// A mailbox call in a state where keys may be PIN digits: its keys are not
// logged.
bool pin_entry_key(int row) {
  if (calls.get(row, col_type) != c_type_mailbox) return false;
  str state = calls.get(row, col_ivr_state);
  return state == "announcement" || state == "anorec" || state == "ask_pin" ||
         state == "wait_pin" || state == "wrong_pin" || state == "pin_greet" ||
         state == "pin_enter";
}
}  // namespace

// A key passes three stages: the confirmation key of a leg that still waits for one, the recording
// codes, and then the service. A confirmation key stops at the first stage, while a key that
// completes a recording code still goes on to the service.
void handle_dtmf(const dtmf_info& info) {
  const str& call_id = info.call_id;
  const str& key = info.dtmf;
  int row = call_find(call_id);
  if (!row) {
    log_missing(log_media, 1, "DTMF: Call %s not found", call_id);
    return;
  }
  str consym = calls.get(row, col_consym);
  if (!consym.empty() && key == consym) {
    if (log_enabled(log_sip, 8))
      log_write(log_sip, 8, "Connect by confirmation key", str::null);
    // Cleared before the response is handled, so a second press of the same key is treated as an
    // ordinary digit.
    calls.set(row, col_consym, str::null, false, false);
    // The key press is turned into a 200 response for the leg, so the call goes on along the same
    // path as an answer reported by the core.
    call_event event;
    event.call_id = call_id;
    event.code = sip_ok;
    event.explanation = c_ok;
    handle_call_response(event);
    return;
  }
  if (log_enabled(log_media, 6)) {
    // Decided before the service gets the key, because handling it may move the mailbox to another
    // state.
    str shown = pin_entry_key(row) ? str("(hidden)") : key;
    log_write(log_media, 6, str::format("Received DTMF %s", &shown), str::null);
  }
  track_recording_code(row, call_id, key);
  // A completed code has run handle_record by now, and the row is read again below.
  if (!calls.row_exists(row)) return;

  str type = calls.get(row, col_type);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    extcall(call_id).on_dtmf(key);
  } else if (type == c_type_mailbox) {
    voicemail_calls.mailbox_on_dtmf(call_id, key);
  } else if (service && service->on_dtmf) {
    service->on_dtmf(call_id, key);
  } else {
    str primary_key = attendant_primary(row);
    const service_entries* primary = find_service_entries(c_type_attendant);
    if (!primary_key.empty() && primary && primary->on_leg_dtmf)
      primary->on_leg_dtmf(primary_key, call_id, key);
  }
}

// The charging and park timers are handled here whatever the type of the call; other names go to
// the service of the leg's own type. There is no attendant fallback as for keys and the end of
// playback, so a timer that finds no handler is ignored.
void handle_timeout(const timeout_info& info) {
  const str& call_id = info.call_id;
  const str& name = info.timer_name;
  int row = call_find(call_id);
  if (!row) {
    log_missing(log_sip, 1, "Timeout: Call %s not found", call_id);
    return;
  }
  if (name == timer_charging) {
    charge_call(row, call_id, str::null, false);
    return;
  }
  if (name == timer_park_reminder) {
    // A call picked up meanwhile is no longer reminded of.
    if (calls.get(row, col_state) == c_park)
      call_features.park_reminder(row, info.timer_text.to_int());
    return;
  }
  str type = calls.get(row, col_type);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    extcall(call_id).on_timeout(name, info.timer_text);
  } else if (type == c_type_mailbox) {
    voicemail_calls.mailbox_on_timeout(call_id, name);
  } else if (service && service->on_timeout) {
    service->on_timeout(call_id, name, info.timer_text);
  }
}

// Reached from the typed codes through track_recording_code. Words other than "on" and "off" do
// nothing.
void handle_record(const str& call_id, const str& state) {
  int row = call_find(call_id);
  if (!row) {
    log_missing(log_sip, 1, "Record: Call %s not found", call_id);
    return;
  }
  if (state == record_on) {
    int extension = calls.get(row, col_extension).to_int();
    // The recording is stored as a message of the extension, so without one there is nowhere to
    // put it.
    if (!extension) return;
    str file = voicemail_calls.new_recording_message(row, extension,
                                                     message_kind_recording);
    send_set_recording(call_id, recording_id, file, true);
  } else if (state == record_off) {
    // The same recording_id as at the start, now with no file, names the recording to stop.
    send_set_recording(call_id, recording_id, str::null, true);
  }
}

// The leg in info is the one whose media direction changed; the hold time is kept on the other
// leg, the one made to wait. col_hs holds the start of a running hold and is empty otherwise, and
// col_dh adds up the milliseconds of finished holds.
void handle_hold(const hold_info& info) {
  const str& call_id = info.call_id;
  int row = call_find(call_id);
  if (!row) {
    log_missing(log_sip, 1, "Hold: Call %s not found", call_id);
    return;
  }
  // A hold that comes from the trunk side changes no state, hold time or media.
  if (calls.get(row, col_trunk).to_int() != 0) {
    if (log_enabled(log_app, 6))
      log_write(log_app, 6, "Call hold from trunk", str::null);
    return;
  }
  bool hold = is_hold_direction(info.state);
  int other = call_find_other_leg(row);
  int primary = call_find_primary(row);
  if (!other) return;

  time_ms now = time_ms_now();
  str hold_start = calls.get(other, col_hs);
  if (hold) {
    // A repeated hold keeps the first start, so the time already waited is not lost.
    if (hold_start.empty()) {
      calls.set(other, col_hs, time_ms_to_text(now), false, false);
      call_clock_mark(other, call_period::hold);
    }
  } else if (!hold_start.empty()) {
    // The monotonic mark is used when there is one, and the text in hold_start only without it.
    uint32_t ms =
        call_clock_since_ms(other, call_period::hold, hold_start, now);
    // Two holds of 3000 ms and 4500 ms leave 3000 and then 7500 in col_dh.
    uint32_t total = calls.get(other, col_dh).to_unsigned() + ms;
    calls.set(other, col_dh, str(total, 1), false, false);
    calls.set(other, col_hs, str::null, false, false);
    call_clock_unmark(other, call_period::hold);
  }

  // The state is told from the primary's side: it is holding when its own leg asked for the hold,
  // and on hold when the other leg did.
  if (primary)
    call_set_state(primary,
                   !hold            ? c_connected
                   : primary == row ? c_holding
                                    : c_onhold,
                   false);

  str other_key = calls.get(other, col_id);
  if (hold) {
    int domain = calls.get(row, col_domain).to_int();
    // The music is chosen by the domain of the leg that holds, but played to the other one.
    send_set_moh_file(other_key, moh_file_for(domain), moh_full_level,
                      moh_fade_in_step);
    send_set_dialog_state(call_id, str::null, false, false, str::null, false,
                          sip_ok, c_ok, str::null);
    send_set_dialog_state(other_key, str::null, false, false, str::null, false,
                          sip_ok, c_ok, str::null);
  } else {
    // Runs for every direction that is not a hold, even when no hold was being timed, so a plain
    // change of media joins the two legs again as well.
    connect_calls(other_key, call_id, true, false);
  }
}

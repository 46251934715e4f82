// Responses of the legs that a service placed for its call: ringing, answer
// (with the confirmation key, charging and the automatic recordings) and
// failure, dispatched to the service of the primary leg.
#include "bus/call_state_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_recording.h"
#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/charging.h"
#include "callcontrol/extcall.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/phrases.h"
#include "callcontrol/service_entries.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

namespace {

constexpr int moh_off_step = -512;

const str ringback_tone("$t/ringback.wav");
const str trying_to_reach("$a/aa_trying_to_reach.wav");
const str direction_out("o");
const str direction_in("i");
const str kind_extensions("extensions");
const str kind_hunts("hunts");
const str kind_acds("acds");
const str emergency_priority("911");

void stop_music(const str& key) {
  send_set_moh_file(key, str::null, 0, moh_off_step);
}

// The user part of the URI of a name-addr text.
str uri_user(const str& address) {
  name_addr a(address);
  return a.get_uri().user();
}

// Items joined by single blanks; empty items are left out.
str prompt_list(std::initializer_list<str> items) {
  str list;
  for (const str& item : items) {
    if (item.empty()) continue;
    if (!list.empty()) list += " ";
    list += item;
  }
  return list;
}

struct recording_line {
  int account;
  const str& direction;
  const str& account_column;
  const str& domain_column;
  str other_party;
};

void try_recording(int primary, const recording_line& line) {
  if (line.account == 0) return;
  start_call_recording(primary, line.account, line.direction,
                       line.account_column, line.domain_column,
                       line.other_party);
}

// The automatic recordings of an answered call, tried line by line; a line
// whose recording started leaves rec set for the later ones.
void start_recordings(const str& type, int primary, int leg) {
  int primary_extension = calls.get(primary, col_extension).to_int();
  int service = calls.get(primary, col_ivr_user).to_int();
  str primary_to = uri_user(calls.get(primary, col_to));
  str leg_from = uri_user(calls.get(leg, col_from));
  if (type == c_type_attendant || type == c_type_hunt || type == c_type_acd)
    try_recording(primary, {primary_extension, direction_out, col_rec_internal,
                            col_rec_internal, primary_to});
  if (type == c_type_attendant)
    try_recording(primary,
                  {calls.get(leg, col_extension).to_int(), direction_in,
                   col_rec_extension, col_rec_extension, leg_from});
  if (type == c_type_hunt)
    try_recording(primary,
                  {service, direction_in, col_rec, col_rec_hunt, leg_from});
  if (type == c_type_acd)
    try_recording(primary,
                  {service, direction_in, col_rec, col_rec_acd, leg_from});
  if (type != c_type_extcall) return;
  int charged = calls.get(leg, col_rc).to_int();
  str kind = charged ? users.get(charged, col_type) : str::null;
  if (kind == kind_extensions)
    try_recording(primary, {charged, direction_in, col_rec_extension,
                            col_rec_external, primary_to});
  else if (kind == kind_hunts)
    try_recording(primary,
                  {service, direction_in, col_rec, col_rec_hunt, primary_to});
  else if (kind == kind_acds)
    try_recording(primary,
                  {service, direction_in, col_rec, col_rec_acd, primary_to});
  if (calls.get(primary, col_priority) == emergency_priority)
    try_recording(primary, {primary_extension, direction_out, col_rec_911,
                            col_rec_911, primary_to});
  else
    try_recording(primary, {primary_extension, direction_out, col_rec_external,
                            col_rec_external, primary_to});
}

void on_ringing(const call_event& event, int primary, const str& primary_key,
                const str& type) {
  if (type != c_type_acd) stop_music(primary_key);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    extcall(primary_key).on_alerting(event, event.has_sdp);
  } else if (service && service->on_ringing) {
    service->on_ringing(event, primary_key);
  } else {
    send_set_dialog_state(primary_key, ringback_tone, true, false, str::null,
                          true, sip_session_progress, c_ringing, str::null);
    call_set_state(primary, c_alerting, false);
  }
}

// A 2xx on a leg that must first press its confirmation key: the leg hears
// who is calling and which key to press, and nothing is joined yet.
void ask_confirmation(int leg, const str& primary_key) {
  if (log_enabled(log_sip, 8))
    log_write(log_sip, 8, "Connect ignored, waiting for confirmation key",
              str::null);
  str list = prompt_list(
      {bi_space, say_phone_number(uri_user(calls.get(leg, col_from))),
       trying_to_reach, say_press_key(calls.get(leg, col_consym)), bi_space2});
  send_set_dialog_state(calls.get(leg, col_id),
                        audio_file_path(primary_key, list), true, false,
                        str::null, true, sip_ok, c_ok, str::null);
}

void on_answer(const call_event& event, int leg, int primary,
               const str& primary_key, const str& type) {
  stop_music(primary_key);
  if (leg != primary)
    for (const str* column : {&col_rc, &col_rp, &col_rd, &col_cost, &col_rf})
      call_copy_column(primary, leg, *column);
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    bool analyse = extcall(primary_key).on_connected(event);
    set_call_extension(leg, 0, type);
    call_answered(primary, primary_key, leg, event.call_id, analyse);
    extcall(primary_key).arm_max_duration();
    start_recordings(type, primary, leg);
  } else if (service && service->on_connected) {
    // The service decides whether the answering leg joins the caller.
    if (service->on_connected(event, primary_key)) {
      call_answered(primary, primary_key, leg, event.call_id, false);
      change_call_domain(primary, leg);
      start_recordings(type, primary, leg);
      int group = calls.get(primary, col_ivr_user).to_int();
      if ((type == c_type_hunt || type == c_type_acd) && group)
        phone_notices.notify_dialog_state(group, 0);
    }
  } else {
    set_call_extension(leg, 0, type);
    call_answered(primary, primary_key, leg, event.call_id, false);
  }
  charge_call(primary, primary_key, calls.get(primary, col_cost), true);
}

void on_failure(const call_event& event, int leg, int primary,
                const str& primary_key, const str& type) {
  int code = event.code;
  const service_entries* service = find_service_entries(type);
  if (type == c_type_extcall) {
    extcall(primary_key).on_response(code, event.explanation, event);
  } else if (service && service->on_failure) {
    service->on_failure(event, primary_key);
  } else if (calls.count(col_reference, primary_key) < 2) {
    // No other leg is still trying: the caller hears the failure.
    send_set_dialog_state(primary_key, str::null, false, false, str::null, true,
                          code, event.explanation, str::null);
    hangup_call(primary, code, event.explanation);
  }
  hangup_call(leg, sip_request_terminated, c_request_terminated);
}

}  // namespace

void handle_call_response(const call_event& event) {
  int leg = call_find(event.call_id);
  if (!leg) return;
  str primary_key = calls.get(leg, col_reference);
  if (primary_key.empty()) return;
  int primary = call_find(primary_key);
  if (!primary) {
    if (log_enabled(log_sip, 0))
      log_write(log_sip, 0, "Received response for non-existing primary call",
                str::null);
    return;
  }
  str type = calls.get(primary, col_type);
  if (event.code < sip_ringing) return;
  if (event.code < sip_first_final) {
    on_ringing(event, primary, primary_key, type);
  } else if (event.code < sip_first_unsuccessful) {
    if (!calls.get(leg, col_consym).empty())
      ask_confirmation(leg, primary_key);
    else
      on_answer(event, leg, primary, primary_key, type);
  } else {
    on_failure(event, leg, primary, primary_key, type);
  }
}

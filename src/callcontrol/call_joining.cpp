#include "callcontrol/call_joining.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/service_entries.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "sip/status_codes.h"

namespace {

// A fork that lost the race to answer: 487, completed elsewhere.
constexpr int code_completed_elsewhere = 1487;
// Music on hold off: no source, level 0, falling by 512 per sample.
constexpr int moh_off_step = -512;

void stop_music(const str& key) {
  send_set_moh_file(key, str::null, 0, moh_off_step);
}

void answer_leg(const str& key, bool analyse) {
  send_set_dialog_state(key, str::null, false, false, str::null, analyse,
                        sip_ok, c_ok, str::null);
}

bool belongs_to_extension(const str& key) {
  return calls.get(call_find(key), col_extension).to_int() != 0;
}

// A connect event of the leg, as the services take it.
call_event connected_event(const str& key) {
  call_event event;
  event.call_id = key;
  event.code = sip_ok;
  event.explanation = c_ok;
  return event;
}

void copy_columns(int target, int source,
                  std::initializer_list<const str*> columns) {
  for (const str* column : columns) call_copy_column(target, source, *column);
}

}  // namespace

void connect_calls(const str& first, const str& second, bool answer,
                   bool analyse) {
  stop_music(second);
  stop_music(first);
  bool first_dtmf = analyse;
  bool second_dtmf = false;
  if (domain_has_record_code(
          calls.get(call_find(first), col_domain).to_int())) {
    first_dtmf = belongs_to_extension(first);
    second_dtmf = belongs_to_extension(second);
  }
  if (answer) {
    answer_leg(second, second_dtmf);
    answer_leg(first, first_dtmf);
  }
  send_connect_calls(second, first);
}

void call_answered(int primary_row, const str& primary_key, int answering_row,
                   const str& answering_key, bool analyse) {
  // The extension that took the call has nobody left to call back.
  int extension = calls.get(answering_row, col_extension).to_int();
  if (extension) set_extension_setting(extension, col_call_return, str::null);
  call_set_state(primary_row, c_connected, false);
  send_clear_dialog_timeout(primary_key);
  row_set forks =
      calls.select(col_reference, primary_key, table::all, 0, false);
  for (int fork : forks)
    if (calls.row_exists(fork) && calls.get(fork, col_id) != answering_key)
      hangup_call(fork, code_completed_elsewhere, c_request_terminated);
  connect_calls(primary_key, answering_key, true, analyse);
}

void pickup_call(int picking_row, int picked_row) {
  str p_key = calls.get(picking_row, col_id);
  str q_key = calls.get(picked_row, col_id);
  stop_music(p_key);
  stop_music(q_key);
  connect_calls(q_key, p_key, true, false);
  calls.set(picking_row, col_reference, q_key, false, false);
  calls.set(picking_row, col_type, str::null, false, false);
  calls.set(picked_row, col_reference, str::null, false, false);
  call_set_state(picked_row, c_connected, false);

  str type = calls.get(picked_row, col_type);
  // A call without a service (a parked one) talks from now on.
  if (type.empty()) call_set_stat_state(picked_row, stat_talking);
  call_event event = connected_event(p_key);
  const service_entries* service = find_service_entries(type);
  bool group_call = type == c_type_acd || type == c_type_hunt;
  if ((group_call || type == c_type_attendant) && service &&
      service->on_connected)
    service->on_connected(event, q_key);
  if (group_call) {
    int group = calls.get(picked_row, col_ivr_user).to_int();
    if (group) phone_notices.notify_dialog_state(group, 0);
  }
  send_set_dialog_cid(p_key, calls.get(picked_row, col_to),
                      calls.get(picked_row, col_from), false);
}

void replace_call(int old_row, int new_row, bool answer) {
  str old_key = calls.get(old_row, col_id);
  str new_key = calls.get(new_row, col_id);
  call_copy_column(new_row, old_row, col_reference);
  str partner_key;
  if (calls.get(old_row, col_reference).empty()) {
    copy_columns(new_row, old_row,
                 {&col_type, &col_ivr_state, &col_ivr_files, &col_ivr_var1,
                  &col_ivr_var2, &col_ivr_var3, &col_ivr_var4, &col_ivr_var5,
                  &col_ivr_var6, &col_lang, &col_diversion, &col_start, &col_dw,
                  &col_dr, &col_dt, &col_hs, &col_dh});
    call_clock_copy(new_row, old_row);
    row_set partners = old_key.empty() ? row_set()
                                       : calls.select(col_reference, old_key,
                                                      table::all, 0, false);
    if (!partners.empty()) {
      int partner = *partners.begin();
      calls.set(partner, col_reference, new_key, false, false);
      partner_key = calls.get(partner, col_id);
    }
  } else {
    partner_key = calls.get(old_row, col_reference);
  }
  copy_columns(
      new_row, old_row,
      {&col_ivr_user, &col_tap, &col_listener, &col_domain, &col_clip, &col_rec,
       &col_secure, &col_stat0, &col_stat1, &col_from, &col_to});
  hangup_call(old_row, sip_request_terminated, c_request_terminated);
  if (!partner_key.empty()) stop_music(partner_key);
  stop_music(new_key);
  if (!partner_key.empty()) connect_calls(partner_key, new_key, answer, false);
  int primary = call_find_primary(new_row);
  if (primary) call_set_state(primary, c_connected, false);
}

void call_take_over(int old_row, int new_row) {
  str old_key = calls.get(old_row, col_id);
  str new_key = calls.get(new_row, col_id);
  if (!old_key.empty()) {
    row_set legs = calls.select(col_reference, old_key, table::all, 0, false);
    for (int leg : legs) calls.set(leg, col_reference, new_key, false, false);
  }
  send_move_ivr(old_key, new_key);
  // state travels as a value: no notification.
  copy_columns(new_row, old_row,
               {&col_reference, &col_secure,     &col_to,       &col_type,
                &col_ivr_state, &col_ivr_files,  &col_ivr_var1, &col_ivr_var2,
                &col_ivr_var3,  &col_ivr_var4,   &col_ivr_var5, &col_ivr_var6,
                &col_lang,      &col_cdr_callid, &col_cdr_dest, &col_cdrstat,
                &col_state,     &col_ivr_user,   &col_domain,   &col_dtmf});
  hangup_call(old_row, sip_request_terminated, c_request_terminated);
}

#include "callcontrol/call_ending.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calling_cards.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/service_entries.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

// Added to max_call_duration: the longest a row may outlive its call.
constexpr int stale_margin_s = 600;
// The limit when max_call_duration is not set.
constexpr int stale_default_s = 28800;

// The dump of a stale row: thirteen "Name: value" lines ended by CR LF.
str stale_call_dump(int row) {
  static const char* const names[] = {
      "Type",  "From",      "To",     "Diversion", "Extension",
      "Trunk", "Start",     "Domain", "Call-ID",   "IVR-State",
      "Loop",  "Reference", "State"};
  const str* columns[] = {
      &col_type,  &col_from,      &col_to,     &col_diversion, &col_extension,
      &col_trunk, &col_start,     &col_domain, &col_id,        &col_ivr_state,
      &col_loop,  &col_reference, &col_state};
  str dump;
  for (int i = 0; i < 13; ++i) {
    dump += names[i];
    dump += ": ";
    dump += calls.get(row, *columns[i]);
    dump += "\r\n";
  }
  return dump;
}

// The milliseconds of a time text ("seconds.milliseconds") read in place:
// the sweep reads every row's start at every hang-up. Anything but digits
// and one point goes through the general reader.
uint64_t time_text_ms(const str& text) {
  const char* p = text.data();
  int n = text.length();
  uint64_t seconds = 0, ms = 0;
  int i = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
    seconds = seconds * 10 + (p[i] - '0');
  if (i < n && p[i] == '.' && i > 0) {
    for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
      ms = ms * 10 + (p[i] - '0');
  }
  if (i != n || i > 20) return time_ms_from_text(text).value;
  return seconds * 1000 + ms;
}

// Re-entry guard: the statistics of an expired call may reach a service
// that ends legs, which would sweep again inside the sweep.
bool expiring = false;

}  // namespace

bool is_active_call_state(const str& state) {
  return state == c_connected || state == c_holding || state == c_onhold ||
         state == c_park;
}

void hangup_call_of_key(const str& key, int code, const str& reason) {
  hangup_call(calls.find(col_id, key), code, reason);
}

void hangup_call(int row, int code, const str& reason) {
  str id = calls.get(row, col_id);
  if (id.empty()) return;
  str extension = calls.get(row, col_extension);
  int service = calls.get(row, col_ivr_user).to_int();
  str type = calls.get(row, col_type);

  send_set_dialog_state(id, str::null, false, false, str::null, false, code,
                        reason, str::null);

  str card_call = calls.get(row, col_cdr_callid);
  if (!card_call.empty()) calling_card_cdr(row, id, card_call);

  str tapi = calls.get(row, col_tapi);
  calls.delete_row(row);
  call_records.credit_release_leg(id);
  release_co_line(row);

  int account = extension.to_int();
  if (account) {
    phone_notices.notify_dialog_state(account, 0);
    if (calls.count(col_extension, extension) == 0)
      set_extension_setting(account, col_avail, rtimestamp::now().to_hex());
  }
  if (!tapi.empty()) call_records.tapi_call_state(row, tapi);
  if (service) {
    phone_notices.notify_dialog_state(service, 0);
    const service_entries* entries = find_service_entries(type);
    if (type == c_type_acd && entries && entries->on_call_ended)
      entries->on_call_ended(service);
  }
  expire_stale_calls();
}

void hangup_referencing_calls(const str& call_id) {
  send_clear_dialog_timeout(call_id);
  row_set legs;
  bool bare = call_id.field(1, '#').empty();
  if (bare) {
    // Every reference of the form Call-ID "#" tag counts.
    legs = calls.select_head(col_reference, call_id, '#');
  } else {
    legs = calls.select(col_reference, call_id, table::all, 0, false);
  }
  for (int leg : legs)
    if (calls.row_exists(leg))
      hangup_call(leg, sip_request_terminated, c_request_terminated);
}

void hangup_call_tree(int row) {
  str id = calls.get(row, col_id);
  if (id.empty()) return;
  hangup_referencing_calls(id);
  hangup_call(row, sip_request_terminated, c_request_terminated);
}

void expire_stale_calls() {
  if (expiring) return;
  int max_age = get_setting(setting_max_call_duration).to_int();
  max_age = max_age < 1 ? stale_default_s : max_age + stale_margin_s;
  uint64_t now = time_ms_now().value;
  uint64_t age_ms = uint64_t(max_age) * 1000;
  if (now <= age_ms) return;
  uint64_t limit = now - age_ms;

  int column = calls.column_index(col_start);
  if (column < 0) return;
  row_set stale;
  for (const auto& [row, data] : calls.row_map) {
    const str& start = data.values[column];
    if (start.empty()) continue;
    // The age on the monotonic clock: a wall clock set forward ends no call.
    int64_t age = call_clock_age_ms(row);
    if (age >= 0 ? age > int64_t(age_ms) : time_text_ms(start) < limit)
      stale.insert(row);
  }
  if (stale.empty()) return;

  expiring = true;
  for (int row : stale) {
    if (!calls.row_exists(row)) continue;
    str dump = stale_call_dump(row);
    str id = calls.get(row, col_id);
    // The call's record is written once before its row goes.
    if (calls.get(row, col_reference).empty() &&
        !calls.get(row, col_st).empty())
      call_set_stat_state(row, str::null);
    if (!calls.row_exists(row)) continue;
    // A leg still alive in the core ends too; a missing port ignores it.
    send_set_dialog_state(id, str::null, false, false, str::null, false,
                          sip_request_terminated, c_request_terminated,
                          str::null);
    if (log_enabled(log_general, 0))
      log_write(log_general, 0, "Removing expired call", dump);
    calls.delete_row(row);
    release_co_line(row);
    write_file(dump, str::format("expired-%d.txt", row));
  }
  expiring = false;
}

int end_every_call() {
  row_set primaries = calls.select(col_reference, str(), table::all, 0, false);
  int ended = int(primaries.size());
  for (int row : primaries) {
    if (!calls.row_exists(row)) continue;
    handle_hangup(calls.get(row, col_id));
  }
  row_set left = calls.rows(table::all, 0, false);
  for (int row : left) {
    if (!calls.row_exists(row)) continue;
    if (calls.get(row, col_reference).empty() &&
        !calls.get(row, col_st).empty())
      call_set_stat_state(row, str::null);
    hangup_call_tree(row);
  }
  return ended;
}

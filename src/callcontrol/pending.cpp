// Stand-ins until call control is built. Each writes one line (category 3,
// level 9) with its name and the row or key it was given.
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/client_matter_code.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/extcall.h"
#include "callcontrol/new_calls.h"
#include "callcontrol/ring_extension.h"
#include "callcontrol/routing.h"
#include "callcontrol/transfer.h"
#include "config/schema.h"
#include "foundation/log.h"

namespace {
void stand_in(const char* name, const str& what) {
  if (!log_enabled(3, 9)) return;
  str n(name);
  log_write(3, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
str row_text(int row) { return str(row, 1); }
}  // namespace

void hangup_call(int row, int code, const str& reason) {
  stand_in("hangup_call", row_text(row));
}
void hangup_referencing_calls(const str& call_id) {
  stand_in("hangup_referencing_calls", call_id);
}
void hangup_call_tree(int row) { stand_in("hangup_call_tree", row_text(row)); }
void expire_stale_calls() {}

void call_set_stat_state(int row, const str& state) {
  stand_in("call_set_stat_state", row_text(row));
}
void call_write_cdr(int row) { stand_in("call_write_cdr", row_text(row)); }

void connect_calls(const str& first, const str& second, bool, bool) {
  stand_in("connect_calls", first);
}
void call_answered(int, const str& primary_key, int, const str&, bool) {
  stand_in("call_answered", primary_key);
}
void pickup_call(int picking_row, int) {
  stand_in("pickup_call", row_text(picking_row));
}
void replace_call(int old_row, int, bool) {
  stand_in("replace_call", row_text(old_row));
}
void call_take_over(int old_row, int) {
  stand_in("call_take_over", row_text(old_row));
}

// No CO line is ever seized.
void co_line_seize(int line, int) { stand_in("co_line_seize", row_text(line)); }
void release_co_line(int) {}
void co_lines_expire_all() {}

// As for a trunk without CO lines.
bool co_line_allocate(int trunk, const str&, int& line, int seizing_account) {
  stand_in("co_line_allocate", str::format("%d %d", trunk, seizing_account));
  line = 0;
  return true;
}

// No service takes the core's events yet: each is dropped.
void handle_hangup(const str&) {}
void handle_media_eof(const str&) {}
void handle_dtmf(const dtmf_info&) {}
void handle_hold(const hold_info&) {}
void handle_record(const str&, const str&) {}
void handle_timeout(const timeout_info&) {}
void handle_refer(const refer_info&) {}
void handle_call_response(const call_event& event) {
  stand_in("handle_call_response", event.call_id);
}

extcall::extcall(const str& k) : key(k) {}
void extcall::start_card(const str& destination) {
  stand_in("extcall::start_card", key + " " + destination);
}

// Until the bus builders of the incoming call exist the core gets no answer
// (the leg waits, as it does until call control answers).
void reject_call(int row, int code, const str& reason) {
  stand_in("reject_call", str::format("%d %d %s", row, code, &reason));
  if (calls.row_exists(row)) calls.delete_row(row);
  release_co_line(row);
}
void check_call_authentication(const dialog_policy_info& query) {
  stand_in("check_call_authentication", query.call_id);
}
void handle_new_call(const new_call_info& call) {
  stand_in("handle_new_call", call.call_id);
}
void route_call(int caller, int row, const str& destination, const str&) {
  stand_in("route_call", str::format("%d %d %s", caller, row, &destination));
}
std::set<int> call_extension(const std::set<int>&, int, const str& reference,
                             const str&, const str&, int, int called_account,
                             bool, const str&, const str&, bool) {
  stand_in("call_extension", str::format("%s %d", &reference, called_account));
  return {};
}

// No code is stored and no recording renamed yet.
void call_set_cmc(int, const str&) {}

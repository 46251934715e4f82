// Stand-ins until call control is built. Each writes one line (category 3,
// level 9) with its name and the row or key it was given.
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/global_number.h"
#include "callcontrol/transfer.h"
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

// No number rules yet: numbers are left as dialled.
str format_global_number(const str&, const str&, const str& number) {
  return number;
}

// No service takes the core's events yet: each is dropped.
void handle_hangup(const str&) {}
void handle_media_eof(const str&) {}
void handle_dtmf(const dtmf_info&) {}
void handle_hold(const hold_info&) {}
void handle_record(const str&, const str&) {}
void handle_timeout(const timeout_info&) {}
void handle_refer(const refer_info&) {}

// Stand-ins until call control is built.
#include "callcontrol/call_events.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/global_number.h"
#include "callcontrol/transfer.h"

// No CO line is ever seized.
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

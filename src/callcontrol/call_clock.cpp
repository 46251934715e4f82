/*
 * Keeps, for each marked row of the calls table, when its call, state and hold began. Nothing here
 * is told when a row is deleted: current compares the stored id with the row's present col_id at
 * each access and treats a mismatch as no stamps.
 */
#include "callcontrol/call_clock.h"

#include <map>

#include "callcontrol/calls.h"
#include "config/schema.h"

namespace {

struct stamps {
  str id;  // the call the stamps are of: a reused row starts afresh
  rtimestamp start, state, hold;
};

std::map<int, stamps> rows;

rtimestamp& slot(stamps& s, call_period p) {
  if (p == call_period::start) return s.start;
  return p == call_period::state ? s.state : s.hold;
}

// The row's stamps when they are of its present call; null otherwise.
stamps* current(int row) {
  auto it = rows.find(row);
  if (it == rows.end() || it->second.id != calls.get(row, col_id))
    return nullptr;
  return &it->second;
}

}  // namespace

void call_clock_start(int row) {
  stamps s;
  s.id = calls.get(row, col_id);
  s.start = rtimestamp::now();
  rows[row] = s;
}

int64_t call_clock_age_ms(int row) {
  stamps* s = current(row);
  // A row that only had its state or hold marked has a zero start, so its age is unknown too.
  if (!s || s->start.is_zero()) return -1;
  return rtimestamp::ms_between(rtimestamp::now(), s->start);
}

void call_clock_mark(int row, call_period period) {
  stamps* s = current(row);
  if (!s) {
    // Stamps left by a former call of this row are wiped before the new id is set.
    s = &rows[row];
    *s = stamps();
    s->id = calls.get(row, col_id);
  }
  slot(*s, period) = rtimestamp::now();
}

void call_clock_unmark(int row, call_period period) {
  if (stamps* s = current(row)) slot(*s, period) = rtimestamp();
}

void call_clock_copy(int to_row, int from_row) {
  stamps* from = current(from_row);
  if (!from) return;
  stamps copy = *from;
  // Without the new id, current would reject the copied stamps for to_row.
  copy.id = calls.get(to_row, col_id);
  rows[to_row] = copy;
}

uint32_t call_clock_since_ms(int row, call_period period, const str& wall_text,
                             time_ms now) {
  stamps* s = current(row);
  if (s && !slot(*s, period).is_zero()) {
    int64_t ms = rtimestamp::ms_between(rtimestamp::now(), slot(*s, period));
    return ms > 0 ? uint32_t(ms) : 0;
  }
  // The unsigned subtraction stays right across a wrap of the low 32 bits: now 5 and a start of
  // 4294967290 give 11 ms.
  return uint32_t(now.value) - uint32_t(time_ms_from_text(wall_text).value);
}

void call_clock_clear() { rows.clear(); }

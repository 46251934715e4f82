/*
 * Books how long a call spends in each statistics state and turns the sums into a call record when
 * the state is cleared. Each change of state closes the running period into a duration column of
 * the row and opens the next one at the same instant. Clearing the state also closes an open hold
 * and runs the service's hook before the record is written. The record merges the row with its
 * other leg, then the period's columns are emptied. The calls row holds the shared state, next to
 * the marks of the call clock.
 */
#include "callcontrol/call_statistics.h"

#include <cstdint>

#include "callcontrol/call_clock.h"
#include "callcontrol/calling_cards.h"
#include "callcontrol/calls.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/service_entries.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/constants.h"

const str stat_waiting("dw");
const str stat_ringing("dr");
const str stat_talking("dt");

namespace {

// Adds milliseconds to a decimal duration column.
void add_duration(int row, const str& column, uint32_t ms) {
  uint32_t total = calls.get(row, column).to_unsigned() + ms;
  calls.set(row, column, str(total, 1), false, false);
}

}  // namespace

void call_set_stat_state(int row, const str& state) {
  if (!calls.row_exists(row)) return;
  if (!calls.get(row, col_reference).empty()) return;
  time_ms now = time_ms_now();
  str current = calls.get(row, col_st);
  if (current == state) return;
  // The state's text is also the name of its duration column, so current is passed on as the
  // column. Leaving "dt" after 4200 ms with 10000 already in dt makes dt 14200. An empty current,
  // as on the first change, has no column and books nothing.
  if (current == stat_waiting || current == stat_ringing ||
      current == stat_talking)
    add_duration(row, current,
                 call_clock_since_ms(row, call_period::state,
                                     calls.get(row, col_ss), now));
  // The same now closes the old period and opens the new one, so no time is lost or counted twice
  // between two states.
  str now_text = time_ms_to_text(now);
  if (calls.get(row, col_start).empty()) {
    calls.set(row, col_start, now_text, false, false);
    call_clock_mark(row, call_period::start);
  }
  calls.set(row, col_ss, now_text, false, false);
  call_clock_mark(row, call_period::state);
  calls.set(row, col_st, state, false, false);
  if (!state.empty()) return;

  // A hold still open when the call ends has not been added to dh yet. It must be booked here,
  // before call_write_cdr reads dh.
  str hold_start = calls.get(row, col_hs);
  if (!hold_start.empty()) {
    add_duration(row, col_dh,
                 call_clock_since_ms(row, call_period::hold, hold_start, now));
    calls.set(row, col_hs, str::null, false, false);
    call_clock_unmark(row, call_period::hold);
  }
  const service_entries* service =
      find_service_entries(calls.get(row, col_type));
  if (service && service->on_stat_cleared)
    service->on_stat_cleared(calls.get(row, col_id));
  // The hook can leave the call without its row, so the row is checked again before a record is
  // built from it.
  if (calls.row_exists(row)) call_write_cdr(row);
}

void call_write_cdr(int row) {
  str from = calls.get(row, col_from);
  str to = calls.get(row, col_to);
  str extension = calls.get(row, col_extension);
  str trunk = calls.get(row, col_trunk);
  str service = calls.get(row, col_ivr_user);
  str type = calls.get(row, col_type);
  str cdrstat = calls.get(row, col_cdrstat);
  str source = calls.get(row, col_source);
  calls.set(row, col_cdrstat, str::null, false, false);

  str other_extension, other_trunk;
  int other = call_find_other_leg(row);
  if (other) {
    other_extension = calls.get(other, col_extension);
    other_trunk = calls.get(other, col_trunk);
  } else if (type == c_type_mailbox) {
    other_extension = service;
  }

  str domain = calls.get(row, col_domain);
  str lang = calls.get(row, col_lang);
  str id = calls.get(row, col_id);
  str rc = calls.get(row, col_rc);
  str rf = calls.get(row, col_rf);
  str cost = calls.get(row, col_cost);
  str stat0 = calls.get(row, col_stat0);
  str stat1 = calls.get(row, col_stat1);
  str dw = calls.get(row, col_dw);
  str dr = calls.get(row, col_dr);
  str dt = calls.get(row, col_dt);
  str dh = calls.get(row, col_dh);
  str cmc = calls.get(row, col_cmc);
  str recordings = calls.get(row, col_rec);
  // The blank is added only between two non-empty values: "a" and "b" give "a b", while an empty
  // value on either side leaves the other unchanged.
  if (other) {
    str other_rec = calls.get(other, col_rec);
    if (!recordings.empty() && !other_rec.empty()) recordings += " ";
    recordings += other_rec;
  }
  // At this moment ss is the end of the call.
  str time = calls.get(row, col_ss).field(0, '.');

  call_records.write_cdr(id, type, domain, lang, from, to, time, dw, dr, dt, dh,
                         extension, other_extension, service, trunk,
                         other_trunk, rc, rf, cost, stat0, stat1, cdrstat, cmc,
                         recordings, source);
  // Reads dt from the row, so it has to run before the loop below empties that column.
  calling_card_note_talk(row);
  // A row that lives on (after a transfer) counts its next period anew.
  for (const str* column : {&col_start, &col_dw, &col_dr, &col_dt, &col_dh})
    calls.set(row, *column, str::null, false, false);
}

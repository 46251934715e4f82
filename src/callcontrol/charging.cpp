/*
 * Debits a call's account period by period and keeps itself going through a dialog timer. The
 * connect charges the first period and arms the timer; each expiry leads back to charge_call,
 * which debits the price, adds it to the row's cost and arms the timer again. The chain ends as
 * soon as a pass returns before arming it: the period is empty, no outgoing leg is left, or the
 * credit does not cover the sum due, which also hangs up the call.
 */
#include "callcontrol/charging.h"

#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/record_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

const str timer_charging("tocrg");
const str beep_never("never");
const str beep_always("always");
constexpr int ms_per_s = 1000;

// Whether the call still has its outgoing leg: a row referencing the leg,
// or the row the leg references.
bool has_outgoing_leg(int row, const str& key) {
  if (calls.count(col_reference, key) > 0) return true;
  str reference = calls.get(row, col_reference);
  return !reference.empty() && call_find(reference) != 0;
}

void end_uncovered(int row) {
  call_set_stat_state(row, str::null);
  hangup_call_tree(row);
}

// Tones and advice of charge for a paying calling extension.
void tell_caller(int row, const str& key, int account, const str& price,
                 const str& cost, bool first) {
  str beep = domains.get(calls.get(row, col_domain).to_int(), col_charge_beep);
  if (!first && beep != beep_never) {
    // The debit is already done, so this asks about the next period: with 0.15 left and a price of
    // 0.10 it passes, with 0.05 left bi_charge3 warns the caller.
    if (!call_records.credit_sufficient(account, price))
      send_set_playfile(key, bi_charge3, false, str::null);
    else if (beep == beep_always)
      send_set_playfile(key, bi_charge1, false, str::null);
  }
  send_aoc(key, call_records.aoc_charging_header(cost));
}

}  // namespace

void charge_call(int row, const str& key, const str& amount, bool first) {
  str period = calls.get(row, col_rd);
  if (period.empty()) return;
  if (first) {
    call_records.credit_release_call(key);
  } else if (!has_outgoing_leg(row, key)) {
    return;
  }
  int account = calls.get(row, col_rc).to_int();
  str price = calls.get(row, col_rp);
  // At the connect the earlier cost must be covered too: amount 0.20 and price 0.10 need 0.30,
  // debited below in two steps.
  str due = first ? call_records.decimal_add(amount, price) : price;
  if (!call_records.credit_sufficient(account, due)) {
    if (first && log_enabled(log_app, 4)) {
      str name = user_alias_name(account);
      log_write(log_app, 4,
                str::format("Charging: credit of %s does not cover the first "
                            "period of call %s",
                            &name, &key),
                str::null);
    }
    end_uncovered(row);
    return;
  }
  if (first && !amount.empty()) call_records.credit_debit(account, amount);
  call_records.credit_debit(account, price);
  str cost = call_records.decimal_add(calls.get(row, col_cost), price);
  calls.set(row, col_cost, cost, false, false);
  send_set_dialog_timeout(key, str(period.to_int() * ms_per_s, 1),
                          timer_charging, str::null);
  // The test for a nonzero account keeps an empty extension, read as 0, from matching account 0.
  if (calls.get(row, col_extension).to_int() == account && account)
    tell_caller(row, key, account, price, cost, first);
}

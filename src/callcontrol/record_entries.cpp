#include "callcontrol/record_entries.h"

#include "config/schema.h"
#include "foundation/log.h"

record_entries default_record_entries() {
  record_entries e;
  e.write_cdr = [](const str&, const str&, const str&, const str&, const str&,
                   const str&, const str&, const str&, const str&, const str&,
                   const str&, const str&, const str&, const str&, const str&,
                   const str&, const str&, const str&, const str&, const str&,
                   const str&, const str&, const str&, const str&,
                   const str&) {};
  e.cdr_output = [](const str&, const str&, const str&, const str&, const str&,
                    const str&, const str&, const str&, const str&, const str&,
                    const str&, const str&, const str&, const str&, const str&,
                    const str&, const str&, const str&, const str&, const str&,
                    const str&, const str&, const str&) {};
  e.tapi_action = [](int, const str&) {};
  e.tapi_call_state = [](int call_row, const str& subscription) {
    if (log_enabled(log_app, 9))
      log_write(log_app, 9,
                str::format("Stand-in tapi_call_state: %d %s", call_row,
                            &subscription),
                str::null);
  };
  e.rates_enabled = [](int trunk) {
    return trunk > 0 && rates.count(col_trunk, str(trunk, 1)) > 0;
  };
  e.rate_lookup = [](int, const str&) { return 0; };
  e.credit_sufficient = [](int, const str&) { return false; };
  e.decimal_add = [](const str&, const str&) { return str(); };
  e.decimal_less = [](const str&, const str&) { return false; };
  e.credit_debit = [](int, const str&) {};
  e.credit_reserve = [](int, const str&, const str&, const str&) {};
  e.credit_release_leg = [](const str&) {};
  e.credit_release_call = [](const str&) {};
  e.aoc_charging_header = [](const str&) { return str(); };
  e.soap_calling_card_login = [](const str&, const str&, const str&, const str&,
                                 const str&) { return str(); };
  e.soap_calling_card_credit =
      [](const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&) { return str(); };
  e.soap_calling_card_cdr = [](const str&, const str&, const str&, const str&,
                               const str&, const str&) { return str(); };
  // No client: nothing is queued, and the caller is told at once.
  e.soap_post = [](const str&, const str&, const str&, const str&,
                   soap_completion) { return false; };
  return e;
}

record_entries call_records = default_record_entries();

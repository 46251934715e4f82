#include "records/entries.h"

#include "callcontrol/record_entries.h"
#include "records/advice_of_charge.h"
#include "records/cdr_destinations.h"
#include "records/cdr_record.h"
#include "records/credit.h"
#include "records/money.h"
#include "records/rates.h"
#include "records/tapi.h"

void fill_record_entries() {
  call_records.write_cdr = write_cdr;
  // cdr_output has two forms; the entry takes the one of separate values.
  void (*output)(const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&) = cdr_output;
  call_records.cdr_output = output;
  call_records.tapi_action = tapi_action;
  call_records.tapi_call_state = tapi_call_state;
  call_records.rates_enabled = rates_enabled;
  call_records.rate_lookup = rate_lookup;
  call_records.credit_sufficient = credit_sufficient;
  call_records.decimal_add = decimal_add;
  call_records.decimal_less = decimal_less;
  call_records.credit_debit = credit_debit;
  call_records.credit_reserve = credit_reserve;
  call_records.credit_release_leg = credit_release_leg;
  call_records.credit_release_call = credit_release_call;
  call_records.aoc_charging_header = aoc_charging_header;
}

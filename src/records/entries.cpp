#include "records/entries.h"

#include "callcontrol/record_entries.h"
#include "records/advice_of_charge.h"
#include "records/cdr_destinations.h"
#include "records/cdr_record.h"
#include "records/credit.h"
#include "records/http_client.h"
#include "records/money.h"
#include "records/rates.h"
#include "records/soap_requests.h"

namespace {

// A POST through the HTTP client; false when the URL gives no address (the
// client logs "HTTP address is empty").
bool soap_post(const str& tag, const str& url, const str& headers,
               const str& body, soap_completion completion) {
  str scheme, address, path;
  url_split(url, scheme, address, path);
  http_client_request(tag, scheme, address, path, str("POST"), body, headers,
                      completion);
  return !address.empty();
}

}  // namespace

void fill_record_entries() {
  call_records.write_cdr = write_cdr;
  // cdr_output has two forms; the entry takes the one of separate values.
  void (*output)(const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&, const str&, const str&,
                 const str&, const str&, const str&) = cdr_output;
  call_records.cdr_output = output;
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
  call_records.soap_calling_card_login = soap_calling_card_login;
  call_records.soap_calling_card_credit = soap_calling_card_credit;
  call_records.soap_calling_card_cdr = soap_calling_card_cdr;
  call_records.soap_post = soap_post;
}

// What call control hands to the call records (the record of a finished
// call, emergency call records, TAPI events), through entries the records
// library and, for the two TAPI entries, the soap library set at start-up
// (process/hooks.cpp). The defaults keep no record
// and send no event (tapi_call_state logs one line, category 3, level 9);
// a trunk with rates finds no rate, so no call leaves uncharged.
// Set before the threads run; called with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// A reply's completion: tag, address, path, status, body, content type.
typedef void (*soap_completion)(const str& tag, const str& address,
                                const str& path, int status, const str& body,
                                const str& content_type);

struct record_entries {
  // Stores and delivers the record of a finished call (durations in ms).
  void (*write_cdr)(const str& call_id, const str& type, const str& domain,
                    const str& lang, const str& from, const str& to,
                    const str& timestamp, const str& wait_ms,
                    const str& ring_ms, const str& talk_ms, const str& hold_ms,
                    const str& account, const str& other_account,
                    const str& service_account, const str& trunk,
                    const str& other_trunk, const str& charged_account,
                    const str& charged_number, const str& cost,
                    const str& stat_this, const str& stat_other,
                    const str& queue_code, const str& cmc, const str& rec,
                    const str& source);
  // Delivers a record to the destinations only (emergency calls).
  void (*cdr_output)(const str& call_id, const str& type, const str& domain,
                     const str& lang, const str& from, const str& to,
                     const str& account, const str& other_account,
                     const str& service_account, const str& trunk,
                     const str& other_trunk, const str& charged_account,
                     const str& charged_number, const str& timestamp,
                     const str& wait, const str& ring, const str& talk,
                     const str& hold, const str& stat_this,
                     const str& stat_other, const str& cmc, const str& rec,
                     const str& source);
  // A TAPI driver's command for its registration; a leg's state to the
  // drivers of its line binding (the calls column tapi, "%d %s": account
  // row, blank, line).
  void (*tapi_action)(int registration, const str& command);
  void (*tapi_call_state)(int call_row, const str& subscription);
  // Rates and prepaid credit: whether the trunk (trunks row) has rates; the
  // rates row for a dialled number on it (0: none); whether an account's
  // credit covers an amount; the sum and the order of two money texts.
  bool (*rates_enabled)(int trunk);
  int (*rate_lookup)(int trunk, const str& number);
  bool (*credit_sufficient)(int account, const str& amount);
  str (*decimal_add)(const str& a, const str& b);
  bool (*decimal_less)(const str& a, const str& b);
  // Charging: the debit of an account's credit; the reservation of an
  // amount for a placed leg (its key, the calling leg's key) and its release
  // by leg or by call; the advice-of-charge text of a cost.
  void (*credit_debit)(int account, const str& amount);
  void (*credit_reserve)(int account, const str& leg_key, const str& call_key,
                         const str& amount);
  void (*credit_release_leg)(const str& leg_key);
  void (*credit_release_call)(const str& key);
  str (*aoc_charging_header)(const str& cost);
  // The calling-card server: the bodies of the login, credit and charge
  // record requests; a POST of a body to a URL with extra header lines,
  // whose completion later gets the tag, the status (0: none) and the body.
  // soap_post gives false, and queues nothing, when the URL gives no
  // address.
  str (*soap_calling_card_login)(const str& call_id, const str& unique_id,
                                 const str& account, const str& from,
                                 const str& to);
  str (*soap_calling_card_credit)(const str& call_id, const str& unique_id,
                                  const str& account, const str& destination,
                                  const str& from, const str& to,
                                  const str& parameter1, const str& parameter2,
                                  const str& parameter3);
  str (*soap_calling_card_cdr)(const str& call_id, const str& unique_id,
                               const str& destination, const str& from,
                               const str& to, const str& duration);
  bool (*soap_post)(const str& tag, const str& url, const str& headers,
                    const str& body, soap_completion completion);
};

// The entries in use; every member is set (never null).
extern record_entries call_records;
record_entries default_record_entries();

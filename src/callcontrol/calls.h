// Call legs in the calls table: one row per leg, the whole application-side
// state of the leg. A primary leg has an empty reference; a secondary leg
// holds the id of its primary there. The call state lives on the primary.
//
// Rows are calls row numbers (0: none). Every operation runs under
// ctrl_run_mutex (application event thread, web or SOAP threads); the table
// has no lock of its own. Reading a column of a missing row gives the empty
// text, and none of these operations logs except change_call_domain.
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/str.h"

// One leg event of the core as the bus handlers hand it to the dispatch of
// call events; built empty and filled from the message's children.
struct call_event {
  str call_id;           // Call-ID: key of the leg
  int32_t code = 0;      // Code: SIP status code, 0 when absent
  str explanation;       // Explanation: reason text
  uint32_t cseq = 0;     // CSeq: number, 0 when absent
  str method;            // Method
  str state;             // State: the leg's media direction text
  str redirect;          // Redirect: redirect target
  bool has_sdp = false;  // HasSdp: the text was "true"
};

// Creates a leg's row: id, reference (empty for a primary leg), secure
// "true" when asked (else empty), from, to, state "idle", start the current
// time_ms text. Then records a usage sample for the whole system (empty
// trunk name) with the number of rows and the number of primary rows.
// Returns the row number (0 when the table refused a row).
int call_create(const str& id, const str& from, const str& to, bool secure,
                const str& reference);

// Writes state; runs call_state_notification when the value changed, or
// when force is set even if it did not.
void call_set_state(int row, const str& state, bool force);

// Tells phones, lamps and TAPI about the leg, in this order: the account in
// extension; the TAPI subscription in tapi; the partner leg's extension;
// the account in ivr_user; the CO-line account of the colines row whose
// call is this row; the same CO-line account for every secondary leg of
// this row, and each other TAPI binding of those legs once, with this
// row's state.
void call_state_notification(int row);

// The row's id; empty when the row does not exist.
str call_get_id(int row);
// The row whose id equals the key exactly; 0 when none.
int call_find(const str& key);
// The first row, in row order, whose column up to its first "#" equals the
// Call-ID (a Replaces Call-ID against id); 0 when none.
int find_call_by_call_id(const str& column, const str& call_id);
// The partner leg: the primary of a secondary leg, else the first secondary
// leg of a primary; 0 when none.
int call_find_other_leg(int row);
// The primary leg of a secondary leg (0 when it is gone), else the row.
int call_find_primary(int row);
// Both rows' domain, read as numbers, are equal.
bool calls_same_domain(int row, int other);
// Copies the column of source into target; returns the value.
str call_copy_column(int target, int source, const str& column);
// Gives the row the domain of the other row, unless that is 0 or already the
// row's; a change logs "Changing domain of call %s" (category 3, level 5).
void change_call_domain(int row, int other);

// The call's audio language: the row's lang, its domain's lang_audio, the
// setting language_audio, "en" (row 0 skips the first two).
str call_language(int row);

// Expands "$x" variables of an account in a text: "$$" one "$"; a/A the
// account's ANI; u/U its primary alias; 1, 2, 3 its param1 to param3;
// f/F ends everything: the result is the user part of the From value's URI
// (empty for an empty From); any other letter nothing. Account 0 with one of
// a, u, 1, 2, 3, or such a variable with an empty value, empties the whole
// result.
str expand_account_variables(const str& text, int account, const str& from);

// Whether the extension may take another call: true for account 0 or an
// empty lines setting; else, counting the rows whose extension is the
// account, true with must_be_idle only for none, without it only for fewer
// than lines.
bool extension_has_free_line(int account, bool must_be_idle);

// Refuses a leg: SetDialogState with the code and reason (no prompt, loop,
// alert, conference or DTMF), deletes the row, releases any CO line bound to
// it.
void reject_call(int row, int code, const str& reason);

// The number of primary legs (rows with an empty reference), and of those
// whose domain is the given domain row.
int count_primary_calls();
int count_primary_calls_in_domain(int domain);

// Usage sample of call_create: the time, the number of rows and of primary
// rows for the system as a whole. No sample until the start-up sets it to
// the statistics' sample of the empty trunk name.
extern void (*call_usage_sample)(time_ms when, int rows, int primary_rows);

// The dial plan of an account: where an outbound number goes (a trunk and
// its request URI, an account of the domain, an account anywhere in the
// system, or nowhere). Plans are dial_plan rows, their entries
// dial_plan_entry rows; every evaluation reads the tables afresh.
// ctrl_run_mutex held (application event thread).
#pragma once

#include "foundation/regex.h"
#include "foundation/str.h"
#include "sip/uri.h"

// Whether a call that failed on the trunk with the SIP code may go on with
// the next dial-plan entries, by the trunk's failover mode: "always";
// "only_5xx" for 500 and above and 408; "except_busy" for all but 486;
// anything else never.
bool trunk_failover_allowed(int trunk, int code);

// The short dialling notation as a substitution pattern ("9*" gives
// "^9([0-9]*)@.*", "1xxx|2[0-4]x" gives "^(1[0-9]{3}|2[0-4][0-9])@.*");
// a text that is no short notation comes back unchanged.
str dial_pattern_to_regex(const str& pattern);
// The short notation of a replacement ("" gives "sip:\1@\r;user=phone",
// "+49*" gives "sip:\+49\1@\r;user=phone"); anything else unchanged.
str dial_replacement_to_regex(const str& replacement);

// The variables of a substitution for the trunk (0: none) and the account:
// r the trunk's reg_registrar, else its outbound_proxy; a the caller number
// of the account on the trunk; x, y, z the account's param1 to param3.
void dial_plan_variables(regex_variables& variables, int trunk, int account);

// What an evaluation found.
struct dial_plan_match {
  int trunk = 0;       // a trunk match: the trunks row
  str destination;     // empty: nothing matched, refused, or no plan
  int preference = 0;  // the start preference, or the matched entry's
  bool local = false;  // a "*" match: the number belongs to an account
};

// Evaluates the account's plan (else its domain's default_dialplan) for the
// destination URI, trying the entries above start_preference in the order
// of their integer preference, then row. required_trunk (0: any) restricts
// the trunk entries. Results: a trunk match "<URI>" with the trunk; a "+"
// match the account name (trunk 0); a "*" match
// "<sip:GLOBAL@DOMAIN;user=phone>" with local set. Entries the check
// refuses are skipped; a destination whose user part is over 64 or whose
// host is over 255 characters matches nothing.
dial_plan_match evaluate_dial_plan(int account, const uri& destination,
                                   int required_trunk, int start_preference);

// The check of one entry: empty when it is accepted, else the reason ("!"
// in a text, an unclosed group or class in the converted pattern, or a
// substitution that takes over a tenth of regex_step_limit steps on the
// longest accepted subjects). Pure.
str dial_entry_refusal(const str& trunk, const str& pattern,
                       const str& replacement);
// Whether the dial_plan_entry row passes the check. The verdict is kept per
// row with the texts it checked and made again when they change; a refusal
// is logged (3, 2) once per verdict.
bool dial_entry_accepted(int entry);
// Checks every entry (at start-up) and forgets verdicts of removed rows.
void check_dial_plan_entries();
// Forgets every kept verdict (tests).
void forget_dial_entry_verdicts();

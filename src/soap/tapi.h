// TAPI drivers: programs that follow and control one account's calls over
// an "x-tapi" subscription (a registrations row with event "x-tapi", fuser
// the account). Commands arrive as "Name: value" lines (CR LF) in requests
// of the subscription's dialog; line events leave as such texts through
// send_event_to_contact (a NOTIFY in the dialog, or an HTTP POST to an http
// contact), content type "application/x-tapi". Nothing blocks and nothing
// is reported back to the driver beyond the core's 200. Every function runs
// holding ctrl_run_mutex.
#pragma once

#include "config/table.h"
#include "foundation/str.h"

// The value of the first line whose name (before the first ":", trimmed)
// equals name in any case: the text after the colon, trimmed; empty when
// there is none.
str tapi_value(const str& text, const char* name);

// Carries out the command text of the driver of the registrations row: its
// "Action" names "MakeCall", "Drop" or "CloseCall" (any case); any other
// action, none, or a row without an account does nothing.
void tapi_action(int registration, const str& command);
// MakeCall: the account's phones ring, and the cleaned Address is called
// once one answers; the legs are bound to "Line" for the events. Logs
// "TAPI: Click to dial to %s" (category 5, level 6); nothing to dial after
// cleaning starts no call and logs "TAPI: No number to dial" (5, 6).
void tapi_make_call(int registration, const str& command);
// Drop: ends the primary call of the first leg bound to the account and
// "Line" (release_call_from_account); none bound: nothing.
void tapi_drop(int registration, const str& command);
// CloseCall: "Message: LINE_CLOSE" with "Line" as a number to every x-tapi
// subscription of the commanding driver's account, ascending.
void tapi_close_call(int registration, const str& command);

// The number to dial: the digits of the text, and a "+" only while nothing
// has been kept yet; everything else dropped.
str tapi_dial_number(const str& address);

// The LINE_CALLSTATE event text of a leg state for the line: RINGBACK for
// "alerting", CONNECTED for "connected" and "holding", ONHOLD for "onhold"
// and "park", DISCONNECTED for anything else (empty included).
str tapi_event_text(const str& state, int line);

// Sends the LINE_CALLSTATE event of the calls row's state to the x-tapi
// subscriptions of the bound account, ascending. subscription: the leg's
// line binding "%d %s" (account row, blank, line number); text that is no
// number reads as 0. A row that is gone (the hang-up calls this after the
// removal) reports DISCONNECTED.
void tapi_call_state(int call_row, const str& subscription);

// The x-tapi subscriptions (registrations rows) of the account, ascending;
// through the fuser index.
row_set tapi_subscriptions(int account);

// Sets call control's TAPI entries (call_records) to the functions above;
// called once by the start-up before the threads run.
void fill_tapi_entries();

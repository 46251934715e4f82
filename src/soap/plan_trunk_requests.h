// Dial plans, trunks, credit and call transfer for outside programs. Each
// api_ operation takes the request element's content as received and
// returns the whole response text; failures are told inside it and in the
// log (category 9). Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Creates a plan of "Name" in "Domain" (answering its row), or adds one
// entry to an existing plan (answering 0); an entry the dial-plan check
// refuses is not stored.
str api_create_dialplan(const str& content);
// Deletes every plan of the name in the domain, one "Ok" per plan.
str api_delete_dialplan(const str& content);
// Creates or changes a trunk through the administration's SOAP save.
str api_create_trunk(const str& content);
// Deletes every trunk of the name in the domain; one "Ok".
str api_delete_trunk(const str& content);
// Adds "Amount" to an account's credit, or the domain's for an empty
// "Extension"; answers the new balance.
str api_add_credit(const str& content);
// Transfers the first call of the account at "User" to "Destination" (a
// number without "@" is taken at the account's domain);
// always the empty response, the outcome logged.
str api_refer_call(const str& content);

// The first dial_plan row of the domain with that exact name; 0 when none.
int dial_plan_find(int domain, const str& name);
// Whether the plan (not 0) has an entry with exactly that pattern.
bool dial_plan_has_pattern(int plan, const str& pattern);

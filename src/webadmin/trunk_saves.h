// Saving and deleting trunks from the trunk form and the SOAP interface.
// Everything runs under ctrl_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"
#include "web/http_session.h"

// "urn:uuid:" and a random version-4 UUID in lower-case hex (8-4-4-4-12),
// each 16-bit group drawn from secret_random32.
str make_urn_uuid();

// Saves the trunk form into the trunk of the session's "domain". Clears
// dom_exists and dom_name. The trimmed "name" must be non-empty and of
// valid_name_char characters (else dom_name and the session variable
// "name"); no other trunk of the domain may have it (else dom_exists and
// "name"). An empty argument "trunk" makes a new row with a fresh uuid and
// writes its number into "trunk"; otherwise only an existing trunk of the
// session's domain is written ("Did not save trunk because domain is not the
// same", category 5, level 1, when it belongs to another domain). Every
// column comes from its argument (a missing one writes empty); reg_pass only
// when "pass1" equals "pass2" and is not empty; six columns take only their
// first word. One save pushes the trunk to the core; then the CO lines
// follow "co_lines" and "dialog_permission". Removes "name" on success.
void save_trunk_form(http_session& session, std::map<str, str>& arguments);

// The SOAP save: arguments named like the columns ("reg_pass" and "global"
// written as given, use_epid never written); an existing row number is
// written whatever its domain, 0 writes nothing. Returns the trunk row, 0
// when refused or nothing was written.
int save_trunk_soap(http_session& session, std::map<str, str>& arguments);

// Deletes the trunk's CO-line accounts, the dial-plan entries that route to
// it and the trunk row (its callback sends DeleteTrunk). Returns true.
bool delete_trunk(int trunk);

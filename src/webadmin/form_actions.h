// The posted-form actions of the administration pages: the dispatcher and
// what every action receives.
#pragma once

#include <map>

#include "foundation/str.h"

class http_request;
struct http_session;

// Submitted fields, name to value, in byte order of the names.
using form_fields = std::map<str, str>;

// What one action works with. domain is the session's "domain" as the
// dispatch began (actions compare rows with it as text); value is the value
// of the action's field. An action that answered the request itself sets
// answered, and the page is not served.
struct form_context {
  http_request& request;
  http_session& session;
  form_fields& fields;
  str domain;
  str value;
  bool answered = false;
};

// Runs the first action the fields name whose permission holds (58 in a
// fixed order), then serves the page ("reg_index.htm" when empty) unless
// the action answered. Without a session no action runs; nor when the
// head of request_text shows a page of another site sent it (logged,
// category 5, level 3), nor when a right checked inside the action fails.
// The actions that change the whole system need a POST. Caller holds
// ctrl_run_mutex.
void form_action(http_request& request, const str& page,
                 std::map<str, str>& arguments);

// The field, or the field followed by ".x" (a graphical button), holds a
// non-empty value.
bool form_has_action(const form_fields& fields, const str& name);
// The field holds a non-empty value.
bool form_has_value(const form_fields& fields, const str& name);
// The field's value; empty when it was not submitted.
str form_field(const form_fields& fields, const char* name);

// The account creation permission: the system administrator, or a domain
// administrator while the setting ac_dom_admin is not "false".
bool may_create_accounts(const http_request& request);

// True when the session has no existing domain selected: the session
// variable "no_domain" is set to "true" and the refusal logged (category 5,
// level 3), so a form that creates rows of a domain makes none.
bool refused_without_domain(http_session& session, const char* form);

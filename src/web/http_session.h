// A web login session: who is logged in on a browser, the page of its latest
// request, its variables and request arguments, and the timer that removes
// it. Configuration operations take a session as their context, so code that
// does not come from a browser (SOAP, start-up, domain import) builds one on
// the stack; such a session is not stored among the web sessions and is
// destroyed at the end of its scope (which cancels its timer).
#pragma once

#include <map>

#include "foundation/str.h"
#include "foundation/timeout.h"

// Access levels of a session.
constexpr int level_system_admin = 0;
constexpr int level_domain_admin = 1;
constexpr int level_user = 2;
constexpr int level_logged_out = 3;

struct http_session {
  int level = level_logged_out;
  str page;  // name of the page of the latest request
  std::map<str, str>
      variables;  // session variables ("domain", "id", "lang" ...)
  std::map<str, str> arguments;  // request arguments kept for the pages
  timeout expiry;                // removes the session when it fires

  // The variable of that name, created empty when missing.
  str& variable(const str& name) { return variables[name]; }
  // The variable read as a number (str::to_int): missing or non-numeric is 0.
  // Creates the variable when missing, as every read of a variable does.
  int variable_int(const str& name) { return variables[name].to_int(); }
};

// A web login session: who is logged in on a browser, the page of its latest
// request, its variables and request arguments, and the timer that removes
// it. Configuration operations take a session as their context, so code that
// does not come from a browser (SOAP, start-up, domain import) builds one on
// the stack; such a session is not stored among the web sessions and is
// destroyed at the end of its scope (which cancels its timer).
//
// The store (http_sessions) and everything here run under ctrl_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"
#include "foundation/timeout.h"

// Access levels of a session.
constexpr int level_system_admin = 0;
constexpr int level_domain_admin = 1;
constexpr int level_user = 2;
constexpr int level_logged_out = 3;

// Length of a session id ([0-9a-z], from secret_random_alnum).
constexpr int http_session_id_length = 20;
// Lifetime of a logged-out session and of an operator panel login.
constexpr int http_short_session_seconds = 60;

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

typedef std::map<str, http_session> http_session_map;
// Every stored session by id.
extern http_session_map http_sessions;

class http_request;

// A new id: 20 characters of [0-9a-z] from the kernel's generator.
str new_http_session_id();
// The lifetime of a logged-in session: session_timeout, 3600 below 1.
int http_session_lifetime();
// Sets "langsel" from languages_web and "lang" (both exist afterwards),
// schedules the expiry session_timeout ahead, stores the session under id
// (replacing one stored there) and makes it the request's session.
void create_http_session(http_request& request, const http_session& session,
                         const str& id);
// Schedules the expiry of the request's session again, session_timeout
// ahead, when it has one.
void refresh_http_session(http_request& request, const str& id);
// Schedules the expiry of the stored session id `seconds` ahead.
void schedule_http_session_expiry(http_session& session, const str& id,
                                  int seconds);
// The expiry callback: logs "Remove http session %s" (5, 8) with the first
// four characters of the id and "...", and erases id.
void remove_http_session(const str& id);
// Number of stored sessions.
int http_session_count();
// The session id of a "Cookie" header value: the "session" parameter
// (";"-separated, unquoted) up to its first blank.
str cookie_session_id(const str& cookie_header);
// The whole "session" parameter of a "Cookie" header value, unquoted.
str cookie_session_value(const str& cookie_header);

// The application's registrar: every decision on REGISTER and registration
// SUBSCRIBE requests that the core passes up, kept in the table
// registrations (one row per bound contact, event empty, or per
// subscription, event holding the lower-case package).
//
// - An account registers only itself: a plain registration whose From
//   account is not its To account is refused with 403 "Forbidden".
// - A subscription to another account's events, of any package, needs the
//   watch permission (may_watch); refused with 403 "Forbidden".
//
// Everything here runs on application threads under ctrl_run_mutex.
#pragma once

#include "foundation/clock.h"
#include "foundation/str.h"

// What the application keeps of one RegisterRequest.
struct register_request_info {
  str call_id;
  unsigned cseq = 0;
  str from;
  str to;
  str transport;
  str expires;
  str contact;
  str event;
  str instance;
  str www;
  str user_agent;
  str supported;
  str proxy_require;
};

// What the application keeps of one GetRegisterPolicy.
struct register_policy_info {
  str call_id;
  str from;
  str to;
  str transport;
};

// Limits of granted expiries in seconds; 0 until register_account first
// grants one (it reloads them from min_expires and max_expires each time).
extern int registrar_min_expires;
extern int registrar_max_expires;

// Records one registration usage sample (wall-clock time, rows of
// registrations, rows with an empty event) in the statistics; set by
// start-up. Until then: no sample.
extern void (*registration_usage_sample)(time_ms when, int rows,
                                         int plain_rows);

// Answers GetRegisterPolicy: found when the To URI names an account; the
// trusted list, realm (From host), user name (From user) and password of
// the From extension when From names an extension of the same domain.
void register_policy(const register_policy_info& info);

// Decides one RegisterRequest and sends exactly one RegisterResponse:
// 489 "Bad Event", 404 "Not Found", 403 "Forbidden", 404 "Registration Not
// Possible", 403 "Too many registrations" (with the requested expiry) or
// 200 "Ok" with the granted expiry (0 for a removal or contact "*"); writes
// or deletes the registrations row and sends the first NOTIFY of a new
// subscription (also one of a new Call-ID that takes over the row of the
// same contact) after the answer.
void register_account(const register_request_info& info);

// RRU: moves the date of the first row of the Call-ID to now + the expiry
// (clamped with the last loaded limits) + 15 s.
void set_min_expires(const str& call_id, unsigned cseq, const str& expires);

// RegisterExpires: deletes the first row of the Call-ID (a plain
// registration with the "expired, removing contact" notice first).
void registration_expired(const str& call_id);

// Acts on the account's extension log_register: a number N logs the text
// (category 6, level N); "email_admin", "email_user" or "email_both" mail
// the administrator, the user or both; anything else nothing.
void registration_notice(int account, const str& text);

// Whether account q may watch account p: p's dialog_subscribe list is empty,
// p is q, or one of its blank-separated wildcard patterns matches q's alias
// name.
bool may_watch(int p, int q);

// Whether the comma list holds the tag (text before ";" of an item, trimmed,
// compared without case).
bool option_list_contains(const str& list, const str& tag);

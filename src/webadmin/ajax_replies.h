// The XML replies of the AJAX actions: name checks, search suggestions, the
// agent-group displays and the operator panel's lists and long polls. Each
// returns the whole reply text. Caller holds ctrl_run_mutex (the long polls
// release it while they wait).
#pragma once

#include "foundation/str.h"

struct http_session;
struct long_poll_request;

str ajax_verify_agents(const str& accounts, const str& domain);
str ajax_verify_extension(const str& extension, const str& domain);
str ajax_verify_service_flag(const str& flag, const str& domain);
str ajax_suggest_extension(const str& text, const str& domain);
str ajax_suggest_autoattendant(const str& text, const str& domain);
str ajax_suggest_conference(const str& text, const str& domain);
str ajax_suggest_serviceflag(const str& text, const str& domain);
str ajax_suggest_ivr(const str& text, const str& domain);
str ajax_suggest_speed(const str& text, const str& domain);
str ajax_suggest_adrbook(const str& text, const str& domain,
                         const str& account);

// ---- Operator panel and agent groups (operator_panel.cpp) ----------------
// Replies are "<?xml version=\"1.0\"?>\r\n<ResultSet>" ... "</ResultSet>\r\n"
// with every value xml_escaped. Account 0 (a session without one) gives the
// empty result set. The panel list is the account's pacusers: names split
// at blanks, each stripped, looked up in the domain; names of other types
// add nothing.

// The statistics of the group ("RedirectWaiting" ... "Agents"), written
// into the session's variables by acd_statistics; one reply per group is
// kept 60 s for every session. A viewer that acd_report_visible refuses
// (the session's "id"; administrators always see it) gets the empty result
// set. Asserts ctrl_run_mutex (it guards the cache).
str ajax_acd_agents(int queue, http_session& session);
// "<Calls>" with the escaped rows of acd_calls_html for the session's
// "domain" and "queue" and the texts of a connected, ringing and waiting
// call; kept 5 s per group. `from` has no effect. Asserts ctrl_run_mutex.
str ajax_acd_calls(int queue, http_session& session, const str& from,
                   const str& connected, const str& ringing,
                   const str& waiting);
// "<Me>" (the own vm_indicator, "0/0" when empty), per watched extension
// "<Ex>" with its settings, credit and calls, then "<Token>" when the
// token is not empty.
str ajax_pacusers(int account, const str& domain, const str& token);
// "<Calls>" with one "<Call>" per calls row of the domain (domain row as
// text) with the name as the user part of its From or To and a state other
// than idle; empty text when there is none.
str pac_extension_calls(const str& domain, const str& name);
// "<Acd>" per watched agent group with its agents list.
str ajax_pacqueue(int account, const str& domain);
// "<Conf>" per watched conference room with its name and type.
str ajax_pacconf(int account, const str& domain);
// Switches the account's dnd ("true" becomes "false", anything else
// "true") and answers the empty result set.
str ajax_pacdnd(int account);

// ---- Long polls (long_polls.cpp) -----------------------------------------
// Each waits (web_waits, limit web_poll_limit_ms, ctrl_run_mutex released),
// then looks the poll's session up again: a session gone, logged out or
// with another account gets the reply of a session without account. When
// the client closed its connection meanwhile, poll.client_gone is set and
// the reply is empty (nothing is to be sent).

// The pacusers reply after the account-state wait, with the new token.
str ajax_paccalls(int account, const str& domain, const str& token,
                  long_poll_request& poll);
// im_reply of the message that reached the waiting poll, or empty.
str ajax_wait_for_im(const str& domain, int account, long_poll_request& poll);
// The reply with "<IM>" and the escaped message.
str im_reply(const str& message);
// "<Token>" and xml_call_list after the call-state wait: the session
// domain's calls when domain_argument is "true" or the session is no system
// administrator's, else all domains'.
str ajax_call_list(const str& domain_argument, const str& domain,
                   const str& token, long_poll_request& poll);

// The suggestion builder of a kind ("extension", "autoattendant",
// "conference", "serviceflag", "ivr", "speed", "adrbook").
str ajax_suggest(const str& kind, const str& text, const str& domain,
                 const str& account);

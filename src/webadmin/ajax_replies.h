// The XML replies of the AJAX actions: name checks, search suggestions, the
// agent-group displays and the operator panel's lists and long polls. Each
// returns the whole reply text. Caller holds ctrl_run_mutex (the long polls
// release it while they wait).
#pragma once

#include "foundation/str.h"

struct http_session;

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
str ajax_acd_agents(int queue, http_session& session);
str ajax_acd_calls(int queue, http_session& session, const str& from,
                   const str& connected, const str& ringing,
                   const str& waiting);
str ajax_pacusers(int account, const str& domain, const str& token);
str ajax_pacqueue(int account, const str& domain);
str ajax_pacconf(int account, const str& domain);
str ajax_pacdnd(int account);
str ajax_paccalls(int account, const str& domain, const str& token);
str ajax_wait_for_im(const str& domain, int account);
str ajax_call_list(const str& domain_argument, const str& domain,
                   const str& token);

// The suggestion builder of a kind ("extension", "autoattendant",
// "conference", "serviceflag", "ivr", "speed", "adrbook").
str ajax_suggest(const str& kind, const str& text, const str& domain,
                 const str& account);

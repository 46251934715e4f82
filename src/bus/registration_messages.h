// Registration messages between the application and the server core: the
// builders and handlers of the core's half. The application's half lives
// with the application's registrar (callcontrol/registration_messages.h).
//
// Every value taken from a peer's request is escaped; numbers are written
// as validated decimal numbers.
#pragma once

#include "foundation/str.h"

// ---- Core handlers (SIP work-queue thread, srv_run_mutex held) -----------

// SetRegisterPolicy: stores the policy of the binding named by CallID (Found
// exactly "true"; Trusted, Realm, Username and Password only when found) and
// re-runs its waiting requests, oldest first. An unknown Call-ID logs
// "SetRegisterPolicy: Call-ID not found" (category 1, level 4).
void soap_set_register_policy(const str& content);
// RegisterResponse: hands CSeq, Code (200 when absent), Explanation and
// Expires (0 when absent) to the binding named by CallID. An unknown Call-ID
// logs "RegisterResponse: Can't find Call-ID %s (code %d)" (category 9,
// level 7).
void soap_register_response(const str& content);

// ---- Core builders (post with send_to_ctrl) -------------------------------

// GetRegisterPolicy: Call-ID, From, To (escaped) and Transport.
void soap_get_register_policy(const str& call_id, const str& transport,
                              const str& from, const str& to);
// RegisterRequest with its children in order; Parameters, Instance, WWW,
// UserAgent, Supported and ProxyRequire only when not empty. The expires
// text is written as the decimal number it reads as (str::to_int).
void soap_register_request(const str& transport, const str& from, const str& to,
                           const str& call_id, unsigned cseq,
                           const str& expires, const str& contact,
                           const str& event, const str& event_params,
                           const str& instance, const str& www,
                           const str& user_agent, const str& supported,
                           const str& proxy_require);
// RRU: Call-ID (escaped), CSeq and the expires as a decimal number.
void soap_rru(const str& call_id, unsigned cseq, const str& expires);
// RegisterExpires with the Call-ID (escaped), telling the application that
// the binding is gone.
void soap_register_expires(const str& call_id);

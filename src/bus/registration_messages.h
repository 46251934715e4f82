// Registration messages between the application and the server core: the
// builders of the core's half; its handlers are the registrar's
// (registrar/bus_handlers.h). The application's half lives
// with the application's registrar (callcontrol/registration_messages.h).
//
// Every value taken from a peer's request is escaped; numbers are written
// as validated decimal numbers.
#pragma once

#include "foundation/str.h"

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

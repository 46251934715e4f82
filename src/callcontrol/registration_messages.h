// Registration messages of the bus: the application's half (handlers of
// GetRegisterPolicy, RegisterRequest, RRU and RegisterExpires; builders of
// SetRegisterPolicy and RegisterResponse). Application event thread,
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

void on_get_register_policy(const str& content);
void on_register_request(const str& content);
void on_rru(const str& content);
void on_register_expires(const str& content);
// TAPI: hands the State text to tapi_action for the registrations row of
// the Call-ID; nothing when there is none.
void on_tapi(const str& content);

// SetRegisterPolicy: CallID, Found, and when found Trusted, Realm, Username
// and Password (each escaped, written even when empty), then
// ChallengeRefresh when not empty.
void send_set_register_policy(bool found, const str& call_id,
                              const str& trusted, const str& realm,
                              const str& username, const str& password,
                              const str& challenge_refresh);
// RegisterResponse: CallID, CSeq, Code, Explanation (escaped), Expires.
void send_register_response(const str& call_id, unsigned cseq, int code,
                            const str& explanation, int expires);

// Puts the five handlers into the application's dispatch table (start-up,
// before the threads run).
void set_registration_handlers();

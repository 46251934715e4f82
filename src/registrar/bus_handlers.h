// The core's handlers of the registration and password messages
// (SetRegisterPolicy, RegisterResponse, SetPassword): they act on the
// bindings of reg_ins. Each takes the raw content of its message element
// from srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex. The builders of these messages are the bus's
// (bus/registration_messages.h, bus/password_messages.h).
#pragma once

#include "foundation/str.h"

// Sets the handler of every message below in srv_soap_routes. Start-up,
// before the SIP threads run; tests run it too.
void registrar_set_bus_handlers();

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
// SetPassword: the binding of ID takes Password as the password its digest
// test uses; an ID without a binding is ignored.
void soap_set_password(const str& content);

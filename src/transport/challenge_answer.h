// The client transactions' answer to a 401 or 407 (the default answer link
// of transaction_hooks).
#pragma once

#include <vector>

#include "foundation/str.h"

class sip_packet;

// Adds the answer to a 401 or 407 to the copy of the request that the
// transaction layer sends again: Authorization for the WWW challenges, else
// Proxy-Authorization for the proxy ones (appended; existing headers stay).
// The state of a qop answer goes to the call leg at call_port_index (0 to
// 511) or, for a REGISTER, to the trunk that sends under its Call-ID, both
// found through dispatch_hooks. True when a header was added. Needs
// srv_run_mutex.
bool add_challenge_answer(sip_packet& request, const std::vector<str>& www,
                          const std::vector<str>& proxy, const str& user,
                          const str& password, int call_port_index);

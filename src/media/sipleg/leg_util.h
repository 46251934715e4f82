// Small helpers of the SIP leg files.
#pragma once

#include "foundation/str.h"

class call_port;
class sip_packet;

// Answers a request at once, past request_received and invite_received:
// code, reason and the optional extra header, through the request's socket.
void leg_answer_directly(const sip_packet& request, int code,
                         const char* reason, const str& header_name = str::null,
                         const str& header_value = str::null);
// After a replay: when the replay answered a BYE, the port is freed by a
// zero-delay job of the port on sip_thread_queue (it checks the key first).
void leg_release_after_replay(call_port& port);
// Frees the port by the same job after the delay unless the job is cleared
// or the port holds another key by then.
void leg_release_later(call_port& port, int delay_ms);

// The bus messages a call leg sends about its dialog, in one place: each
// takes the leg and the values of its message and posts it with the core's
// builder (src/bus). Any core thread, srv_run_mutex held.
#pragma once

#include "foundation/str.h"

class call_port;
class sip_packet;

// GetDialogPolicy for the first request of an incoming leg: the key, the
// transport text of its source, From (its P-Preferred-Identity when
// present), To and the trunk.
void leg_get_dialog_policy(const call_port& port, const sip_packet& request);
// GetDialogState for the request that waits for the decision.
void leg_get_dialog_state(const call_port& port, const sip_packet& request);
// DialogResponse of a response to the leg's request.
void leg_dialog_response(const call_port& port, int code, const str& reason,
                         unsigned cseq, const str& method, const str& state,
                         const str& redirect, bool has_sdp);
void leg_dialog_hangup(const call_port& port, const str& method);
void leg_dialog_hold(const call_port& port, const str& direction);
void leg_dialog_refer(const call_port& port, const str& refer_to,
                      const str& referred_by);
void leg_dialog_rec(const call_port& port, const str& value);
void leg_cmc(const call_port& port, const str& code);

// The transport text of a source: "udp:127.0.0.1:5060", "udp:[::1]:5060".
str leg_transport_text(const sip_packet& request);
// True when some blank-separated item of the Privacy value, taken before
// any ";" and trimmed, is exactly "id".
bool privacy_asks_id(const str& privacy);

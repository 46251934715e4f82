// What the call port table gives the SIP dispatch: start-up fills the call
// port entries of dispatch_hooks with these.
#pragma once

#include "foundation/str.h"

struct digest_answer;
struct dispatch_hook_table;
class sip_packet;

// A port for a new incoming leg under the key (Call-ID "#" tag), set up as
// unproven (call_port_allocate_unproven); -1 when none can be had.
int call_port_allocate_key(const str& key);

// Gives a newly allocated port the incoming leg of the INVITE: To as
// local_party, From as remote_party, its route set, incoming set, the
// arrival socket, then the trunk (empty: none) and the outbound proxy
// (empty: none).
void call_port_setup_incoming(int index, const sip_packet& request,
                              const str& trunk_name, const str& outbound_proxy);

// The leg at the index takes a request or a response (a free index: nothing).
void call_port_receive_request(int index, sip_packet& request);
void call_port_receive_response(int index, sip_packet& response);
// After the request: whether the port may be freed (call_port::release_wanted).
bool call_port_release_wanted(int index, const sip_packet& request);

// The client digest state of the leg at the index; null when the port is
// free.
digest_answer* call_port_digest_answer(int index);

// Sets the find, allocate, set-up, receive, release, free and digest state
// entries of the table.
void call_port_fill_dispatch_hooks(dispatch_hook_table& table);

// The answer to a phone's ua-profile SUBSCRIBE (or REGISTER): a 200 with
// Expires 0 and a NOTIFY whose body is the URL of the phone's file. Runs in
// the server core under srv_run_mutex; reads pnp_entries and
// tftp_read_ports, which change only with srv_run_mutex held too.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"

class sip_packet;
struct dispatch_hook_table;

// Answers the request: 404 "Unsupported User-Agent" without exactly one
// Contact or without an entry whose patterns take the phone's vendor,
// model and version (Event parameters); else 200 and the NOTIFY, sent to
// the request's source over its transport. Always true: the request goes
// nowhere else. srv_run_mutex held; released around the address lookup.
bool handle_pnp(sip_packet& request, const str& event, const ip_port& source);

// Sets the core's handle_pnp entry. Once at start-up, before the threads.
void provisioning_fill_dispatch_hooks(dispatch_hook_table& table);

// The loopback trunk: a request whose outbound proxy is "sip:loopback" (a
// call that the dial plan sends back into the system) never leaves the
// process. Its bytes go to the core's own receive path, marked as coming
// from the loopback trunk, as if they had arrived on the first UDP SIP
// port of IPv4 from that port itself; the answers travel back over that
// socket. Nothing from a socket can carry the mark. Runs under
// srv_run_mutex.
#pragma once

#include "foundation/str.h"
#include "transport/destinations.h"

// The outbound proxy that names the loopback trunk, exactly.
extern const str loopback_proxy_text;

// Whether the request goes over the loopback trunk.
bool is_loopback_request(const sip_packet& request);

// The destination of the loopback trunk: UDP, the first IPv4 SIP port's
// address (a wildcard address taken as 127.0.0.1), loopback set. False when
// there is no UDP SIP port.
bool loopback_destination(sip_destination& destination);

// Queues the bytes for the receive path; a job on the SIP thread hands them
// over in order, so the sender finishes first. True.
bool loopback_send(const sip_destination& destination, const str& bytes);

// The queued messages that were not handed over yet (tests).
int loopback_queued();

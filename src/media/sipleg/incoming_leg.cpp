// A new incoming leg takes its dialog from the INVITE that created it.
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "registrar/requests.h"

void call_port_setup_incoming(int index, const sip_packet& request,
                              const str& trunk_name,
                              const str& outbound_proxy) {
  if (index < 0 || index >= call_port_count) return;
  call_port& port = call_ports[index];
  port.local_party = request.to;
  port.remote_party = request.from;
  port.set_route_set(request);
  port.incoming = true;
  // The Contact follows the arrival socket, so the socket comes first.
  port.local_socket = request.local_socket;
  port.set_trunk(trunk_name);
  port.outbound_proxy = outbound_proxy;
  // A phone's call: its binding learns the profile of the SDP it sends.
  if (trunk_name.empty()) port.binding_key = registration_of_request(request);
}

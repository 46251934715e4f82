// The first target and the outbound proxy of an outgoing leg, and the flow
// of the registration it rings.
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "registrar/bindings.h"
#include "sip/transport_name.h"
#include "transport/sip_connection.h"

namespace {}

void call_port::set_destination(const str& target, const str& proxy,
                                const str& registration) {
  route_sets[str()].entries.push_back(name_addr(uri(target)));
  outbound_proxy = proxy;
  binding_key = registration;
  if (!registration.empty()) {
    auto it = reg_ins.find(registration);
    if (it != reg_ins.end()) {
      const reg_in& binding = it->second;
      if (remote_user_agent.empty()) remote_user_agent = binding.user_agent;
      // A device whose last SDP was RTP/SAVP gets its keys in RTP/SAVP
      // (a phone that insists on SRTP refuses keys in RTP/AVP); keys only
      // travel over TLS, so only a TLS binding learns it.
      if (binding.transport == transport_tls &&
          binding.sdp_profile == m_line::m_rtp_savp)
        offer_savp();
      if (binding.flow) {
        local_socket = binding.local_socket;
        str address = ip_port_to_text(binding.source);
        if (binding.transport == transport_udp ||
            sip_connections.count(address) != 0) {
          outbound_proxy = str("sip:") + address + str(";transport=") +
                           transport_name(binding.transport);
          force_proxy = true;
          if (log_enabled(log_sip, 9))
            log_write(log_sip, 9,
                      str::format("Using outbound proxy %s because of "
                                  "flow-label",
                                  &outbound_proxy),
                      str::null);
        }
      }
    }
  }
  log_route_set(str());
}

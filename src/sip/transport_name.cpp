#include "sip/transport_name.h"

#include "foundation/constants.h"
#include "foundation/ip_address.h"

str transport_name(int code) {
  switch (code) {
    case transport_udp: return c_udp;
    case transport_tcp: return c_tcp;
    case transport_tls: return c_tls;
  }
  return str::null;
}

int transport_from_name(const str& name) {
  // Transport parameters compare without case in SIP ("TCP" in a Via).
  if (name.equals_nocase(c_udp)) return transport_udp;
  if (name.equals_nocase(c_tcp)) return transport_tcp;
  if (name.equals_nocase(c_tls)) return transport_tls;
  return 0;
}

str transport_ip_port_to_text(int transport, const ip_port& ep) {
  str name = transport_name(transport);
  str address = ip_to_text(ep.address, 0);
  const char* fmt = ep.address.length() == 16 ? "%s:[%s]:%d" : "%s:%s:%d";
  return str::format(fmt, &name, &address, ep.port);
}

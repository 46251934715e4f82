// Texts of transport addresses.
#include "foundation/ip_port.h"

#include "foundation/ip_address.h"

str ip_port_to_text(const ip_port& ep) {
  str address = ip_to_text(ep.address, 0);
  const char* fmt = ep.address.length() == 16 ? "[%s]:%d" : "%s:%d";
  return str::format(fmt, &address, ep.port);
}

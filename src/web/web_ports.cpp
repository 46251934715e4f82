#include "web/web_ports.h"

#include "foundation/host_network.h"
#include "foundation/ip_address.h"

std::vector<web_port> web_ports;

namespace {

const web_port* first_port(bool secure, int family) {
  for (const web_port& p : web_ports)
    if (p.secure == secure && (family == 0 || p.family == family)) return &p;
  return nullptr;
}

}  // namespace

str http_port_for(bool secure, const str& address) {
  int family = address.length() == 16 ? 6 : address.length() == 4 ? 4 : -1;
  const web_port* p = first_port(secure, family);
  return p ? str::format("%d", p->port) : str();
}

bool https_port_open() { return first_port(true, 0) != nullptr; }

str web_base_url(const str& destination, bool https) {
  str local;
  if (!destination.empty()) local = local_ip_for(destination);
  str host = local.empty() ? str("localhost") : ip_to_text(local, 1);
  const web_port* p = first_port(https, 0);
  if (!p || p->port == (https ? 443 : 80)) return host;
  return str::format("%s:%d", &host, p->port);
}

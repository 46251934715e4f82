// The open web listening ports (HTTP and HTTPS) and the addresses that the
// rest of the system builds from them. The process opens and reopens the
// ports; everything here is guarded by ctrl_run_mutex.
#pragma once

#include <vector>

#include "foundation/str.h"
#include "transport/tcp_connection.h"

// One listening socket of the web server.
struct web_port {
  tcp_listener listener;
  bool secure = false;  // HTTPS
  int family = 4;       // 4 or 6
  int port = 0;
};

// Every open web listening socket, HTTP first, IPv4 before IPv6 per port.
extern std::vector<web_port> web_ports;

// The port, as decimal text, of the first listening web socket of the family
// of the raw address (4 or 16 bytes) that is HTTPS when secure is true and
// HTTP otherwise; empty when there is none.
str http_port_for(bool secure, const str& address);

// Whether any HTTPS port is open.
bool https_port_open();

// The host of the web interface as seen from the raw destination address,
// followed by ":" and the port unless it is the scheme's default: the host is
// the local address used towards the destination (IPv6 in brackets),
// "localhost" when there is none; the port is that of the first open HTTPS
// port when https is set, else of the first HTTP port, left out when it is
// 443 or 80 respectively, and also when no port of that kind is open.
str web_base_url(const str& destination, bool https);

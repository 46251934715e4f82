// Stand-ins for the SIP connection code, which is not built yet; its landing
// deletes this file's functions: start_sip_connection (sip_network.h) and
// sip_stream_send (sip_ports.h).
#include "transport/sip_network.h"
#include "transport/sip_ports.h"

// No connection threads yet: the accepted connection is closed.
void start_sip_connection(const tcp_connection& connection, int transport,
                          const str& listener_key) {
  tcp_connection c = connection;
  c.close();
}

// No SIP connections yet: nothing is sent.
bool sip_stream_send(int transport, const str& key, const ip_port& peer,
                     const str& bytes) {
  return false;
}

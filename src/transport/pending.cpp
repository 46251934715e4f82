// Stand-ins for the parts of the transport that are not built yet. Each is
// removed by the change that builds the real one:
// - sip_receive_datagram, start_sip_connection, sip_stream_send and
//   received_packets_note_response: the receive path and the SIP
//   connections (their landing deletes these);
// - send_request_packet and transaction_response_sent: the client and
//   server transactions (their landing deletes these).
#include "foundation/log.h"
#include "sip/sip_packet.h"
#include "transport/send_packet.h"
#include "transport/sip_network.h"
#include "transport/sip_ports.h"

// Nothing parses received SIP yet: the datagram is dropped.
void sip_receive_datagram(const str& datagram, const ip_port& source,
                          const str& socket_key) {
  if (log_enabled(1, 9))
    log_write(1, 9, "SIP: no receive path, datagram dropped", str::null);
}

// No connection threads yet: the connection is closed.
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

void received_packets_note_response(const sip_packet& response,
                                    const str& bytes, int transport,
                                    const str& local_socket,
                                    const ip_port& destination) {}

// No client transactions yet: the request is not sent.
void send_request_packet(const sip_packet& request) {
  if (log_enabled(1, 3))
    log_write(1, 3, "SIP: no client transactions, request not sent", str::null);
}

void transaction_response_sent(const sip_packet& response, const str& bytes,
                               int transport, const str& socket_key,
                               const ip_port& destination) {}

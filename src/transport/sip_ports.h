// The SIP listening sockets: the UDP ports (sip_udp_ports) and the TCP and
// TLS listeners (sip_listeners), keyed by the transport_ip_port_to_text
// text of their local address ("udp:0.0.0.0:5060", "tcp:[::]:5060"), and
// the sending and addressing helpers built on them. A connection is found
// by its peer's address (ip_port_to_text form), not by a key.
//
// - The ports come from the settings ip_sip_udp_port, ip_sip_tcp_port and
//   ip_sip_tls_port; each is opened on 0.0.0.0 while IPv4 is in use and on
//   "::" while IPv6 is in use; a port setting of 0 (or empty) opens nothing
//   of that transport. The UDP sockets get tos_sip.
// - The UDP ports join the SIP multicast group 224.0.1.75 while
//   sip_mcast_net is not "false"; a failed join is logged ("SIP: Could not
//   join multicast group %s", category 0, level 3), not fatal.
// - sip_socket_send with an empty key sends UDP from the first UDP port of
//   the destination's family.
// - Requests above 1300 bytes stay on UDP (no switch to TCP on our own).
//
// Everything here runs under srv_run_mutex, except the counters.
#pragma once

#include <atomic>
#include <map>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "transport/tcp_connection.h"
#include "transport/udp_socket.h"

extern std::map<str, udp_socket> sip_udp_ports;
// TCP and TLS listeners; the key's transport name tells them apart.
extern std::map<str, tcp_listener> sip_listeners;

// Count of SIP messages sent (not STUN or keep-alive bytes); the received
// ones are counted by the receive path (sip_receive, receive_path.h).
extern std::atomic<int> sip_transmit;

// Closes the SIP ports, then opens them from the current settings. Returns
// false when no SIP port at all could be opened (each failure is logged).
bool open_sip_ports();
void close_sip_ports();

// The transport code of a key by its first word (1 "udp", 2 "tcp", 3
// "tls"); 0 for another text.
int sip_key_transport(const str& key);
// The local address and port written in a key; empty when unreadable.
ip_port sip_key_address(const str& key);

// The key of the first UDP port whose local address has the family of the
// raw address (4 bytes or empty: IPv4, 16: IPv6); empty when none.
str sip_udp_port_for_family(const str& address);
str sip_udp_port_for_family(const ip_port& address);
// The key of the first listener of the transport (2 or 3) with the family
// of the address; else the first of the transport; empty when none.
str sip_listener_for(int transport, const str& address);

// "sip:{x-pre-adr}:{x-pre-port};transport=NAME" with the key's transport
// name (the placeholders are filled when a message leaves); empty for a key
// of no transport.
str sip_socket_uri(const str& key);

// The local SIP address used towards the raw destination address: for a
// key, the address and port written in it (for TCP and TLS the listener's,
// also for a connection of our own with another local port); with an empty key,
// for UDP the first UDP port of the destination's family, for TCP or TLS
// the first listener of that transport. A missing or wildcard address is
// replaced by local_ip_for(destination). Empty when there is no socket.
ip_port sip_local_address(const str& key, int transport,
                          const str& destination);

// Sends the bytes from the local SIP socket named by the key to the
// address: a UDP datagram from that socket, or on the TCP or TLS
// connection to that address (sip_stream_send, sip_connection.h). An empty key
// sends UDP from the first UDP port of the address's family. Returns whether
// the bytes were handed to the system (or queued on a connection).
bool sip_socket_send(const str& key, const ip_port& address, const str& bytes);
// The same with the transport given: a key of another transport is not
// used; an empty key takes the first socket or listener of the transport.
// tls_name: for a new TLS connection, the host name its server's
// certificate must name (empty: the chain alone is checked).
bool sip_transport_send(int transport, const str& key, const ip_port& address,
                        const str& bytes, const str& tls_name = str());

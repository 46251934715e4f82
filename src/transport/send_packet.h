// send_packet: the one way the core sends a SIP message. A response is sent
// here (send_response_packet); a request becomes a client transaction
// (send_request_packet, the client transaction code).
//
// Responses:
// - the socket is the message's local_socket; when it is empty, the first
//   UDP port of the destination's family for a Via over UDP, else the first
//   listener of the Via's transport;
// - over UDP the destination is the top Via's "received" address (else its
//   sent-by host, which must be an IP address) and its "rport" port (else the
//   sent-by port, else 5060); the source the request came from is the
//   fallback when the Via gives no address;
// - over TCP and TLS the response goes on the connection to the source the
//   request came from (sip_packet::source), else to the Via's address;
// - placeholders are filled with the sending socket's local address
//   (sip_local_address, or the message's public_address when set);
// - once sent, received_packets_note_response records the bytes for
//   repetitions and response_repetition_start lets the server transaction
//   re-send a 2xx or a reliable provisional response.
// A response that cannot be placed is dropped with "Cannot send response:
// %s" (category 1, level 3, the reason).
//
// Everything runs under srv_run_mutex.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "sip/placeholders.h"

class sip_packet;

// A response goes to send_response_packet, a request to send_request_packet
// (pending_packet.h).
void send_packet(sip_packet& message);

// Sends a response as described above; false when it was not sent.
bool send_response_packet(sip_packet& response);

// Where a response over UDP goes by its top Via: "received" (else the
// sent-by host when it is an IP address), "rport" (else the sent-by port,
// else 5060). The transport code of the Via through transport (0 when
// unreadable). Empty when the Via gives no address.
ip_port response_destination(const sip_packet& response, int* transport);

// SDES keys travel only over TLS: a message leaving over UDP or TCP (any
// transport but 3) loses its secure-media flag, so its SDP goes out without
// a=crypto lines. Both the request and the response path call it just
// before they write the message.
void keep_keys_to_tls(sip_packet& message, int transport);

// The placeholder values for a message leaving over the transport from the
// local address.
sip_placeholders sip_placeholders_for(int transport, const ip_port& local);

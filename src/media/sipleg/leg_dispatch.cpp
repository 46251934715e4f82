// The entries of the SIP dispatch that hand messages to a call leg.
//
// Decision: a leg that has ended its SIP side (disconnect) is freed by the
// final response to its BYE, or by the final error response to its
// cancelled INVITE once that is acknowledged, rather than by the 8-s media
// time-out alone; a call's port is free for the next call at once.
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"

namespace {

call_port* port_at(int index) {
  if (index < 0 || index >= call_port_count) return nullptr;
  call_port& port = call_ports[index];
  return port.is_free() ? nullptr : &port;
}

}  // namespace

void call_port_receive_request(int index, sip_packet& request) {
  if (call_port* port = port_at(index)) port->receive_request(request);
}

void call_port_receive_response(int index, sip_packet& response) {
  call_port* port = port_at(index);
  if (!port) return;
  port->receive_response(response);
  if (!port->is_free() && port->ended_by_response(response))
    call_port_free(index);
}

bool call_port_release_wanted(int index, const sip_packet& request) {
  call_port* port = port_at(index);
  return port && port->release_wanted(request);
}

/*
 * Routes an outgoing SIP message by kind and carries a response all the way to the socket. For a
 * response it settles the transport first, because the destination, the socket key and the local
 * address all depend on it. The text is written next, its placeholders are filled, and the
 * resulting bytes go out. Only after the socket has taken them are they traced, recorded for
 * repeated requests and handed to the re-send logic.
 */
#include "transport/send_packet.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "transport/destinations.h"
#include "transport/hostport.h"
#include "transport/pending_packet.h"
#include "transport/received_packets.h"
#include "transport/response_repetition.h"
#include "transport/sip_ports.h"
#include "transport/sip_trace.h"
#include "transport/via.h"

namespace {

constexpr int default_sip_port = 5060;

void cannot_send(const char* reason) {
  if (log_enabled(log_sip, 3)) {
    str r(reason);
    log_write(log_sip, 3, str::format("Cannot send response: %s", &r),
              str::null);
  }
}

// "http://ADDRESS" with ":PORT" unless the port is the scheme's default.
str web_base(const char* scheme, const str& address, int setting,
             const char* default_port) {
  str port = get_setting(setting);
  str out = str(scheme) + "://" + address;
  if (!port.empty() && port != default_port) out = out + ":" + port;
  return out;
}

}  // namespace

// The result of send_response_packet is dropped here, so a caller that must know whether a
// response left has to call that function directly.
void send_packet(sip_packet& message) {
  if (message.request)
    send_request_packet(message);
  else
    send_response_packet(message);
}

ip_port response_destination(const sip_packet& response, int* transport) {
  // Cleared before the first return, so a response without a Via yields 0 and not a stale value.
  if (transport) *transport = 0;
  ip_port out;
  if (response.vias.empty()) return out;
  const str& via = response.vias[0];
  // "SIP/2.0/UDP host:port;..."
  str protocol = via.word(0, str::lws);
  // The last slash counts: in "SIP/2.0/UDP" it is at index 7, and the name starts at 8.
  int slash = -1;
  for (int i = 0; i < protocol.length(); ++i)
    if (protocol[i] == '/') slash = i;
  if (transport && slash >= 0)
    *transport = transport_from_name(protocol.substr(slash + 1));
  str sent_by = via_sent_by(via);
  str host = hostport_host(sent_by);
  str received = via_param(via, "received");
  str address_text = !received.empty() ? received : host;
  // A host name is not looked up; the result stays empty while the transport is already set, so
  // the caller can still use it and fall back to the source.
  if (address_text.empty() || is_host_name(address_text)) return out;
  out.address = ip_from_text(address_text);
  str rport = via_param(via, "rport");
  str port = hostport_port(sent_by);
  // An rport that holds no number falls through to the sent-by port.
  if (rport.is_number())
    out.port = rport.to_int();
  else if (port.is_number())
    out.port = port.to_int();
  else
    out.port = default_sip_port;
  return out;
}

void keep_keys_to_tls(sip_packet& message, int transport) {
  if (transport != transport_tls) message.secure_media = false;
}

sip_placeholders sip_placeholders_for(int transport, const ip_port& local) {
  sip_placeholders v;
  v.trans = transport_name(transport);
  v.adr = ip_to_text(local.address, 1);
  v.adrs = ip_to_text(local.address, 0);
  v.port = str(local.port, 0);
  v.ipv = sip_address_family(local.address);
  v.http = web_base("http", v.adr, setting_ip_http_port, "80");
  v.https = web_base("https", v.adr, setting_ip_https_port, "443");
  return v;
}

bool send_response_packet(sip_packet& response) {
  int via_transport = 0;
  ip_port via_destination = response_destination(response, &via_transport);
  str key = response.local_socket;
  int transport = sip_key_transport(key);
  // The socket's own transport outranks the Via's, which outranks the one stored in the message; 0
  // means unknown at each step.
  if (transport == 0) transport = via_transport;
  if (transport == 0) transport = response.transport;
  if (transport == 0) transport = transport_udp;

  // UDP: where the Via says (RFC 3261 18.2.2, RFC 3581 4); streams: the
  // connection the request came on.
  ip_port destination;
  if (transport == transport_udp)
    destination =
        via_destination.is_empty() ? response.source : via_destination;
  else
    destination =
        response.source.is_empty() ? via_destination : response.source;
  if (destination.is_empty()) {
    cannot_send("no destination in the Via");
    return false;
  }
  // Since a known key decides the transport, they differ only when the key names none; a socket is
  // then chosen to match.
  if (sip_key_transport(key) != transport)
    key = transport == transport_udp
              ? sip_udp_port_for_family(destination)
              : sip_listener_for(transport, destination.address);

  ip_port local = response.public_address;
  if (local.address.empty())
    local = sip_local_address(key, transport, destination.address);
  // Must come before to_string, which writes the SDP; the flag stays cleared in the caller's
  // message.
  keep_keys_to_tls(response, transport);
  str text = response.to_string(get_setting(setting_short_header) == str::t);
  str bytes =
      fill_message_placeholders(text, sip_placeholders_for(transport, local));
  if (!sip_transport_send(transport, key, destination, bytes)) {
    cannot_send("the socket did not take it");
    return false;
  }
  // These steps share the exact bytes sent, with placeholders filled, so a repetition matches the
  // first sending.
  sip_trace(response, bytes, true, transport, destination);
  received_packets_note_response(response, bytes, transport, key, destination);
  sip_destination d;
  d.transport = transport;
  d.address = destination;
  response_repetition_start(response, key, d, bytes);
  return true;
}

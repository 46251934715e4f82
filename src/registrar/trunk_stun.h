// STUN (RFC 3489) and keep-alive of the trunks (the class operations are in
// trunk.h): the public address learned from the trunk's STUN server before
// its first REGISTER, and the keep-alives that hold the NAT binding and the
// connection to the registrar open. Binding Requests leave from the SIP UDP
// socket of the destination's family; their answers come back through the
// SIP port's STUN hook. Everything here runs under srv_run_mutex.
#pragma once

#include "foundation/callback.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"

class trunk;

// What the STUN stage needs of the transport: the DNS cache and queries
// (dns_services) and the SIP sockets (sip_socket_send,
// sip_udp_port_for_family). Tests put their own.
struct trunk_network_links {
  bool (*lookup)(const str& name, int type, str& result);
  str (*follow_cname)(const str& name);
  void (*request)(const str& name, int type, const callback& completion);
  bool (*send)(const str& key, const ip_port& destination, const str& bytes);
  str (*udp_port_for)(const ip_port& destination);
};
extern trunk_network_links trunk_network;
trunk_network_links default_trunk_network_links();

// Default STUN port, the SRV prefix and the timing of the requests.
constexpr int trunk_stun_port = 3478;
constexpr int trunk_stun_resend_s = 1;
constexpr int trunk_stun_most_resends = 5;
// Keep-alive intervals: with a "keepalive" URI parameter and no "interval"
// (stream and datagram connections), over a stream without any, and after
// the firewall option tag.
constexpr int trunk_keepalive_stream_s = 60;
constexpr int trunk_keepalive_datagram_s = 20;
constexpr int trunk_keepalive_stream_default_s = 30;
constexpr int trunk_keepalive_firewall_s = 10;
// keepalive_mode values.
constexpr int trunk_keepalive_none = 0;
constexpr int trunk_keepalive_stun = 2;
constexpr int trunk_keepalive_crlf = 3;

// The completion of a DNS query of the STUN stage: the stage starts over
// from the cache. Nothing for an unknown trunk.
void send_stun_callback(const str& trunk_name);
// The STUN resend job: the same request again each second; after five
// resends "No answer from STUN server %s" and proxy discovery without a
// public address.
void resend_stun(const str& trunk_name);
// A datagram whose transaction id is the trunk's request: a Binding
// Response with MAPPED-ADDRESS sets public_address, stops the resends and
// starts proxy discovery; anything else is ignored.
void receive_stun_on_sip_port(trunk& t, const str& datagram);
// The SIP UDP port's hook: hands a STUN datagram to every trunk whose last
// request has its transaction id; true when one did.
bool trunk_stun_hook(const str& datagram, const ip_port& source);
// The keep-alive job: a Binding Request, CRLF or four zero bytes to the
// learned connection, then armed again while the trunk has an interval and
// a mode.
void send_keep_alive(const str& trunk_name);

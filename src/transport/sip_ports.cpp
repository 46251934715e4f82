#include "transport/sip_ports.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <cerrno>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "sip/transport_name.h"
#include "transport/hostport.h"
#include "transport/sip_connection.h"
#include "transport/sip_network.h"
#include "transport/udp_errors.h"

std::map<str, udp_socket> sip_udp_ports;
std::map<str, tcp_listener> sip_listeners;
std::atomic<int> sip_transmit{0};

namespace {

// sip.mcast.net (RFC 6080 and earlier: the SIP multicast group).
const unsigned char sip_multicast_group[4] = {224, 0, 1, 75};

str any_address(int family) {
  return family == 6 ? str(char(0), 16) : str(char(0), 4);
}

bool all_zero(const str& bytes) {
  for (int i = 0; i < bytes.length(); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

int family_of(const str& address) { return address.length() == 16 ? 6 : 4; }

// A host without a multicast route (ENODEV) is told once, quietly; any
// other failure at each join.
constexpr int multicast_failure_level = 3;
constexpr int multicast_no_route_level = 7;
bool multicast_no_route_logged = false;

void join_multicast(const udp_socket& s) {
  if (s.family() != 4) return;
  ip_mreq m;
  memcpy(&m.imr_multiaddr, sip_multicast_group, 4);
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(s.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0)
    return;
  bool no_route = errno == ENODEV;
  if (no_route && multicast_no_route_logged) return;
  int level = no_route ? multicast_no_route_level : multicast_failure_level;
  if (no_route) multicast_no_route_logged = true;
  if (log_enabled(log_general, level)) {
    str group = ip_to_text(str(sip_multicast_group, 4), 0);
    log_write(log_general, level,
              str::format("SIP: Could not join multicast group %s", &group),
              str::null);
  }
}

void set_listener_tos(const tcp_listener& l, const str& dscp) {
  int value = dscp_value(dscp);
  if (value < 0 || l.fd() < 0) return;
  int tos = value << 2;
  if (family_of(l.local_address()) == 6)
    setsockopt(l.fd(), IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
  else
    setsockopt(l.fd(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
}

// Socket buffers of a SIP UDP port: room for a pause of the serving
// threads of some hundred milliseconds at ten thousand requests a second.
constexpr int sip_udp_receive_buffer_bytes = 8 * 1024 * 1024;
constexpr int sip_udp_send_buffer_bytes = 4 * 1024 * 1024;
constexpr int buffer_log_level = 1;

void set_sip_buffers(udp_socket& s) {
  int receive = 0, send = 0;
  s.set_buffers(sip_udp_receive_buffer_bytes, sip_udp_send_buffer_bytes,
                receive, send);
  if (log_enabled(log_general, buffer_log_level))
    log_write(
        log_general, buffer_log_level,
        str::format("SIP UDP port %d (IPv%d): receive buffer %d bytes, "
                    "send buffer %d bytes (asked for %d and %d)",
                    s.local_port(), s.family(), receive, send,
                    sip_udp_receive_buffer_bytes, sip_udp_send_buffer_bytes),
        str::null);
}

str key_of(int transport, const str& address, int port) {
  ip_port p;
  p.address = address;
  p.port = port;
  return transport_ip_port_to_text(transport, p);
}

bool is_sip_message(const str& bytes) {
  char c = char(bytes[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool open_sip_ports() {
  close_sip_ports();
  // A socket closed while the network thread polls on it stays bound until
  // the poll returns.
  sip_network_leave_wait();
  int udp = get_setting(setting_ip_sip_udp_port).to_int();
  int tcp = get_setting(setting_ip_sip_tcp_port).to_int();
  int tls = get_setting(setting_ip_sip_tls_port).to_int();
  str tos = get_setting(setting_tos_sip);
  bool multicast = get_setting(setting_sip_mcast_net) != str::f;
  bool any = false;
  int families[2] = {4, 6};
  for (int family : families) {
    if ((family == 4 && !system_ipv4) || (family == 6 && !system_ipv6))
      continue;
    str address = any_address(family);
    if (udp > 0) {
      udp_socket s;
      if (s.open(udp, address, true)) {
        s.set_tos(tos);
        set_sip_buffers(s);
        udp_enable_errors(s.fd());
        if (multicast) join_multicast(s);
        sip_udp_ports[key_of(1, address, s.local_port())] = s;
        any = true;
      }
    }
    int stream_ports[2] = {tcp, tls};
    for (int i = 0; i < 2; ++i) {
      if (stream_ports[i] <= 0) continue;
      tcp_listener l;
      if (l.open(stream_ports[i], address, true)) {
        set_listener_tos(l, tos);
        sip_listeners[key_of(2 + i, address, l.local_port())] = l;
        any = true;
      }
    }
  }
  return any;
}

void close_sip_ports() {
  for (auto& p : sip_udp_ports) p.second.close();
  for (auto& p : sip_listeners) p.second.close();
  sip_udp_ports.clear();
  sip_listeners.clear();
}

int sip_key_transport(const str& key) {
  int colon = key.find(str(":"));
  if (colon <= 0) return 0;
  return transport_from_name(key.left(colon));
}

ip_port sip_key_address(const str& key) {
  ip_port out;
  int colon = key.find(str(":"));
  if (colon <= 0) return out;
  str rest = key.substr(colon + 1);
  str host = hostport_host(rest), port = hostport_port(rest);
  if (host.empty() || is_host_name(host) || !port.is_number()) return out;
  out.address = ip_from_text(host);
  out.port = port.to_int();
  return out;
}

str sip_udp_port_for_family(const str& address) {
  int family = family_of(address);
  for (const auto& p : sip_udp_ports)
    if (p.second.family() == family) return p.first;
  return str::null;
}

str sip_udp_port_for_family(const ip_port& address) {
  return sip_udp_port_for_family(address.address);
}

str sip_listener_for(int transport, const str& address) {
  int family = family_of(address);
  str first;
  for (const auto& p : sip_listeners) {
    if (sip_key_transport(p.first) != transport || p.second.fd() < 0) continue;
    if (family_of(p.second.local_address()) == family) return p.first;
    if (first.empty()) first = p.first;
  }
  return first;
}

str sip_socket_uri(const str& key) {
  str name = transport_name(sip_key_transport(key));
  if (name.empty()) return str::null;
  return str("sip:{x-pre-adr}:{x-pre-port};transport=") + name;
}

ip_port sip_local_address(const str& key, int transport,
                          const str& destination) {
  str k = key;
  if (k.empty())
    k = transport == transport_udp ? sip_udp_port_for_family(destination)
                                   : sip_listener_for(transport, destination);
  ip_port local = sip_key_address(k);
  if (local.port == 0) return ip_port();
  if (local.address.empty() || all_zero(local.address)) {
    str chosen = local_ip_for(destination);
    if (!chosen.empty() && family_of(chosen) == family_of(local.address))
      local.address = chosen;
    else if (!chosen.empty() && local.address.empty())
      local.address = chosen;
  }
  return local;
}

bool sip_socket_send(const str& key, const ip_port& address, const str& bytes) {
  int transport = key.empty() ? 1 : sip_key_transport(key);
  if (transport == 0) return false;
  return sip_transport_send(transport, key, address, bytes);
}

bool sip_transport_send(int transport, const str& key, const ip_port& address,
                        const str& bytes, const str& tls_name) {
  if (bytes.empty() || address.is_empty()) return false;
  str k = sip_key_transport(key) == transport ? key : str::null;
  bool sent = false;
  if (transport == transport_udp) {
    auto it = k.empty() ? sip_udp_ports.end() : sip_udp_ports.find(k);
    // A socket of the other family cannot reach the address.
    if (it == sip_udp_ports.end() ||
        it->second.family() != family_of(address.address))
      it = sip_udp_ports.find(sip_udp_port_for_family(address.address));
    if (it == sip_udp_ports.end()) return false;
    sent = it->second.send_to(bytes, address);
  } else if (transport == transport_tcp || transport == transport_tls) {
    if (k.empty()) k = sip_listener_for(transport, address.address);
    sent = sip_stream_send(transport, k, address, bytes, tls_name);
  }
  if (sent && is_sip_message(bytes)) ++sip_transmit;
  return sent;
}

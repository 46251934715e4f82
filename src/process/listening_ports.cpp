#include "process/listening_ports.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/callport/port_table.h"
#include "process/snmp.h"
#include "process/sntp.h"
#include "provisioning/tftp.h"
#include "sip/transport_name.h"
#include "transport/sip_network.h"
#include "transport/sip_ports.h"
#include "web/web_ports.h"

bool check_ports = true;
std::vector<udp_service> main_loop_services;

namespace {

// Whether a SIP socket of the transport, port and family is open.
bool sip_socket_open(int transport, int port, int family) {
  auto matches = [&](const str& key) {
    ip_port local = sip_key_address(key);
    int key_family = local.address.length() == 16 ? 6 : 4;
    return sip_key_transport(key) == transport && local.port == port &&
           key_family == family;
  };
  if (transport == transport_udp) {
    for (const auto& p : sip_udp_ports)
      if (matches(p.first)) return true;
  } else {
    for (const auto& l : sip_listeners)
      if (matches(l.first)) return true;
  }
  return false;
}

// The "any" address of a family as the socket classes take it: empty for
// IPv4 (0.0.0.0), 16 zero bytes for IPv6.
str any_address(int family) {
  static const unsigned char zeros[16] = {};
  return family == 6 ? str(zeros, 16) : str();
}

void log_open_failure(const char* kind, int port) {
  if (log_enabled(log_general, 0))
    log_write(log_general, 0,
              str::format("Cannot open the %S port %d", kind, port), str::null);
}

}  // namespace

int port_setting(int number) {
  str value = get_setting(number);
  if (!value.is_number()) return 0;
  int port = value.to_int();
  return port >= 1 && port <= 65535 ? port : 0;
}

bool open_web_port(int port, bool secure) {
  bool ok = true;
  for (int family : {4, 6}) {
    if (!(family == 4 ? system_ipv4 : system_ipv6)) continue;
    web_port entry;
    entry.secure = secure;
    entry.family = family;
    entry.port = port;
    if (entry.listener.open(port, any_address(family), true)) {
      web_ports.push_back(entry);
    } else {
      log_open_failure(secure ? "HTTPS" : "HTTP", port);
      ok = false;
    }
  }
  return ok;
}

bool open_udp_service(const char* kind, int port,
                      void (*receive)(udp_socket&, const str&,
                                      const ip_port&)) {
  bool ok = true;
  for (int family : {4, 6}) {
    if (!(family == 4 ? system_ipv4 : system_ipv6)) continue;
    udp_service service;
    service.receive = receive;
    if (service.socket.open(port, any_address(family), true)) {
      main_loop_services.push_back(service);
    } else {
      log_open_failure(kind, port);
      ok = false;
    }
  }
  return ok;
}

bool open_tftp_port() {
  int port = port_setting(setting_ip_tftp_port);
  if (port == 0) return true;
  bool ok = true;
  for (int family : {4, 6}) {
    if (!(family == 4 ? system_ipv4 : system_ipv6)) continue;
    udp_socket socket;
    if (socket.open(port, any_address(family), true)) {
      tftp_read_ports.push_back(socket);
    } else {
      log_open_failure("TFTP", port);
      ok = false;
    }
  }
  return ok;
}

bool open_listening_ports() {
  bool ok = true;
  int http = port_setting(setting_ip_http_port);
  int https = port_setting(setting_ip_https_port);
  int snmp = port_setting(setting_ip_snmp_port);
  if (http && !open_web_port(http, false)) ok = false;
  if (https && !open_web_port(https, true)) ok = false;
  if (snmp && !open_udp_service("SNMP", snmp, snmp_receive)) ok = false;
  if (!open_sntp_port()) ok = false;
  if (!open_tftp_port()) ok = false;
  log_rtp_socket_buffers();
  return ok;
}

void reopen_listening_ports() {
  srv_run_mutex.lock();
  close_sip_ports();
  // The network thread lets go of the closed sockets before they are bound
  // again.
  srv_run_mutex.unlock();
  sip_network_leave_wait();
  srv_run_mutex.lock();
  open_sip_listening_ports();
  srv_run_mutex.unlock();
  sip_network_wake();
  for (web_port& p : web_ports) p.listener.close();
  web_ports.clear();
  int http = port_setting(setting_ip_http_port);
  int https = port_setting(setting_ip_https_port);
  if (http) open_web_port(http, false);
  if (https) open_web_port(https, true);
}

bool open_sip_listening_ports() {
  assert_locked(srv_run_mutex, "open_sip_listening_ports");
  open_sip_ports();
  bool ok = true;
  const struct {
    int setting;
    int transport;
    const char* kind;
  } kinds[] = {{setting_ip_sip_udp_port, 1, "SIP UDP"},
               {setting_ip_sip_tcp_port, 2, "SIP TCP"},
               {setting_ip_sip_tls_port, 3, "SIP TLS"}};
  for (const auto& k : kinds) {
    int port = port_setting(k.setting);
    if (port == 0) continue;
    for (int family : {4, 6}) {
      if (!(family == 4 ? system_ipv4 : system_ipv6)) continue;
      if (!sip_socket_open(k.transport, port, family)) {
        log_open_failure(k.kind, port);
        ok = false;
      }
    }
  }
  return ok;
}

#include "provisioning/pnp_values.h"

#include "callcontrol/vendor_dial_plans.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/hash.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "provisioning/phone_time.h"
#include "provisioning/pnp_web.h"
#include "sip/transport_name.h"
#include "transport/sip_ports.h"
#include "transport/sip_trace.h"

namespace {

const str c_no_mac("000000000000");
const str c_provisioning("provisioning");
const str c_http_scheme("http://");
const str c_https_scheme("https://");
constexpr int no_setting = 200;  // setting_index of an unknown key

str variable(const pnp_scope& s, const char* name) {
  auto it = s.variables.find(str(name));
  return it == s.variables.end() ? str() : it->second;
}

str phone_ip(const pnp_scope& s) { return variable(s, "ip"); }

// The system's address as the phone reaches it.
str system_address(const pnp_scope& s) {
  return sip_ip_address_text(ip_to_text(local_ip_for(phone_ip(s)), 1));
}

int transport_by_name(const str& name) {
  if (name.equals_nocase("tls")) return transport_tls;
  if (name.equals_nocase("tcp")) return transport_tcp;
  return transport_udp;
}

ip_port sip_address(const pnp_scope& s, int transport) {
  // The SIP sockets are the core's.
  srv_run_mutex.lock();
  ip_port ep = sip_local_address(str(), transport, phone_ip(s));
  srv_run_mutex.unlock();
  return ep;
}

str sip_port(const pnp_scope& s, int transport) {
  ip_port ep = sip_address(s, transport);
  return ep.port ? str(ep.port, 1) : str();
}

str web_url(const pnp_scope& s, bool secure, const str& path) {
  str address = system_address(s);
  str port = pnp_web.http_port_for(secure, phone_ip(s));
  str p = path.empty() ? c_provisioning : path;
  return str::format("%S://%s:%s/%s", secure ? "https" : "http", &address,
                     &port, &p);
}

str outbound_proxy(const pnp_scope& s, int account, const str& parameter) {
  if (get_setting(setting_provision_domain_name) == str::t) {
    str domain = domain_name(user_domain(account));
    return str::format("sip:%s", &domain);
  }
  int transport = transport_udp;
  int row = parameter.empty() ? 0 : pnp_parameter_row(parameter);
  if (row)
    transport = transport_by_name(pnp_parms.get(row, col_value));
  else if (!get_setting(setting_ip_sip_tls_port).empty())
    transport = transport_tls;
  else if (!get_setting(setting_ip_sip_tcp_port).empty())
    transport = transport_tcp;
  ip_port ep = sip_address(s, transport);
  if (ep.address.empty()) return str();
  str text = sip_ip_address_text(ip_port_to_text(ep));
  if (transport == transport_tls)
    return str::format("sip:%s;transport=tls", &text);
  if (transport == transport_tcp)
    return str::format("sip:%s;transport=tcp", &text);
  return str::format("sip:%s", &text);
}

str http_resource(const pnp_scope& s, const str& parameter, const str& dir) {
  int row = pnp_parameter_row(parameter);
  if (!row) return str();
  str value = pnp_parms.get(row, col_value);
  if (value.left(7) == c_http_scheme || value.left(8) == c_https_scheme)
    return value;
  str address = system_address(s);
  str port = pnp_web.http_port_for(false, phone_ip(s));
  str d = dir.empty() ? c_provisioning : dir;
  return str::format("http://%s:%s/%s/%s", &address, &port, &d, &value);
}

// The multicast paging group of the domain: 0 address, 1 port, 2 size.
str multicast_paging_value(int domain, int selector) {
  for (int u : users.select2(col_domain, str(domain, 1), col_type, t_hoots,
                             table::all, 0, false)) {
    int row = users.get(u, col_id).to_int();
    if (hoots.get(row, col_mode) != "multicast") continue;
    str ext = hoots.get(row, col_ext);
    if (selector == 0) return ext.field(0, ':');
    if (selector == 1) return ext.field(1, ':');
    return get_setting(setting_packet_size);
  }
  return str();
}

str buddy(int account, const str& column, const str& number) {
  int n = number.to_int();
  if (n <= 0) return str();
  str entry = get_extension_setting(account, column).field(n - 1, ' ');
  if (entry.empty()) return str();
  str domain = domain_name(user_domain(account));
  return str::format("sip:%s@%s", &entry, &domain);
}

str adrbook_name(int row) {
  str first = adrbook.get(row, col_first), last = adrbook.get(row, col_name);
  if (!first.empty() && !last.empty()) return first + str::space + last;
  return first.empty() ? last : first;
}

// Values of the account (escaped); false for other names.
bool account_value(const pnp_scope& s, int a, const str& name, str& value,
                   bool& secret) {
  int domain = user_domain(a);
  secret = false;
  if (name == "account")
    value = user_alias_name(a);
  else if (name == "id")
    value = str(a, 1);
  else if (name == "domain")
    value = domain_name(domain);
  else if (name == "display-name")
    value = user_display_name(a);
  else if (name == "mwicallback")
    value = domains.get(domain, col_mb_prefix) + user_alias_name(a);
  else if (name == "parameter1")
    value = users.get(a, col_param1);
  else if (name == "parameter2")
    value = users.get(a, col_param2);
  else if (name == "parameter3")
    value = users.get(a, col_param3);
  else if (name == "lines")
    value = get_extension_setting(a, col_lines);
  else {
    secret = true;
    if (name == "password" || name == "sip-pass")
      value = get_extension_setting(a, col_password);
    else if (name == "web-pass")
      value = get_extension_setting(a, col_web_pass);
    else if (name == "pin")
      value = get_extension_setting(a, col_mb_pin);
    else if (name == "admin-pass")
      value = domains.get(domain, col_prov_pass);
    else if (name == "webhash")
      value = md5_hex(user_alias_name(a) + str(":") +
                      get_extension_setting(a, col_web_pass));
    else
      return false;
  }
  value = pnp_encode(value, s.encoding);
  if (secret && !value.empty()) s.work.secrets.push_back(value);
  return true;
}

// Values of the account written as they are; false for other names.
bool account_raw_value(int a, const str& name, const str& content, str& value) {
  int domain = user_domain(a);
  str arg = content.field(1, ' ');
  if (name == "dialplan") {
    str plan = domains.get(domain, col_dp);
    value = plan.empty() ? str() : dialplan_for_vendor(plan, arg);
  } else if (name == "starcode") {
    value = domains.get(domain, arg);
  } else if (name == "buddy") {
    value = buddy(a, col_buddies, arg);
  } else if (name == "presence") {
    value = buddy(a, col_presence, arg);
  } else if (name == "multicast-adr") {
    value = multicast_paging_value(domain, 0);
  } else if (name == "multicast-port") {
    value = multicast_paging_value(domain, 1);
  } else if (name == "multicast-size") {
    value = multicast_paging_value(domain, 2);
  } else {
    return false;
  }
  return true;
}

// Values of the phone, the system and the request; false for other names.
bool system_value(const pnp_scope& s, const str& name, const str& content,
                  str& value) {
  str arg = content.field(1, ' ');
  if (name == "ip-adr")
    value = system_address(s);
  else if (name == "sip-udp-port")
    value = sip_port(s, transport_udp);
  else if (name == "sip-tcp-port")
    value = sip_port(s, transport_tcp);
  else if (name == "sip-tls-port")
    value = sip_port(s, transport_tls);
  else if (name == "sip-port") {
    int row = pnp_parameter_row(arg);
    if (!row) log_missing_parameter(arg);
    value = row ? sip_port(s, transport_by_name(pnp_parms.get(row, col_value)))
                : str();
  } else if (name == "http-url")
    value = web_url(s, false, arg);
  else if (name == "https-url")
    value = web_url(s, true, arg);
  else if (name == "http-resource")
    value = http_resource(s, arg, content.field(2, ' '));
  else if (name == "global") {
    int n = arg.empty() ? no_setting : setting_index(arg);
    value = n < no_setting ? get_setting(n) : str();
  } else if (name == "attribute") {
    auto it = s.variables.find(arg);
    value = it == s.variables.end() ? str() : it->second;
  } else {
    int row = s.accounts.empty() ? 0 : s.accounts.front();
    if (name == "adrbook-first-name")
      value = adrbook.get(row, col_first);
    else if (name == "adrbook-last-name")
      value = adrbook.get(row, col_name);
    else if (name == "adrbook-name")
      value = adrbook_name(row);
    else if (name == "adrbook-number")
      value = adrbook.get(row, col_number);
    else if (name == "adrbook-speed")
      value = adrbook.get(row, col_speed).substr(1);
    else
      return false;
  }
  value = pnp_encode(value, s.encoding);
  return true;
}

}  // namespace

int pnp_parameter_row(const str& name) {
  return name.empty() ? 0 : pnp_parms.find(col_name, name);
}

void log_missing_parameter(const str& name) {
  if (log_enabled(log_tftp, 7))
    log_write(log_tftp, 7, str::format("PnP parameter %s not found", &name),
              str::null);
}

bool pnp_named_value(const pnp_scope& s, const str& name, const str& content,
                     str& value) {
  if (name == "mac") {
    value = variable(s, "mac");
    if (value.empty()) value = c_no_mac;
    return true;
  }
  if (name == "tz") {
    int a = s.accounts.empty() ? 0 : s.accounts.front();
    str zone = a ? account_time_zone(a) : str();
    value = pnp_time_parameters(
        zone, trim(content.field_rest(1, ' '), str::lws), phone_ip(s));
    return true;
  }
  if (system_value(s, name, content, value)) return true;
  if (s.accounts.empty()) return false;
  int a = s.accounts.front();
  if (name == "outbound-proxy") {
    value = pnp_encode(outbound_proxy(s, a, content.field(1, ' ')), s.encoding);
    return true;
  }
  bool secret = false;
  if (account_value(s, a, name, value, secret)) return true;
  return account_raw_value(a, name, content, value);
}

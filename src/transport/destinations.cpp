#include "transport/destinations.h"

#include <algorithm>

#include "foundation/constants.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "sip/transport_name.h"
#include "transport/dns_message.h"
#include "transport/dns_resolver.h"

namespace {

// The core's resolver as the answer source.
class resolver_answers : public dns_answer_source {
 public:
  bool lookup(const str& name, int type, str& result) override {
    return dns_services.lookup(name, type, result);
  }
  void request(const str& name, int type, const callback& done) override {
    dns_services.request(name, type, done);
  }
  std::vector<str> sort_srv(const str& answer) override {
    return srv_sort_records(answer);
  }
};
resolver_answers core_resolver;

}  // namespace

dns_answer_source* transaction_dns = &core_resolver;
std::map<str, rtimestamp> dirty_hosts;

namespace {

constexpr int sip_default_port = 5060;
constexpr int sips_default_port = 5061;
const str blanks(" \t");
constexpr size_t dirty_hosts_sweep_size = 256;
constexpr int record_a = dns_type_a;
constexpr int record_srv = dns_type_srv;
constexpr int record_naptr = dns_type_naptr;
constexpr int record_aaaa = dns_type_aaaa;

int default_port(int transport) {
  return transport == transport_tls ? sips_default_port : sip_default_port;
}

str strip_brackets(const str& host) {
  if (host.length() >= 2 && host[0] == '[' && host[host.length() - 1] == ']')
    return host.substr(1, host.length() - 2);
  return host;
}

// Splits the text into its non-empty lines.
std::vector<str> answer_lines(const str& text) {
  std::vector<str> out;
  str rest = text;
  while (!rest.empty()) {
    str line = rest.pop_line();
    if (!line.word(0, blanks).empty()) out.push_back(line);
  }
  return out;
}

str srv_prefix(int transport) {
  if (transport == transport_tls) return "_sips._tcp.";
  if (transport == transport_tcp) return "_sip._tcp.";
  return "_sip._udp.";
}

int naptr_transport(const str& service) {
  if (service.equals_nocase("SIP+D2U")) return 1;
  if (service.equals_nocase("SIP+D2T")) return 2;
  if (service.equals_nocase("SIPS+D2T")) return 3;
  return 0;
}

struct resolver_pass {
  dns_answer_source* answers;
  bool ipv6;
  resolution out;
  str domain;  // the target's host name, for each destination's tls_name

  // The cached answer or nothing; a lack is recorded in missing.
  bool get(const str& name, int type, str& result) {
    result.clear();
    if (answers && answers->lookup(name, type, result)) return true;
    if (answers) out.missing.push_back({name, type});
    return false;
  }

  void add(int transport, const str& raw, int port) {
    sip_destination d;
    d.transport = transport;
    d.address.address = raw;
    d.address.port = port;
    d.tls_name = domain;
    if (std::find(out.destinations.begin(), out.destinations.end(), d) ==
        out.destinations.end())
      out.destinations.push_back(d);
  }

  // A host name (or literal) with a known port and transport.
  void addresses(const str& host, int port, int transport) {
    str name = strip_brackets(host);
    if (!is_host_name(name)) {
      add(transport, ip_from_text(name), port);
      return;
    }
    str answer;
    if (get(name, record_a, answer))
      for (const str& line : answer_lines(answer)) {
        str a = line.word(0, blanks);
        if (is_ipv4_text(a)) add(transport, ip_from_text(a), port);
      }
    if (ipv6 && get(name, record_aaaa, answer))
      for (const str& line : answer_lines(answer)) {
        str a = strip_brackets(line.word(0, blanks));
        if (!is_host_name(a) && !is_ipv4_text(a))
          add(transport, ip_from_text(a), port);
      }
  }

  // One SRV name; false when its answer is known to be empty.
  bool srv(const str& name, int transport) {
    str answer;
    if (!get(name, record_srv, answer)) return true;  // not known yet
    std::vector<str> lines = answers->sort_srv(answer);
    bool any = false;
    for (const str& line : lines) {
      int port = line.word(2, blanks).to_int();
      str target = line.word(3, blanks);
      if (target.length() > 1 && target[target.length() - 1] == '.')
        target = target.left(target.length() - 1);
      if (target.empty() || target == "." || port <= 0 || port > 65535)
        continue;
      any = true;
      addresses(target, port, transport);
    }
    return any;
  }
};

uri with_scheme(const str& text) {
  if (text.left(4).equals_nocase("sip:") || text.left(5).equals_nocase("sips:"))
    return uri(text);
  return uri(str("sip:") + text);
}

}  // namespace

str destination_text(const sip_destination& d) {
  return transport_ip_port_to_text(d.transport, d.address);
}

uri request_next_hop(const sip_packet& request) {
  if (!request.flow.empty()) {
    str first = request.flow.field(0, ':');
    int t = transport_from_name(first);
    if (t != 0 && request.flow.length() > first.length() + 1)
      return uri(str("sip:") + request.flow.substr(first.length() + 1) +
                 ";transport=" + transport_name(t));
    return with_scheme(request.flow);
  }
  if (!request.outbound_proxy.empty())
    return with_scheme(request.outbound_proxy);
  if (!request.strict_route && !request.routes.empty() &&
      request.routes[0].get_uri().has_param(c_lr))
    return request.routes[0].get_uri();
  return request.request_uri;
}

resolution resolve_destinations(const uri& target, dns_answer_source* answers,
                                bool ipv6) {
  resolver_pass pass{answers, ipv6, {}};
  bool secure = target.scheme() == c_sips;
  str host = target.param(c_maddr);
  if (host.empty()) host = target.host();
  int transport = transport_from_name(target.param(c_transport));
  if (secure) transport = transport_tls;
  str port_text = target.port();
  int port = port_text.to_int();
  if (host.empty()) return pass.out;
  if (is_host_name(strip_brackets(host))) pass.domain = host;
  if (!is_host_name(strip_brackets(host)) || !port_text.empty()) {
    // RFC 3263 4.1 and 4.2: a literal, or a name with a port.
    if (transport == 0) transport = transport_udp;
    if (port <= 0 || port > 65535) port = default_port(transport);
    pass.addresses(host, port, transport);
    return pass.out;
  }
  if (transport != 0) {
    if (!pass.srv(srv_prefix(transport) + host, transport) &&
        pass.out.missing.empty())
      pass.addresses(host, default_port(transport), transport);
    return pass.out;
  }
  // NAPTR, then SRV of every transport, then the host itself.
  str naptr;
  if (!pass.get(host, record_naptr, naptr)) return pass.out;
  struct naptr_record {
    int order, preference, transport;
    str replacement;
  };
  std::vector<naptr_record> records;
  for (const str& line : answer_lines(naptr)) {
    naptr_record r{line.word(0, blanks).to_int(), line.word(1, blanks).to_int(),
                   0, str()};
    for (int i = 2; !line.word(i, blanks).empty(); ++i) {
      str w = line.word(i, blanks);
      if (r.transport == 0 && w.left(3).equals_nocase("SIP"))
        r.transport = naptr_transport(w);
      r.replacement = w;
    }
    if (r.replacement == "\"\"" || r.replacement == ".") continue;
    if (r.transport == 0 || (secure && r.transport != transport_tls)) continue;
    if (r.replacement.length() > 1 &&
        r.replacement[r.replacement.length() - 1] == '.')
      r.replacement = r.replacement.left(r.replacement.length() - 1);
    records.push_back(r);
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const naptr_record& a, const naptr_record& b) {
                     if (a.order != b.order) return a.order < b.order;
                     return a.preference < b.preference;
                   });
  bool any = false;
  for (const naptr_record& r : records)
    if (pass.srv(r.replacement, r.transport)) any = true;
  if (!records.empty() && (any || !pass.out.missing.empty())) return pass.out;
  const int order[3] = {1, 2, 3};
  for (int t : order) {
    if (secure && t != 3) continue;
    if (pass.srv(srv_prefix(t) + host, t)) any = true;
  }
  if (!any && pass.out.missing.empty())
    pass.addresses(host, default_port(secure ? 3 : 1), secure ? 3 : 1);
  return pass.out;
}

void dirty_hosts_add(const sip_destination& d) {
  rtimestamp now = rtimestamp::now();
  // Expired marks go once the map grows, so it never outgrows the
  // destinations that failed within the last 32 s.
  if (dirty_hosts.size() >= dirty_hosts_sweep_size)
    for (auto it = dirty_hosts.begin(); it != dirty_hosts.end();)
      it = it->second.value <= now.value ? dirty_hosts.erase(it) : ++it;
  dirty_hosts[destination_text(d)] =
      rtimestamp(now.value + dirty_host_ms * 1000000);
}

void dirty_hosts_clear(const sip_destination& d) {
  if (!dirty_hosts.empty()) dirty_hosts.erase(destination_text(d));
}

bool dirty_hosts_contains(const sip_destination& d) {
  auto it = dirty_hosts.find(destination_text(d));
  if (it == dirty_hosts.end()) return false;
  if (it->second.value <= rtimestamp::now().value) {
    dirty_hosts.erase(it);
    return false;
  }
  return true;
}

std::vector<sip_destination> skip_dirty_hosts(
    const std::vector<sip_destination>& list) {
  std::vector<sip_destination> out;
  for (const sip_destination& d : list)
    if (!dirty_hosts_contains(d)) out.push_back(d);
  return out.empty() ? list : out;
}

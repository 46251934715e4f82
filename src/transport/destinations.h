// Where a request goes: the next hop of a request (flow, outbound proxy,
// loose route, Request-URI) and its resolution into the destination work
// list (RFC 3263 section 4: NAPTR, SRV, A and AAAA), and the destinations
// that failed lately (dirty_hosts). Everything here runs under
// srv_run_mutex.
//
// - Next hop: the flow text when set, else the outbound proxy, else the
//   first Route of a loose-routed request (its URI has "lr"), else the
//   Request-URI (RFC 3261 8.1.2). A strict-routed request already carries
//   the strict router as its Request-URI.
// - A host name resolves to its A records first, then to its AAAA records
//   when IPv6 is in use.
// - NAPTR services used: "SIP+D2U", "SIP+D2T", "SIPS+D2T" (a sips URI only
//   the last); without usable NAPTR records the SRV names "_sip._udp.",
//   "_sip._tcp.", "_sips._tcp." are asked in that order; without SRV
//   records the host itself with the default port (5060, 5061 for TLS).
// - ENUM is never asked here.
// - dirty_hosts holds destinations that failed (silent or refused) for
//   32 s; the work list skips them unless every destination is dirty.
// - Large requests stay on UDP: no switch to TCP above 1300 bytes (phones
//   often do not listen on TCP), unlike RFC 3261 18.1.1.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "foundation/callback.h"
#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "sip/sip_packet.h"
#include "sip/uri.h"

// One place to send a request to.
struct sip_destination {
  int transport = 0;  // 1 udp, 2 tcp, 3 tls
  ip_port address;
  bool loopback = false;  // the core's own loopback trunk: never on a socket
  // The host name the target named, which a TLS server's certificate must
  // name (RFC 5922 7.2; SRV and NAPTR targets are not used); empty for an
  // address literal. Not compared.
  str tls_name;
  bool operator==(const sip_destination& o) const {
    return transport == o.transport && address == o.address &&
           loopback == o.loopback;
  }
};

// "udp:127.0.0.1:5070" (transport_ip_port_to_text).
str destination_text(const sip_destination& d);

// What destination resolution needs of the DNS client. Record types as the
// resolver numbers them (0 A, 1 SRV, 2 CNAME, 3 NAPTR, 4 AAAA). The answer
// texts:
// A and AAAA one address per line, SRV one record per line "priority weight
// port target", NAPTR one record per line "order preference flags service
// regexp replacement" (an empty field written as ""; the service is the
// word that starts with "SIP" and the replacement the last word; a record
// without a replacement is not used: regexp rewriting is not supported).
class dns_answer_source {
 public:
  virtual ~dns_answer_source() = default;
  // The cached answer of the name and type into result; true when the cache
  // holds an entry (an empty one after a failed query counts).
  virtual bool lookup(const str& name, int type, str& result) = 0;
  // Starts a query (or joins one); done runs once it completed. May never
  // run (an empty name).
  virtual void request(const str& name, int type, const callback& done) = 0;
  // The SRV answer lines in the order to try them.
  virtual std::vector<str> sort_srv(const str& answer) = 0;
};

// The source resolution uses: the core's resolver (dns_services, with
// srv_sort_records); tests put their own. Null: only IP literals resolve.
extern dns_answer_source* transaction_dns;

// The URI a request is resolved by (see the decisions above). A flow text
// "udp:1.2.3.4:5060" or "tcp:[::1]:5061" becomes "sip:1.2.3.4:5060;
// transport=udp"; a flow or proxy text without a scheme gets "sip:".
uri request_next_hop(const sip_packet& request);

// The outcome of one resolution pass over the cache.
struct resolution {
  std::vector<sip_destination> destinations;  // in the order to try
  // (name, type) answers the cache lacks; the list is final when empty.
  std::vector<std::pair<str, int>> missing;
};

// Resolves the URI with what answers holds (answers may be null: host names
// then give nothing). ipv6: AAAA records are used too.
resolution resolve_destinations(const uri& target, dns_answer_source* answers,
                                bool ipv6);

// Destination text -> time until which it counts as failed.
extern std::map<str, rtimestamp> dirty_hosts;
constexpr int64_t dirty_host_ms = 32000;
// Marks the destination failed for dirty_host_ms from now.
void dirty_hosts_add(const sip_destination& d);
// Removes the destination's mark: something arrived from it.
void dirty_hosts_clear(const sip_destination& d);
// True while the destination is marked failed (an expired mark is removed).
bool dirty_hosts_contains(const sip_destination& d);
// The list without the dirty destinations; the whole list when all are.
std::vector<sip_destination> skip_dirty_hosts(
    const std::vector<sip_destination>& list);

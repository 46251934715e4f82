/*
 * Finds the trunk an incoming request belongs to. A known line parameter decides at once;
 * otherwise find_trunk scans the trunks, notes a candidate for each rule and returns the one of
 * the strongest rule. Most rules rest on the trusted addresses that proxy discovery left in the
 * trunk, and the last one on the request's domain together with the registrar's address. For a
 * trunk already found, the other functions tell whether line or address backs the match, and
 * challenge the request with the trunk's credentials.
 */
#include "registrar/trunk_identify.h"

#include "config/global_number.h"
#include "foundation/constants.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "registrar/digest.h"
#include "registrar/trunk.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "transport/hostport.h"

namespace {

constexpr int rule_count = 8;
const str direction_outgoing("o");
// The order is the priority, strongest first, and each position must agree with the index that
// find_trunk uses in found.
const char* const rule_lines[rule_count] = {
    "Identify trunk (IP address and DID match) %s",
    "Identify trunk (IP address and from match) %s",
    "Identify trunk (IP address and user match) %s",
    "Identify trunk (IP address/port and domain match) %s",
    "Identify trunk (IP address and domain match) %s",
    "Identify trunk (IP address/port match) %s",
    "Identify trunk (IP address match) %s",
    "Identify trunk (domain name match) %s"};

struct request_facts {
  str host;  // of the Request-URI, lower case
  str user;
  bool host_is_address = false;
  str from_user;
  str from_host;
  int transport = 0;
  str source_address;  // text, IPv6 without brackets
  int source_port = 0;
};

struct address_match {
  bool address = false;
  bool port = false;
};

// Tells an address match from an address and port match; the transport must agree in both. With
// entries for ports 5060 and 5070 of one host, a request from 5070 sets address at the first and
// port at the second, so the search can't stop at the first address hit.
address_match match_trusted(const trunk& t, const request_facts& r) {
  address_match m;
  for (const trunk::trusted_address& entry : t.trusted_parsed) {
    if (entry.transport != r.transport || entry.host != r.source_address)
      continue;
    m.address = true;
    if (entry.port == r.source_port) {
      m.port = true;
      break;
    }
  }
  return m;
}

bool domain_matches(const trunk& t, const request_facts& r) {
  // A trunk that lists c_localhost among its domains matches whatever host the request names.
  return t.domain_names.count(r.host) != 0 ||
         t.domain_names.count(c_localhost) != 0;
}

// Whether the request comes from the trunk's registrar: its host when that
// is an address, or where its last registration answer came from. Anybody
// can send a request for the trunk's domain.
bool from_registrar(const trunk& t, const sip_packet& request) {
  const str& source = request.source.address;
  // Without this test an empty source would equal the empty registrar_source of a trunk that has
  // not registered yet.
  if (source.empty()) return false;
  if (source == t.registrar_source) return true;
  str host = hostport_host(t.registrar);
  // A registrar given as a host name is not resolved here; it can match only through
  // registrar_source above.
  return !host.empty() && !is_host_name(host) && ip_from_text(host) == source;
}

bool did_matches(const trunk& t, const request_facts& r) {
  if (t.did_numbers.empty()) return false;
  // The dialled number is brought to global form with this trunk's own country and area codes, so
  // the same user part can give different numbers for different trunks.
  str number = global_number_formatter(t.country_code, t.area_code, r.user);
  return t.did_numbers.count(number) != 0;
}

void log_rule(int level, const char* line, const str& name) {
  if (log_enabled(log_trunk, level))
    log_write(log_trunk, level, str::format(line, &name), str::null);
}

}  // namespace

str find_trunk(const sip_packet& request) {
  assert_locked(srv_run_mutex, "find_trunk");
  // A line parameter comes from a Contact this system registered, so it names one trunk directly,
  // even one whose direction is "o". An unknown line falls through to the scan.
  str line = request.request_uri.param(str("line"));
  if (!line.empty()) {
    auto it = trunk::find_from_index(trunk::index_hash, line);
    if (it != srvtrunks.end()) {
      log_rule(5, "Identify trunk (line match) %s", it->first);
      return it->first;
    }
  }
  request_facts r;
  r.host = to_lower(request.request_uri.host());
  r.user = request.request_uri.user();
  r.host_is_address = !is_host_name(r.host);
  r.from_user = request.from.get_uri().user();
  r.from_host = to_lower(request.from.get_uri().host());
  r.transport = request.transport;
  r.source_address = ip_to_text(request.source.address, 0);
  r.source_port = request.source.port;
  str found[rule_count];
  // Later trunks overwrite earlier ones under the same rule, so among equals the last in map order
  // wins.
  for (const auto& [name, t] : srvtrunks) {
    if (t.direction == direction_outgoing) continue;
    address_match a = match_trusted(t, r);
    // Every rule but the last needs the address; the last needs a trunk
    // without trusted addresses.
    bool no_trusted = t.trusted.empty();
    // An empty trusted set can't give an address match, so the address rules and the last rule
    // never apply to the same trunk.
    if (!a.address && !no_trusted) continue;
    bool domain = domain_matches(t, r);
    if (a.address) {
      // The account as user part counts only when the request is addressed to an IP address rather
      // than to a domain.
      bool user =
          !t.account.empty() && t.account == r.user && r.host_is_address;
      bool from = !t.account.empty() && !t.registrar.empty() &&
                  t.account == r.from_user && t.registrar == r.from_host;
      if (did_matches(t, r)) found[0] = name;
      if (from) found[1] = name;
      if (user) found[2] = name;
      if (a.port && domain) found[3] = name;
      if (domain) found[4] = name;
      if (a.port) found[5] = name;
      found[6] = name;
    }
    if (domain && no_trusted && from_registrar(t, request)) found[7] = name;
  }
  // Priority beats scan order: if one trunk matches by address alone (6) and another by address
  // and domain (4), the second is returned.
  for (int i = 0; i < rule_count; ++i)
    if (!found[i].empty()) {
      log_rule(5, rule_lines[i], found[i]);
      return found[i];
    }
  if (log_enabled(log_trunk, 8))
    log_write(log_trunk, 8,
              str::format("Could not find a trunk (%d trunks)",
                          int(srvtrunks.size())),
              str::null);
  return str();
}

// True when neither the line parameter nor a trusted address ties the request to the trunk. An
// empty or unknown name gives false.
bool trunk_by_domain_only(const str& trunk_name, const sip_packet& request) {
  assert_locked(srv_run_mutex, "trunk_by_domain_only");
  if (trunk_name.empty()) return false;
  auto it = srvtrunks.find(trunk_name);
  if (it == srvtrunks.end()) return false;
  str line = request.request_uri.param(str("line"));
  if (!line.empty() && trunk::find_from_index(trunk::index_hash, line) == it)
    return false;
  // Only the three fields that match_trusted reads are filled in.
  request_facts r;
  r.transport = request.transport;
  r.source_address = ip_to_text(request.source.address, 0);
  r.source_port = request.source.port;
  return !match_trusted(it->second, r).address;
}

bool challenge_trunk_request(const str& trunk_name, sip_packet& request) {
  trunk* t = find_srv_trunk(trunk_name);
  if (!t) return false;
  digest_credentials creds;
  creds.username = t->username;
  creds.password = t->password;
  // The nonces move into the credentials for the call and back afterwards, without being copied.
  // Meanwhile the trunk's own set is empty.
  creds.nonces.swap(t->nonces);
  bool answered = challenge_with_credentials(creds, request);
  // Looked up again because the old pointer would dangle if the trunk were removed during the
  // call. In that case the nonces go away with creds.
  t = find_srv_trunk(trunk_name);
  if (t) t->nonces.swap(creds.nonces);
  return answered;
}

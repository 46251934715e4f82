#include "registrar/register.h"

#include <tuple>
#include <utility>
#include <vector>

#include "bus/registration_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "registrar/bindings.h"
#include "registrar/digest.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/dispatch.h"
#include "transport/sip_connection.h"
#include "transport/via.h"

int reg_min_expires = 0;
int reg_max_expires = 0;

namespace {

// Settings read here.

// Removal delays of a binding, in seconds.
constexpr int removal_grace_s = 15;     // new binding, challenge, refusal
constexpr int removal_soon_s = 1;       // not found, checked, refused
constexpr int expiry_margin_s = 15;     // after the granted expiry
constexpr int reauth_base = 96;         // accepted requests between checks
constexpr int reauth_spread_mask = 63;  // ... plus 0 to 63
constexpr int advertised_spread = 5;    // advertised expiry: granted -2..+2
constexpr int advertised_offset = 2;
constexpr int retry_after_refused_s = 3600;

const str default_register_expiry("3600");
const str reason_ok("Ok");
const str reason_not_found("Not Found");
const str header_supported("Supported");
const str compact_supported("k");
const str header_proxy_require("Proxy-Require");
const str header_user_agent("User-Agent");
const str header_www_contact("WWW-Contact");
const str header_event("Event");
const str compact_event("o");
const str header_require("Require");
const str header_date("Date");
const str header_retry_after("Retry-After");
const str param_expires("expires");
const str param_instance("+sip.instance");
const str param_reg_id("reg-id");
const str param_received("received");
const str param_rport("rport");
const str tag_outbound("outbound");
const str tag_eventlist("eventlist");
const str package_dialog("dialog");
const str method_register("REGISTER");
const str star("*");
const str contact_placeholder(
    "<sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>");

bool is_stream(int transport) {
  return transport == transport_tcp || transport == transport_tls;
}

// The text before the first ";", trimmed.
str before_params(const str& item) {
  int semi = item.find(str(";"));
  return trim(semi < 0 ? item : item.left(semi), str::lws);
}

// Whether a comma list holds the tag (parameters cut, any case). An item
// that is empty after trimming ends the scan.
bool list_has_tag(const str& list, const str& tag, bool stop_at_empty) {
  int start = 0;
  int n = list.length();
  while (start <= n) {
    int comma = list.substr(start).find(str(","));
    str item = comma < 0 ? list.substr(start) : list.substr(start, comma);
    str word = before_params(item);
    if (word.empty() && stop_at_empty) return false;
    if (word.equals_nocase(tag)) return true;
    if (comma < 0) break;
    start += comma + 1;
  }
  return false;
}

// Event package (lower case) and parameters of a SUBSCRIBE's Event header.
void read_event(const sip_packet& request, str& package, str& params) {
  str event = request.get_header(header_event, compact_event);
  int semi = event.find(str(";"));
  if (semi < 0) {
    package = to_lower(trim(event, str::lws));
    params = str();
  } else {
    package = to_lower(trim(event.left(semi), str::lws));
    params = trim(event.substr(semi + 1), str::lws);
  }
}

// The phone's web address: a WWW-Contact value (https preferred), else a
// Contact of the http or https scheme (https preferred).
str web_contact(const sip_packet& request) {
  str found;
  for (const str& value :
       request.get_header_values(header_www_contact, str::null, true)) {
    str text = name_addr(value).get_uri().to_string();
    if (found.empty())
      found = text;
    else if (text.left(5) == "https")
      found = text;
  }
  if (!found.empty()) return found;
  for (const name_addr& contact : request.contacts) {
    if (contact.get_uri().is_sip() || contact.is_star()) continue;
    str text = contact.to_string();
    if (text.left(1) == "<" && text.length() >= 2)
      text = text.substr(1, text.length() - 2);
    int colon = text.find(str(":"));
    str scheme = colon < 0 ? text : text.left(colon);
    if (scheme == "http" || scheme == "https") {
      if (found.empty() || scheme == "https") found = text;
    }
  }
  return found;
}

int clamp_expiry(int value) {
  if (value < reg_min_expires) return reg_min_expires;
  if (value > reg_max_expires) return reg_max_expires;
  return value;
}

void load_expiry_limits() {
  reg_min_expires = get_setting(setting_min_expires).to_int();
  if (reg_min_expires < 1) reg_min_expires = 1;
  reg_max_expires = get_setting(setting_max_expires).to_int();
  if (reg_max_expires < reg_min_expires) reg_max_expires = reg_min_expires;
}

// Marks the binding's Call-ID on the TCP or TLS connection of the source.
void attach_to_connection(const reg_in& binding, bool echo) {
  if (!is_stream(binding.transport)) return;
  auto it = sip_connections.find(ip_port_to_text(binding.source));
  if (it == sip_connections.end()) return;
  it->second->registration_keys.insert(binding.call_id);
  if (echo) it->second->echo_keep_alive = true;
}

// A plain binding of the address of record: the same To URI, no event.
bool same_address_of_record(const reg_in& a, const reg_in& b) {
  return a.event.empty() && b.event.empty() &&
         a.to.get_uri().to_string() == b.to.get_uri().to_string();
}

// Whether two plain bindings of one address of record name the same phone:
// the same Contact URI, or the same +sip.instance.
bool same_phone(const reg_in& a, const reg_in& b) {
  if (a.route_set.empty() || b.route_set.empty()) return false;
  if (!a.instance.empty() && a.instance == b.instance) return true;
  return a.route_set.back().get_uri().to_string() ==
         b.route_set.back().get_uri().to_string();
}

// Call-IDs of the other plain bindings of b's address of record that name
// the same phone, from whatever place: a REGISTER under a new Call-ID
// replaces them (RFC 3261 10.3, RFC 5626), so a phone that restarted
// behind NAT on a new port leaves no stale binding behind. A binding whose
// request still waits (for the policy or the application's answer) stays:
// removing it would leave that request unanswered for good, as its
// retransmissions are absorbed; its own 200 replaces the others in turn.
std::vector<str> replaced_bindings(const reg_in& b) {
  std::vector<str> out;
  if (!b.event.empty() || b.route_set.empty() || b.transport == 0) return out;
  str aor = b.to.get_uri().to_string();
  for (auto it = aor2regs.lower_bound(aor);
       it != aor2regs.end() && it->first == aor; ++it) {
    const str& id = it->second;
    if (id == b.call_id) continue;
    auto other = reg_ins.find(id);
    if (other == reg_ins.end()) continue;
    if (!other->second.policy_waiting.empty() ||
        !other->second.response_waiting.empty())
      continue;
    if (same_address_of_record(other->second, b) &&
        same_phone(other->second, b))
      out.push_back(id);
  }
  return out;
}

}  // namespace

str header_values_joined(const sip_packet& request, const str& name,
                         const str& compact) {
  str joined;
  for (const str& value : request.get_header_values(name, compact, false)) {
    if (!joined.empty()) joined += ",";
    joined += value;
  }
  return joined;
}

str eventlist_require(const sip_packet& request) {
  str package, params;
  read_event(request, package, params);
  if (package != package_dialog) return str();
  for (const str& value :
       request.get_header_values(header_supported, compact_supported, true))
    if (before_params(value).equals_nocase(tag_eventlist)) return tag_eventlist;
  return str();
}

namespace {

// Route set, event and contact of one REGISTER or SUBSCRIBE; the binding
// takes them only once the request has passed the credential check, so that
// a refused request cannot redirect the device's requests.
struct register_view {
  bool subscribe = false;
  std::vector<name_addr> routes;
  str event;
  str event_params;
  str place;         // transport, address and port of the source
  str contact_text;  // the Record-Routes and the Contact, as one text
};

register_view read_register_view(const sip_packet& request,
                                 const name_addr& contact) {
  register_view v;
  v.subscribe = request.method != method_register;
  if (!v.subscribe) {
    v.routes.assign(1, contact);
  } else {
    read_event(request, v.event, v.event_params);
    v.routes = request.record_routes;
    v.routes.push_back(contact);
  }
  v.place = transport_ip_port_to_text(request.transport, request.source);
  if (!v.subscribe) {
    v.contact_text = contact.to_string();
  } else {
    for (const name_addr& rr : request.record_routes) {
      v.contact_text += rr.to_string();
      v.contact_text += ",";
    }
    v.contact_text += contact.to_string();
  }
  return v;
}

// Keeps the request until the application's policy for the binding
// arrives, asking for it once; the oldest waiting request goes beyond the
// limit.
void wait_for_policy(reg_in& b, sip_packet& request) {
  if (!b.policy_asked) {
    soap_get_register_policy(
        request.call_id,
        transport_ip_port_to_text(request.transport, request.source),
        request.from.to_string(), request.to.to_string());
    b.policy_asked = true;
  }
  b.policy_waiting.push_back(request);
  if (static_cast<int>(b.policy_waiting.size()) > binding_waiting_limit) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4,
                str::format("Security has %d pending packets",
                            static_cast<int>(b.policy_waiting.size())),
                str::null);
    b.policy_waiting.pop_front();
  }
}

// Challenges the request or takes its credentials; false when it was
// challenged (and answered). A passed check starts a new countdown.
bool check_register_credentials(reg_in& b, sip_packet& request, bool moved) {
  if (challenge_registration(b.auth, request)) {
    // A registered device keeps its removal time when a request from
    // another place or Contact is challenged: that request may not be the
    // device's.
    if (!moved || !b.answered)
      b.set_removal(rtimestamp::from_s(removal_grace_s));
    return false;
  }
  b.set_removal(rtimestamp::from_s(removal_soon_s));
  b.reauth_countdown = (random32() & reauth_spread_mask) + reauth_base;
  b.send_date = true;
  return true;
}

// Whether the binding is a flow (RFC 5626 outbound, or a NAT keep-alive the
// settings ask for); a stream flow is marked on its connection.
void choose_flow(reg_in& b, const sip_packet& request, const name_addr& contact,
                 const str& supported) {
  if (!b.outbound && list_has_tag(supported, tag_outbound, true))
    b.outbound = true;
  if (b.outbound) {
    b.flow = true;
    attach_to_connection(b, true);
    return;
  }
  b.flow = false;
  int vias = static_cast<int>(request.vias.size());
  bool examine =
      vias == 1 ||
      (vias > 1 && get_setting(setting_register_via_count) != str::f);
  if (!examine) return;
  if (is_stream(b.transport)) {
    b.flow = get_setting(setting_nat_tcp).is_number() ||
             !contact.param(param_reg_id).empty();
    if (b.flow) attach_to_connection(b, false);
  } else {
    const str& top = request.vias.front();
    b.flow = !via_param(top, param_received).empty() ||
             !via_param(top, param_rport).empty();
  }
}

// The expiry the request asks for (a NAT flow's setting in its place) and
// the Contact's instance.
str requested_expiry(const reg_in& b, const sip_packet& request,
                     const name_addr& contact, bool subscribe, str& instance) {
  str expiry;
  if (!subscribe) {
    expiry = contact.param(param_expires);
    if (expiry.empty()) expiry = request.expires;
    if (expiry.empty()) expiry = default_register_expiry;
    instance = contact.param(param_instance);
  } else {
    expiry = request.expires;
  }
  if (b.flow && !b.outbound) {
    str nat = get_setting(b.transport == transport_udp ? setting_nat_udp
                                                       : setting_nat_tcp);
    if (nat.is_number() && expiry.to_int() != 0) expiry = trim(nat, str::lws);
  }
  return expiry;
}

// Keeps the request until the application answers it; the oldest waiting
// request goes beyond the limit.
void wait_for_answer(reg_in& b, const sip_packet& request) {
  b.response_waiting.push_back(request);
  if (static_cast<int>(b.response_waiting.size()) > binding_waiting_limit) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4,
                str::format("%d registration messages pending",
                            static_cast<int>(b.response_waiting.size())),
                str::null);
    b.response_waiting.pop_front();
  }
}

// One admitted Contact of the request: policy, credentials, flow and
// expiry; a request like the last one is answered here, any other goes to
// the application.
void receive_register_contact(reg_in& b, sip_packet& request,
                              const name_addr& contact, const str& www) {
  bool is_star = contact.is_star();
  if (request.to.tag().empty())
    request.to.set_tag(str::format("%d", random32()));
  if (b.from.get_uri().empty()) {
    index_binding(b, false);
    b.from = request.from;
    index_binding(b, true);
  }
  if (b.call_id.empty()) b.call_id = request.call_id;
  if (b.to.get_uri().empty()) {
    b.to = request.to;
    index_address_of_record(b);
  }
  register_view v = read_register_view(request, contact);
  if (!b.policy_known) {
    wait_for_policy(b, request);
    return;
  }
  if (!b.found) {
    answer_request(request, sip_not_found, reason_not_found);
    b.set_removal(rtimestamp::from_s(removal_soon_s));
    return;
  }
  // A change of place or contact from the last request passed on is
  // checked whatever the countdown.
  bool moved =
      !b.last_request[0].empty() &&
      (b.last_request[0] != v.place || b.last_request[3] != v.contact_text);
  bool checked = false;
  if (b.reauth_countdown <= 0 || moved || is_star) {
    checked = true;
    if (!check_register_credentials(b, request, moved)) return;
  }
  request.authenticated = true;
  --b.reauth_countdown;
  b.route_set = std::move(v.routes);
  b.event = v.event;
  b.event_params = v.event_params;
  b.local_socket = request.local_socket;
  move_registration(b, request);
  str supported =
      header_values_joined(request, header_supported, compact_supported);
  str proxy_require =
      header_values_joined(request, header_proxy_require, str::null);
  str agent = request.get_header(header_user_agent);
  if (!agent.empty()) b.user_agent = agent;
  choose_flow(b, request, contact, supported);
  str instance;
  str expiry = requested_expiry(b, request, contact, v.subscribe, instance);
  b.instance = instance;
  std::array<str, binding_request_key_size> key = {v.place,
                                                   request.from.to_string(),
                                                   request.to.to_string(),
                                                   v.contact_text,
                                                   b.event,
                                                   b.event_params,
                                                   instance,
                                                   www,
                                                   b.user_agent,
                                                   supported,
                                                   proxy_require};
  if (!checked && key == b.last_request && expiry.to_int() > 0) {
    soap_rru(request.call_id, request.cseq, expiry);
    b.expires = clamp_expiry(expiry.to_int());
    b.send_register_ok(request, eventlist_require(request));
  } else {
    load_expiry_limits();
    wait_for_answer(b, request);
    soap_register_request(
        v.place, request.from.to_string(), request.to.to_string(),
        request.call_id, request.cseq, expiry, v.contact_text, b.event,
        b.event_params, instance, www, b.user_agent, supported, proxy_require);
  }
  b.last_request = key;
}

}  // namespace

void reg_in::receive_register(sip_packet& request) {
  if (!removal.is_armed()) set_removal(rtimestamp::from_s(removal_grace_s));
  str www = web_contact(request);
  // The receive path admits one sip or sips Contact, or a lone "*"; only
  // the first admitted Contact counts.
  for (name_addr& contact : request.contacts) {
    if (!contact.is_star() && !contact.get_uri().is_sip()) continue;
    receive_register_contact(*this, request, contact, www);
    return;
  }
}

void reg_in::send_register_ok(const sip_packet& request, const str& require) {
  // The binding goes a little after its granted expiry.
  set_removal(rtimestamp::from_s(expires == 0 ? 0 : expires + expiry_margin_s));
  if (!answered) {
    index_binding(*this, false);
    answered = true;
    index_binding(*this, true);
  }
  // The expiry advertised is spread around the granted one.
  int advertised = expires == 0 ? 0
                                : expires + (random32() % advertised_spread) -
                                      advertised_offset;
  sip_packet ok = make_answer(request, sip_ok, reason_ok);
  str advertised_text = str::format("%d", advertised);
  // A subscription's expiry in Expires; a registration's on each Contact.
  if (!event.empty()) {
    // The message's Expires field is written once; a generic header of the
    // same name would repeat it.
    ok.expires = advertised_text;
    // The 2xx's tag names the subscription's dialog; its Expires is what
    // the NOTIFYs count down.
    to = ok.to;
    subscription_end = rtimestamp::now();
    subscription_end += rtimestamp::from_s(advertised);
    ok.contacts.assign(1, name_addr(contact_placeholder));
  } else if (expires > 0) {
    for (const name_addr& c : request.contacts) {
      if (c.is_star()) continue;
      name_addr bound = c;
      bound.clear_params();
      bound.set_param(param_expires, advertised_text);
      bound.rebuild();
      ok.contacts.push_back(bound);
    }
  }
  if (outbound) ok.set_header(header_require, tag_outbound);
  // A Date after each credential check.
  if (send_date) {
    ok.set_header(
        header_date,
        http_date(static_cast<unsigned>(time_ms_to_seconds(time_ms_now()))));
    send_date = false;
  }
  if (!require.empty()) ok.set_header(header_require, require);
  ok.local_socket = local_socket;
  dispatch_send(ok);
}

void reg_in::register_response(unsigned cseq, int code, const str& explanation,
                               int granted) {
  assert_locked(srv_run_mutex, "reg_in::register_response");
  // The request waiting for this answer.
  auto it = response_waiting.begin();
  while (it != response_waiting.end() && it->cseq != cseq) ++it;
  if (it == response_waiting.end()) {
    if (log_enabled(log_sip, 4))
      log_write(
          log_sip, 4,
          str::format("RegisterResponse %d not found", static_cast<int>(cseq)),
          str::null);
    return;
  }
  sip_packet request = *it;
  response_waiting.erase(it);
  if (code <= 299) {
    bool star_request =
        !request.contacts.empty() && request.contacts[0].is_star();
    expires = star_request ? 0 : granted;
    if (star_request) {
      // Every other plain binding of the address of record goes as well.
      std::vector<str> others;
      for (const auto& [id, b] : reg_ins)
        if (id != call_id && same_address_of_record(b, *this))
          others.push_back(id);
      str own = call_id;
      for (const str& id : others) remove_registration(id);
      auto self = reg_ins.find(own);
      if (self == reg_ins.end()) return;
      self->second.send_register_ok(request, eventlist_require(request));
      return;
    }
    str own = call_id;
    if (expires > 0)
      for (const str& id : replaced_bindings(*this)) remove_registration(id);
    auto self = reg_ins.find(own);
    if (self == reg_ins.end()) return;
    self->second.send_register_ok(request, eventlist_require(request));
    return;
  }
  // A refusal; a 4xx asks the device to wait before it tries again.
  sip_packet refusal = make_answer(request, code, explanation);
  if (code >= 400 && code <= 499)
    refusal.set_header(header_retry_after,
                       str::format("%d", retry_after_refused_s));
  refusal.local_socket = local_socket;
  dispatch_send(refusal);
  set_removal(rtimestamp::from_s(removal_soon_s));
}

void remove_all_bindings(sip_packet& request) {
  receive_register_request(
      request, registration_address_key(request.transport, request.source));
}

/*
 * Builds requests to registered devices and finds the binding behind a request coming from one.
 * send_notify and send_message assemble a packet and end in send_request, which adds route, next
 * hop, socket and credentials of the binding before dispatch_send. The lookups rely on reg_ins,
 * keyed by Call-ID, and on ipadr_user2regs, an index by address and user that leads back to it.
 */
#include "registrar/requests.h"

#include "bus/dialog_event_messages.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "registrar/bindings.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"

namespace {

const str method_notify("NOTIFY");
const str header_event("Event");
const str header_subscription_state("Subscription-State");
const str state_terminated("terminated;reason=noresource");
const str package_tapi("x-tapi");
const str type_tapi("application/x-tapi");
const str contact_placeholder(
    "<sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>");

void add_body(sip_packet& request, const str& type, const str& body) {
  // The content type is set even when the body is empty; only the body part is then left out.
  request.content_type = type;
  if (!body.empty()) request.bodies().push_back({type, body});
}

}  // namespace

void reg_in::send_request(sip_packet& request) {
  if (route_set.empty()) {
    if (log_enabled(log_sip, 5))
      log_write(log_sip, 5, str("Empty Route set, not sending NOTIFY"),
                str::null);
    return;
  }
  // Loose routing: the Contact, last in the route set, is the Request-URI;
  // strict routing: the first route is.
  request.routes = route_set;
  // With the route set p1, p2, contact, a loose p1 gives Request-URI contact and routes p1, p2; a
  // strict p1 gives Request-URI p1 and routes p2, contact. The edits work on the request's copy,
  // so the binding's route_set stays whole for the next request. A single entry ends up as the
  // Request-URI with no routes either way.
  if (route_set.front().get_uri().has_param(str("lr"))) {
    request.request_uri = request.routes.back().get_uri();
    request.routes.pop_back();
    request.strict_route = false;
  } else {
    request.request_uri = request.routes.front().get_uri();
    request.routes.erase(request.routes.begin());
    request.strict_route = true;
  }
  // A flow is reached through the address its requests came from.
  if (flow) {
    str proxy("sip:");
    proxy += ip_port_to_text(source);
    proxy += ";transport=";
    proxy += transport_name(transport);
    request.outbound_proxy = proxy;
    if (log_enabled(log_sip, 9))
      log_write(
          log_sip, 9,
          str::format("Using outbound proxy %s because of flow-label", &proxy),
          str::null);
  }
  // The binding's socket and credentials.
  request.local_socket = local_socket;
  request.auth_username = auth.username;
  request.auth_password = auth.password;
  dispatch_send(request);
}

void reg_in::send_notify(const str& package, const str& content_type,
                         const str& body) {
  // The binding's own subscription, or a dialog of the package's own.
  bool own = package == event;
  str id = own ? call_id : notify_call_id(package);
  dialog_cseqs_set(id);
  // The binding keeps To and From as the device sent them. The server is the sender now, so they
  // are passed in swapped order.
  sip_packet notify(method_notify, to, from, id, method_notify);
  notify.contacts.push_back(name_addr(contact_placeholder));
  notify.set_header(header_event, package);
  add_body(notify, content_type, body);
  // Active while the subscription runs, else terminated without a To tag.
  if (own && removal.is_armed()) {
    // The seconds left are counted at sending time: 10 s into a subscription of 3600 s gives 3590.
    // Past the end the value is held at 0, since a negative expiry is not valid.
    int64_t left = rtimestamp::to_s(subscription_end - rtimestamp::now());
    notify.set_header(
        header_subscription_state,
        str::format("active;expires=%d", int(left > 0 ? left : 0)));
  } else {
    notify.set_header(header_subscription_state, state_terminated);
    notify.to.set_tag(str());
    notify.to.rebuild();
  }
  send_request(notify);
}

void reg_in::send_message(const str& method, const str& to_text,
                          const str& from_text, const str& id,
                          const str& content_type, const str& body,
                          const std::map<str, str>& headers) {
  name_addr sender(from_text);
  // SIP requires a From tag. One supplied by the application is kept, so that it can go on with a
  // dialog it already knows.
  if (sender.tag().empty())
    sender.set_tag(str::format("%u", secret_random32()));
  sip_packet request(method, sender, name_addr(to_text), id, method);
  for (const auto& [name, value] : headers) request.set_header(name, value);
  request.contacts.push_back(name_addr(contact_placeholder));
  add_body(request, content_type, body);
  send_request(request);
}

// Walks the index entries of one address and user. They are ordered by address key, user and
// Call-ID, so the entries of a pair lie together and the loop can stop at the first that differs.
str registration_of_request(const sip_packet& request) {
  str key = registration_address_key(request.transport, request.source);
  str user = request.from.get_uri().user();
  str found, plain;
  int matches = 0, plain_matches = 0;
  // A phone that subscribes from the port it registered from has several
  // bindings of its user there; its one REGISTER binding names it.
  for (auto it = ipadr_user2regs.lower_bound({key, user, str()});
       it != ipadr_user2regs.end() && std::get<0>(*it) == key &&
       std::get<1>(*it) == user;
       ++it) {
    auto b = reg_ins.find(std::get<2>(*it));
    // An index entry counts only if its binding still exists and that binding's From user is the
    // one asked for.
    if (b == reg_ins.end() || b->second.from.get_uri().user() != user) continue;
    found = b->first;
    ++matches;
    // A SUBSCRIBE still being challenged has no package yet: only an
    // answered binding counts as a registration.
    if (b->second.event.empty() && b->second.answered) {
      plain = b->first;
      ++plain_matches;
    }
  }
  // A single match is returned even if it is unanswered or a subscription. One answered REGISTER
  // binding beside two subscriptions gives 3 matches and 1 plain, so the plain one wins; two
  // answered REGISTER bindings stay ambiguous.
  if (matches == 1) return found;
  if (matches > 1 && plain_matches == 1) return plain;
  if (matches > 1 && log_enabled(log_sip, 5))
    log_write(log_sip, 5,
              str("Cannot determine from what registration the request was "
                  "sent"),
              str::null);
  return str();
}

// Returning false means that no answer has been sent, so the caller still has to deal with the
// request.
bool receive_tapi_notify(sip_packet& request) {
  auto it = reg_ins.find(request.call_id);
  if (it == reg_ins.end()) return false;
  const reg_in& b = it->second;
  if (b.event != package_tapi) return false;
  if (b.transport != request.transport || b.source != request.source)
    return false;
  if (!trim(request.content_type, str::lws).equals_nocase(type_tapi))
    return false;
  answer_request(request, sip_ok, str("Ok"));
  const auto& bodies = request.bodies();
  // The device already has its 200 at this point, so the outcome of passing the text up cannot
  // change the answer. Only the first body is used.
  if (!bodies.empty()) soap_tapi(request.call_id, bodies.front().text);
  return true;
}

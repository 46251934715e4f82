#include "transport/dispatch.h"

#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/text_util.h"
#include "sip/content_types.h"
#include "sip/methods.h"
#include "sip/params.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/dispatch_hooks.h"
#include "transport/hostport.h"
#include "transport/request_limits.h"
#include "transport/send_packet.h"
#include "transport/sip_ports.h"
#include "transport/via.h"

namespace {

// Settings read here.

// Setting keys that name the address of an AdminEmail.
const str email_address_change("email_address_change");
const str email_cpu_limit("email_cpu_limit");

// Answers that only dispatch gives.
const str reason_expecting_one_contact("Expecting One Contact");
const str header_unsupported("Unsupported");
const str header_subject("Subject");
const str compact_subject("s");
const str compact_event("o");
const str event_ua_profile("ua-profile");
const str cpu_limit_subject("CPU Limit");
const str loopback_trunk_name("lo");
// Methods an OPTIONS answer lists, and the body type it accepts.
const str allow_all_methods(
    "INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE, OPTIONS, MESSAGE, "
    "SUBSCRIBE, NOTIFY, PUBLISH, REGISTER");
const str accept_sdp("application/sdp");

constexpr int to_tag_length = 10;
constexpr int invite_tag_length = 10;
// The CPU-limit e-mail goes out at most this often.
constexpr int cpu_email_interval_s = 60;
rtimestamp last_cpu_email;
// The log line of a call refused for the processor load: once a minute.
constexpr int cpu_log_interval_s = 60;
constexpr int cpu_log_level = 2;
rtimestamp last_cpu_log;

bool method_is(const sip_packet& m, const str& method) {
  return m.method == method;
}

// Methods that a dialog or the system handles; any other gets 501.
bool known_method(const str& method) {
  static const str* const known[] = {
      &m_invite,    &m_ack,    &m_cancel,   &m_bye,     &m_prack,
      &m_update,    &m_refer,  &m_info,     &m_message, &m_publish,
      &m_subscribe, &m_notify, &m_register, &m_options};
  for (const str* k : known)
    if (method == *k) return true;
  return false;
}

// The option tags of Require that the system does not support, joined by
// ", "; empty when all are supported.
str unsupported_requirements(const sip_packet& request) {
  std::vector<str> supported = sip_split_list(c_supported_list);
  str out;
  for (const str& tag : request.get_header_values(c_require, str::null, true)) {
    bool known = false;
    for (const str& s : supported)
      if (tag.equals_nocase(s)) known = true;
    if (known || tag.empty()) continue;
    if (!out.empty()) out += ", ";
    out += tag;
  }
  return out;
}

// "ua-profile" when the Event header's package is that, compared as the
// text before the first ";", trimmed and lower-cased.
bool is_pnp_event(const str& event) {
  str package = event;
  int semi = 0;
  while (semi < package.length() && package[semi] != ';') ++semi;
  return to_lower(trim(package.left(semi), str::lws)) == event_ua_profile;
}

bool sip_contact(const name_addr& contact) {
  if (contact.is_star()) return false;
  return contact.get_uri().is_sip();
}

void handle_register(sip_packet& request) {
  const std::vector<name_addr>& contacts = request.contacts;
  if (contacts.size() == 1 && sip_contact(contacts[0])) {
    dispatch_hooks.receive_register(
        request, registration_address_key(request.transport, request.source));
    return;
  }
  bool star = false;
  for (const name_addr& c : contacts)
    if (c.is_star()) star = true;
  if (star) {
    // RFC 3261 section 10.3 step 6: "*" stands alone, with Expires 0.
    str expires = trim(request.expires, str::lws);
    bool zero = expires.is_number() && expires.to_int() == 0;
    if (method_is(request, m_register) && contacts.size() == 1 && zero) {
      dispatch_hooks.remove_all_bindings(request);
    } else {
      answer_request(request, sip_bad_request, c_bad_request);
    }
    return;
  }
  answer_request(request, sip_server_internal_error,
                 reason_expecting_one_contact);
}

void handle_message(sip_packet& request) {
  str trunk = dispatch_hooks.find_trunk(request);
  if (!trunk.empty() &&
      dispatch_hooks.challenge_with_credentials(trunk, request))
    return;
  if (!request.authenticated && is_configuration_type(request.content_type)) {
    answer_request(request, sip_forbidden, c_authentication_required);
    return;
  }
  const std::vector<sip_body>& bodies = request.bodies();
  str body = bodies.empty() ? str::null : bodies[0].text;
  str registration = dispatch_hooks.registration_of_request(request);
  bool taken = dispatch_hooks.soap_message(
      request.from.to_string(), request.to.to_string(), request.content_type,
      body, request.get_header(header_subject, compact_subject), registration);
  if (taken)
    answer_request(request, sip_ok, c_ok);
  else
    answer_request(request, sip_not_implemented, c_not_supported);
}

void refuse_with_retry(const sip_packet& request) {
  sip_packet answer =
      make_answer(request, sip_service_unavailable, c_service_unavailable);
  answer.set_header(c_retry_after, str(limit_retry_after_s, 1));
  dispatch_send(answer);
}

// A new INVITE: limits, then a call port of its own.
void handle_new_invite(sip_packet& request, const str& key) {
  if (!request.from_loopback && transport_is_udp(request.transport) &&
      invite_flood_refused(request.source.address,
                           get_setting(setting_max_udp_invite).to_int())) {
    if (log_enabled(log_sip, 5)) {
      str source = ip_port_to_text(request.source);
      log_write(log_sip, 5,
                str::format("INVITE flood from %s: call refused", &source),
                str::null);
    }
    refuse_with_retry(request);
    return;
  }
  int load = dispatch_hooks.cpu_load_percent();
  int limit = get_setting(setting_performance_limit).to_int();
  if (cpu_limit_refused(load, limit)) {
    rtimestamp now = rtimestamp::now();
    if (last_cpu_email.is_zero() ||
        now - last_cpu_email >= rtimestamp::from_s(cpu_email_interval_s)) {
      last_cpu_email = now;
      dispatch_hooks.soap_admin_email(
          email_cpu_limit, cpu_limit_subject,
          str::format("The processor load is %d%%, above the limit of %d%%: "
                      "new calls are refused.\r\n",
                      load, limit));
    }
    if (last_cpu_log.is_zero() ||
        now - last_cpu_log >= rtimestamp::from_s(cpu_log_interval_s)) {
      last_cpu_log = now;
      if (log_enabled(log_sip, cpu_log_level))
        log_write(log_sip, cpu_log_level,
                  str::format("Processor load %d%% above the limit of %d%%: "
                              "new call refused",
                              load, limit),
                  str::null);
    }
    refuse_with_retry(request);
    return;
  }
  if (request.max_forwards <= 0 &&
      setting_switched_on(get_setting(setting_loop_detection))) {
    answer_request(request, sip_too_many_hops, sip_reason(sip_too_many_hops));
    return;
  }
  int index = dispatch_hooks.call_port_allocate(key);
  if (index < 0) {
    refuse_with_retry(request);
    return;
  }
  // Only the core's own loopback road marks a request as the loopback
  // trunk's; no text of a request from a socket can.
  str trunk = request.from_loopback ? loopback_trunk_name
                                    : dispatch_hooks.find_trunk(request);
  str outbound_proxy;
  if (transport_is_udp(request.transport) && !request.vias.empty() &&
      !via_matches_source(request.vias[0], request.source)) {
    outbound_proxy = "sip:";
    outbound_proxy += ip_port_to_text(request.source);
    outbound_proxy += ";transport=";
    outbound_proxy += transport_name(request.transport);
  }
  dispatch_hooks.call_port_setup_incoming(index, request, trunk,
                                          outbound_proxy);
  dispatch_hooks.call_port_receive_request(index, request);
  if (dispatch_hooks.call_port_release_wanted(index, request))
    dispatch_hooks.call_port_free(index);
}

// Refusals for overload since the last log line, and when that was.
int overload_refusals = 0;
rtimestamp last_overload_log;
constexpr int overload_log_interval_s = 60;

void answer_options(const sip_packet& request) {
  sip_packet answer = make_answer(request, sip_ok, c_ok);
  answer.set_header(c_allow, allow_all_methods);
  answer.set_header(c_accept, accept_sdp);
  answer.set_header(c_supported, c_supported_list);
  dispatch_send(answer);
}

}  // namespace

str invite_to_tag(const sip_packet& request) {
  str text = request.request_uri.to_string();
  text += ' ';
  text += request.call_id;
  return md5_hex(text).left(invite_tag_length);
}

str call_leg_key(const str& call_id, const str& tag) {
  str key = call_id;
  key += '#';
  key += tag;
  return key;
}

str registration_address_key(int transport, const ip_port& source) {
  str key = transport_name(transport);
  key += ":";
  key += ip_port_to_text(source);
  return key;
}

sip_packet make_answer(const sip_packet& request, int code, const str& reason) {
  sip_packet answer(code, reason, request);
  answer.transport = request.transport;
  answer.source = request.source;
  if (code > 100 && answer.to.tag().empty())
    answer.to.set_tag(secret_random_alnum(to_tag_length));
  return answer;
}

void answer_request(const sip_packet& request, int code, const str& reason) {
  sip_packet answer = make_answer(request, code, reason);
  dispatch_send(answer);
}

void dispatch_send(sip_packet& message) { dispatch_hooks.send_packet(message); }

void travel_forward(sip_packet& request) {
  // A Request-URI of another scheme than sip, sips and tel (RFC 3261
  //    section 8.2.2.1).
  if (!request.request_uri.is_sip() && !request.request_uri.is_tel()) {
    if (!method_is(request, m_ack))
      answer_request(request, sip_unsupported_uri_scheme,
                     sip_reason(sip_unsupported_uri_scheme));
    return;
  }
  // Extensions the system does not support (RFC 3261 section 8.2.2.3).
  if (!method_is(request, m_ack) && !method_is(request, m_cancel)) {
    str unsupported = unsupported_requirements(request);
    if (!unsupported.empty()) {
      sip_packet answer = make_answer(request, sip_bad_extension,
                                      sip_reason(sip_bad_extension));
      answer.set_header(header_unsupported, unsupported);
      dispatch_send(answer);
      return;
    }
  }
  // Transport authentication.
  if (request.transport == transport_tls &&
      dispatch_hooks.authenticated_by_transport(request)) {
    request.authenticated = true;
    if (log_enabled(log_sip, 8))
      log_write(log_sip, 8, str("Packet authenticated by transport layer"),
                str::null);
  }
  bool reg_or_sub =
      method_is(request, m_register) || method_is(request, m_subscribe);
  // Plug and play.
  if (reg_or_sub) {
    str event = request.get_header(c_event, compact_event);
    if (is_pnp_event(event) && get_setting(setting_sip_mcast_net) != str::f &&
        dispatch_hooks.handle_pnp(request, event, request.source))
      return;
  }
  // To tags.
  bool had_to_tag = !request.to.tag().empty();
  if (!had_to_tag) {
    if (reg_or_sub || method_is(request, m_publish) ||
        method_is(request, m_options))
      request.to.set_tag(secret_random_alnum(to_tag_length));
    else if (method_is(request, m_invite) || method_is(request, m_cancel))
      request.to.set_tag(invite_to_tag(request));
  }
  // The call port of the leg.
  str key = call_leg_key(request.call_id, request.to.tag());
  int index = dispatch_hooks.call_port_find(key);
  if (index >= 0) {
    dispatch_hooks.call_port_receive_request(index, request);
    if (dispatch_hooks.call_port_release_wanted(index, request))
      dispatch_hooks.call_port_free(index);
    return;
  }
  // Registrations and subscriptions.
  if (reg_or_sub) {
    handle_register(request);
    return;
  }
  // Requests of a binding.
  if (dispatch_hooks.registration_exists(request.call_id)) {
    bool handled = dispatch_hooks.receive_tapi_notify(request);
    if (!handled)
      answer_request(request, sip_server_internal_error, c_not_supported);
    return;
  }
  if (method_is(request, m_notify)) {
    answer_request(request, sip_not_found, c_not_available);
    return;
  }
  // Event state.
  if (method_is(request, m_publish)) {
    dispatch_hooks.handle_publish(request);
    return;
  }
  // Instant messages outside a dialog.
  if (method_is(request, m_message) && !had_to_tag) {
    handle_message(request);
    return;
  }
  // New calls.
  if (method_is(request, m_invite) && !had_to_tag) {
    handle_new_invite(request, key);
    return;
  }
  // What no dialog takes.
  if (method_is(request, m_options)) {
    answer_options(request);
    return;
  }
  if (method_is(request, m_ack)) return;
  if (known_method(request.method)) {
    answer_request(request, sip_call_does_not_exist, c_does_not_exist);
    return;
  }
  answer_request(request, sip_not_implemented, c_not_supported);
}

bool refused_for_overload(const sip_packet& request) {
  bool new_work = (method_is(request, m_invite) && request.to.tag().empty()) ||
                  (method_is(request, m_register) &&
                   !dispatch_hooks.registration_exists(request.call_id));
  if (!new_work) return false;
  int backlog = dispatch_hooks.application_backlog();
  if (backlog <= overload_backlog_limit) return false;
  refuse_with_retry(request);
  ++overload_refusals;
  rtimestamp now = rtimestamp::now();
  if (last_overload_log.is_zero() ||
      now - last_overload_log >= rtimestamp::from_s(overload_log_interval_s)) {
    last_overload_log = now;
    if (log_enabled(log_sip, 2))
      log_write(log_sip, 2,
                str::format("Overload: %d messages wait for the application; "
                            "%d new requests refused with 503",
                            backlog, overload_refusals),
                str::null);
    overload_refusals = 0;
  }
  return true;
}

bool refused_while_stopping(const sip_packet& request) {
  if (!server_stopping.load()) return false;
  bool new_work = (method_is(request, m_invite) && request.to.tag().empty()) ||
                  method_is(request, m_register);
  if (!new_work) return false;
  refuse_with_retry(request);
  return true;
}

void travel_backward(sip_packet& response) {
  if (response.code == 100) return;
  if (response.cseq_method == m_register &&
      dispatch_hooks.trunk_register_response(response))
    return;
  str key = call_leg_key(response.call_id, response.from.tag());
  int index = dispatch_hooks.call_port_find(key);
  if (index >= 0) {
    dispatch_hooks.call_port_receive_response(index, response);
    return;
  }
  if (log_enabled(log_sip, 7))
    log_write(log_sip, 7,
              str::format("Response %d for unknown call leg %s dropped",
                          response.code, &key),
              str::null);
}

void dispatch_reset() {
  invite_flood_reset();
  overload_refusals = 0;
  last_overload_log = rtimestamp();
  last_cpu_email = rtimestamp();
  last_cpu_log = rtimestamp();
}

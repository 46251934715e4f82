// The leg's bus messages.
#include "media/sipleg/leg_messages.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_event_messages.h"
#include "bus/dialog_policy_messages.h"
#include "media/callport/call_port.h"
#include "registrar/requests.h"
#include "registrar/trunk_identify.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"

// Describes where the request came from, not the local socket it arrived on.
str leg_transport_text(const sip_packet &request) {
  return transport_ip_port_to_text(request.transport, request.source);
}

// Words are read until the first empty one, so an empty value gives false. "id;critical" is cut to
// "id" and matches; "user;id" is cut to "user" and does not.
bool privacy_asks_id(const str &privacy) {
  for (int n = 0;; ++n) {
    str item = privacy.word(n, str::lws);
    if (item.empty()) return false;
    int semicolon = item.find(str(";"));
    if (semicolon >= 0) item = item.left(semicolon);
    if (trim(item, str::lws) == "id") return true;
  }
}

// queue_for_policy guards this call with policy_asked, so further requests that wait for the
// policy do not ask again.
void leg_get_dialog_policy(const call_port &port, const sip_packet &request) {
  str ppi = request.get_header(str("P-Preferred-Identity"));
  str from = ppi.empty() ? request.from.to_string() : ppi;
  soap_get_dialog_policy(port.key, leg_transport_text(request), from,
                         request.to.to_string(), port.trunk);
}

// receive_request runs take_sdp on the request before it calls this, so send_codec is read after
// the offer was processed. From and P-Preferred-Identity travel as separate values here, whereas
// the policy message carries one in place of the other.
void leg_get_dialog_state(const call_port &port, const sip_packet &request) {
  soap_get_dialog_state(
      port.key, request.from.to_string(), request.to.to_string(),
      request.request_uri.to_string(), port.trunk,
      request.get_header(str("Replaces")), port.send_codec,
      request.get_header(str("P-Preferred-Identity")),
      registration_of_request(request),
      privacy_asks_id(request.get_header(str("Privacy"))),
      leg_transport_text(request), trunk_by_domain_only(port.trunk, request));
}

// For an INVITE response, state carries the remote audio direction and redirect the sole Contact,
// if there is exactly one.
void leg_dialog_response(const call_port &port, int code, const str &reason,
                         unsigned cseq, const str &method, const str &state,
                         const str &redirect, bool has_sdp) {
  soap_dialog_response(port.key, code, reason, cseq, method, state, redirect,
                       has_sdp);
}

// This and the functions below read only the key from the port.
void leg_dialog_hangup(const call_port &port, const str &method) {
  soap_dialog_hangup(port.key, method);
}

void leg_dialog_hold(const call_port &port, const str &direction) {
  soap_dialog_hold(port.key, direction);
}

void leg_dialog_refer(const call_port &port, const str &refer_to,
                      const str &referred_by) {
  soap_dialog_refer(port.key, refer_to, referred_by);
}

void leg_dialog_rec(const call_port &port, const str &value) {
  soap_dialog_rec(port.key, value);
}

void leg_cmc(const call_port &port, const str &code) {
  soap_cmc(port.key, code);
}

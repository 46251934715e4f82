// Responses a call leg sends to the requests it received.
//
// - Reliable provisional responses (RFC 3262 section 3): each INVITE gets a
//   random RSeq start in 1..2^31-1 and each further reliable provisional
//   the next number. While one is unacknowledged a newer one is held (a
//   still newer one replaces it) and leaves when the PRACK of the
//   outstanding one arrives. A final response is never held and drops a
//   held one.
// - At most one final response per received INVITE (by CSeq number).
// - A response whose SDP holds a key carries the secure-media flag; the
//   sender drops the key unless the message leaves over TLS.
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_headers.h"
#include "sip/status_codes.h"
#include "transport/response_repetition.h"
#include "transport/send_packet.h"

namespace {

constexpr int rseq_range = 0x7FFFFFFE;  // starts 1 .. 2^31-1

}  // namespace

void sip_leg::set_response_contact(sip_packet& response) {
  set_contact(response, contact_user(response));
}

void call_port::respond(int code, const str& reason, unsigned cseq,
                        const str& method, const str& header_name,
                        const str& header_value) {
  if (request_received.is_empty() || request_received.cseq != cseq ||
      request_received.cseq_method != method)
    return;
  sip_packet response(code, reason, request_received);
  set_response_contact(response);
  response.append_header(str("User-Agent"), leg_user_agent());
  if (!header_name.empty()) response.append_header(header_name, header_value);
  send_packet(response);
  if (code >= 200) request_received.clear();
}

namespace {

// Sends a reliable provisional response now with the next RSeq.
void send_reliable(call_port& port, sip_packet& response) {
  uint32_t rseq = port.answers.rseq_next++;
  if (port.answers.rseq_next > 0x7FFFFFFFu) port.answers.rseq_next = 1;
  port.answers.rseq_open = rseq;
  response.set_header(str("RSeq"), str(rseq, 1));
  send_packet(response);
}

void respond_invite_with(call_port& port, int code, const str& reason,
                         const sdp* body) {
  sip_packet& invite = port.invite_received;
  if (invite.is_empty()) return;
  leg_answers& a = port.answers;
  if (code >= 200) {
    if (a.final_sent && a.final_cseq == invite.cseq) return;
    a.final_sent = true;
    a.final_cseq = invite.cseq;
    a.held.clear();
    a.rseq_open = 0;
  }
  sip_packet response(code, reason, invite);
  port.set_response_contact(response);
  add_leg_capabilities(response);
  bool reliable = port.peer_100rel && code > 100 && code < 200;
  if (reliable) response.append_header(str("Require"), str("100rel"));
  if (!port.picture.empty())
    response.append_header(str("Call-Info"), picture_call_info(port.picture));
  if (body) {
    response.content_type = leg_accept;
    response.sdps().push_back(*body);
    response.secure_media = sdp_has_crypto(*body);
  }
  if (!reliable) {
    send_packet(response);
    return;
  }
  if (!a.rseq_started || a.rseq_cseq != invite.cseq) {
    a.rseq_started = true;
    a.rseq_cseq = invite.cseq;
    a.rseq_next = 1 + secret_random32() % rseq_range;
    a.rseq_open = 0;
    a.held.clear();
  }
  if (a.rseq_open != 0) {
    a.held = response;
    return;
  }
  send_reliable(port, response);
}

}  // namespace

void call_port::respond_invite(int code, const str& reason) {
  respond_invite_with(*this, code, reason, nullptr);
}

void call_port::respond_invite_sdp(int code, const str& reason,
                                   const sdp& body) {
  respond_invite_with(*this, code, reason, &body);
}

void call_port::receive_prack() {
  const sip_packet& prack = request_received;
  str rack = prack.get_header(str("RAck"));
  uint32_t rseq = rack.word(0, str::lws).to_unsigned();
  unsigned cseq = rack.word(1, str::lws).to_unsigned();
  str method = rack.word(2, str::lws);
  str call_id = prack.call_id;
  respond(sip_ok, str("Ok"), prack.cseq, prack.cseq_method, str::null,
          str::null);
  leg_answers& a = answers;
  if (a.rseq_open == 0 || rseq != a.rseq_open) return;
  stop_message_repetition(call_id, cseq, method);
  a.rseq_open = 0;
  if (a.held.is_empty()) return;
  sip_packet next = a.held;
  a.held.clear();
  send_reliable(*this, next);
}

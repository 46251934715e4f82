// The offer-answer step of a leg: the answer to a waiting INVITE, or a new
// offer by UPDATE or re-INVITE.
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_headers.h"
#include "registrar/trunk.h"
#include "sip/status_codes.h"

namespace {

constexpr int largest_trying = 100;
constexpr int first_rejection = 300;
constexpr int largest_provisional = 199;
constexpr int first_answer = 200;
const str ringing("Ringing");
const str method_update("UPDATE");
const str method_invite("INVITE");
const str content_sdp("application/sdp");

// sdp_state after our side sends an SDP with the code.
int next_sdp_state(int old, int code) {
  switch (old) {
    case sdp_offer_received:
    case sdp_answer_early:
      return code <= largest_provisional ? sdp_answer_early : sdp_answer_final;
    case sdp_answer_final: return sdp_answer_final;
    default:  // nothing exchanged, an answer taken, our offer out
      return sdp_offer_sent;
  }
}

}  // namespace

void call_port::send_update() {
  int code = state_code;
  if (code <= largest_trying) return;
  if (code >= first_rejection) {
    if (log_enabled(log_sip, 8))
      log_write(log_sip, 8,
                str::format("Update: Don't update codecs because call is in "
                            "state %d",
                            code),
                str::null);
    return;
  }
  if (code >= sip_ringing && code <= largest_provisional && !trunk.empty()) {
    const class trunk* known = find_srv_trunk(trunk);
    if (known && known->ring180) {
      respond_invite(sip_ringing, ringing);
      return;
    }
  }
  if (relay_state == relay_none && send_codecs.empty()) return;
  int old = sdp_state;
  sdp_state = next_sdp_state(old, code);
  if (old == sdp_answer_early && sdp_state == sdp_answer_final &&
      !invite_received.is_empty()) {
    respond_invite_sdp(code, state_reason, local_sdp);
    return;
  }
  if (relay_state == relay_none &&
      (sdp_state == sdp_answer_early || sdp_state == sdp_answer_final))
    adopt_local_codecs();
  if (!invite_received.is_empty()) {
    respond_invite_sdp(code, state_reason,
                       relay_state == relay_none ? local_sdp : relay_offer());
    return;
  }
  str method;
  if (peer_update) {
    method = method_update;
  } else {
    if (code < first_answer) return;
    invite_done = true;
    method = method_invite;
  }
  sip_packet offer = make_request(method);
  offer.sdps().push_back(relay_state == relay_none ? local_sdp : relay_offer());
  offer.content_type = content_sdp;
  add_leg_capabilities(offer);
  offer.secure_media = sdp_has_crypto(offer.sdps().front());
  send_request(offer);
}

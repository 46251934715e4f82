// The INVITE of an outgoing leg.
#include "config/setting_numbers.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_headers.h"
#include "media/sipleg/sipleg_hooks.h"

namespace {
const str method_invite("INVITE");
const str content_sdp("application/sdp");
}  // namespace

void call_port::send_invite() {
  // From here on challenge_refused reports the dialog as under way, so the flag also affects how
  // later requests of the peer are challenged.
  invite_done = true;
  sip_packet invite = make_request(method_invite);
  invite.sdps().push_back(local_sdp);
  sdp_state = sdp_offer_sent;
  invite.content_type = content_sdp;
  add_leg_capabilities(invite);
  if (!alert_info.empty())
    invite.set_ringtone(*leg_ringtones, alert_info, remote_user_agent);
  // A leg without a trunk sends its diversion whenever it has one; a leg on a trunk needs
  // accept_redirect as well.
  if (!diversion.empty() && (trunk.empty() || accept_redirect))
    invite.append_header(str("Diversion"), diversion);
  if (!related_call_id.empty())
    invite.append_header(str("Related-Call-ID"), related_call_id);
  if (!picture.empty())
    invite.append_header(str("Call-Info"), picture_call_info(picture));
  invite.secure_media = sdp_has_crypto(local_sdp);
  // send_cancel does nothing unless this is set; receive_invite_response clears it at the final
  // response.
  invite_pending = true;
  send_request(invite);
}

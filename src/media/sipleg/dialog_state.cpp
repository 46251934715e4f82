// The dialog state that the application sets on a leg, the SDP of received
// messages, and the end of a leg's SIP side.
//
// - disconnect always sends a final response on an unconnected incoming
//   leg: state_code and state_reason when the code is 300 or more, else 480
//   "Temporarily Unavailable" (state_code becomes 480, release_on_ack set).
//   The INVITE answered is invite_received, else the first INVITE still
//   waiting in policy_queue or state_queue.
// - An outgoing leg sends its INVITE once: a later provisional code does
//   not send a second INVITE beside the first.
// - Once an incoming INVITE has its final rejection (release_on_ack), a
//   later provisional or 2xx dialog state sends nothing: a "183 Ringing"
//   after the 487 of a CANCEL would answer a finished transaction.
// - A REFER subscription still open when the leg ends gets its final
//   NOTIFY ("SIP/2.0 200 Ok", "terminated;reason=noresource") before the
//   BYE; the leg's open request is cleared first.
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_messages.h"
#include "media/sipleg/leg_util.h"
#include "sip/methods.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/send_packet.h"

namespace {

constexpr int completed_elsewhere_offset = 1000;
constexpr int disconnect_timeout_s = 8;

const sip_packet* first_invite(const std::deque<sip_packet>& queue) {
  for (const sip_packet& p : queue)
    if (p.method == m_invite) return &p;
  return nullptr;
}

void end_refer_subscription(call_port& port) {
  port.answers.refer_pending = false;
  port.clear_last_request();
  sip_packet notify = port.make_request(m_notify);
  notify.append_header(str("Event"), str("refer"));
  notify.append_header(str("Subscription-State"),
                       str("terminated;reason=noresource"));
  notify.content_type = str("message/sipfrag");
  notify.bodies().push_back(
      sip_body{str("message/sipfrag"), str("SIP/2.0 200 Ok\r\n")});
  port.send_request(notify);
}

}  // namespace

void call_port::set_dialog_state(int code, const str& reason) {
  // No provisional state after a final one.
  if (state_code >= 200 && code <= 199) return;
  if (code > completed_elsewhere_offset) {
    completed_elsewhere = true;
    code -= completed_elsewhere_offset;
  }
  // The handlers set state_known first; so does this.
  state_known = true;
  int previous = state_code;
  state_code = code;
  state_reason = reason;
  // Requests that waited for the state are handled now.
  if (!state_queue.empty()) {
    str own_key = key;
    replay_state_queue();
    if (is_free() || key != own_key) return;
  }
  if (code == previous) return;
  // The INVITE has its final rejection (a CANCEL, possibly just replayed
  // above, or an earlier state): no ringing or answer follows it. A
  // rejection still ends the SIP side below.
  if (release_on_ack && code < 300) return;
  if (code >= 300) {
    disconnect();
  } else if (code >= 200) {
    if (incoming) accept_invite();
  } else if (incoming) {
    // Ringing or early media; an SDP that cannot be answered ends the call.
    if (!send_answer()) {
      state_code = 415;
      state_reason = str("Unsupported Media Type");
      release_on_ack = true;
      disconnect();
      leg_dialog_hangup(*this, m_invite);
    }
  } else if (!invite_done) {
    negotiate_codecs();
    build_local_media();
    send_invite();
  }
}

bool call_port::take_sdp(sip_packet& message) {
  if (!message.sdps().empty()) {
    if (message.request && relay_state != relay_none)
      leg_answer_directly(message, sip_trying, "Trying");
    return apply_remote_sdp(message.sdps().front(),
                            message.transport == transport_tls) != 0;
  }
  if (!message.request && message.code > 299 &&
      relay_state == relay_offer_pending) {
    if (log_enabled(log_sip, 5))
      log_write(log_sip, 5, str("Re-INVITE was rejected"), str::null);
    relay_state = relay_none;
    for (int p : peers) {
      if (p < 0 || p >= call_port_count || call_ports[p].is_free()) continue;
      call_port& peer = call_ports[p];
      peer.relay_state = relay_none;
      if (!peer.invite_received.is_empty())
        peer.respond_invite(message.code, message.reason);
    }
  }
  return true;
}

void call_port::disconnect() {
  if (answers.refer_pending) end_refer_subscription(*this);
  if (!connect_time.is_zero()) {
    send_bye(remote_party.tag());
  } else if (incoming) {
    // An unconnected incoming leg gets a final response, 480 when the state
    // is not a refusal.
    if (state_code < sip_first_unsuccessful) {
      state_code = sip_temporarily_unavailable;
      state_reason = str(sip_reason(sip_temporarily_unavailable));
    }
    if (invite_received.is_empty()) {
      const sip_packet* waiting = first_invite(policy_queue);
      if (!waiting) waiting = first_invite(state_queue);
      if (waiting) invite_received = *waiting;
    }
    respond_invite(state_code, state_reason);
    release_on_ack = true;
  } else {
    send_cancel();
    cancel_sent = true;
  }
  // The port stays until its media times out.
  local_sdp.set_audio_direction(str("sendrecv"));
  sip_active = false;
  set_rtp_timeout(disconnect_timeout_s);
}

// Handlers of the requests inside a decided call leg's dialog (CANCEL,
// BYE, INFO, REFER, UPDATE, OPTIONS, NOTIFY).
//
// - INFO Signal letters "a" to "d" count as "A" to "D" (12 to 15).
// - An accepted REFER is reported as under way: its NOTIFY says "100
//   Trying" with Subscription-State "active;expires=60", and the final
//   "200 Ok" NOTIFY ("terminated;reason=noresource") follows when the
//   application ends the leg (disconnect). Refer-Sub "false": no NOTIFY.
#include "bus/system_messages.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/rtp/media_path.h"
#include "media/sipleg/leg_headers.h"
#include "media/sipleg/leg_messages.h"
#include "sip/methods.h"
#include "sip/status_codes.h"
#include "transport/send_packet.h"

namespace {

// Handles requests that arrive inside an established or pending dialog, working from
// request_received. Each handler sends its SIP response and, where the application or the peers
// are concerned, passes the event on through the leg_dialog, dtmf and relay functions. BYE and
// UPDATE build their response themselves and clear request_received afterwards. A REFER leaves
// refer_pending set, which disconnect later uses to close the subscription.
constexpr int event_star = 10;
constexpr int event_hash = 11;
constexpr int event_a = 12;
constexpr int event_flash = 16;
constexpr int bye_silence_ms = 1500;

// The event of a dtmf-relay Signal value.
int signal_event(const str& value) {
  // A numeric value is taken as the event code itself, so "11" and "#" mean the same.
  if (value.is_number()) return value.to_int();
  if (value == "*") return event_star;
  if (value == "#") return event_hash;
  if (value.length() == 1) {
    char c = static_cast<char>(value[0]);
    // "C" gives 12 + 2 = 14. dtmf_report drops 12 to 15 because digit_of has no character for
    // them, but dtmf_relay_info can still pass them to peers.
    if (c >= 'A' && c <= 'D') return event_a + (c - 'A');
    if (c >= 'a' && c <= 'd') return event_a + (c - 'a');
  }
  // Any other text counts as a flash, which dtmf_report passes on as "R".
  return event_flash;
}

}  // namespace

void call_port::receive_cancel() {
  bool connected = !connect_time.is_zero();
  // The CANCEL is a transaction of its own and gets its 200 whatever becomes of the INVITE.
  respond(sip_ok, str("Ok"), request_received.cseq,
          request_received.cseq_method, str::null, str::null);
  if (!connected) {
    respond_invite(sip_request_terminated, str("Request Terminated"));
    // With this set, set_dialog_state sends nothing for a later code below 300, so no ringing or
    // answer follows the 487.
    release_on_ack = true;
  } else {
    // The call was already accepted, so it can no longer be refused and is ended by a BYE.
    send_bye(remote_party.tag());
  }
  leg_dialog_hangup(*this, m_cancel);
}

void call_port::receive_bye() {
  // The request is cleared once answered, so a second call does nothing.
  if (request_received.is_empty()) return;
  sip_packet response(sip_ok, str("Ok"), request_received);
  set_response_contact(response);
  response.append_header(str("User-Agent"), leg_user_agent());
  add_rtp_stats(response);
  send_packet(response);
  request_received.clear();
  answers.bye_answered = true;
  // With exactly one peer there is a single other side whose silence can be measured.
  if (media_flowing && peers.size() == 1) {
    int p = *peers.begin();
    if (p >= 0 && p < call_port_count && !call_ports[p].is_free()) {
      const call_port& peer = call_ports[p];
      int64_t silent_ms =
          (rtimestamp::now() - peer.last_rtp_time).value / 1000000;
      // A peer that never sent RTP is left out: its zero last_rtp_time would look like an enormous
      // silence.
      if (peer.packets_received > 0 && !peer.last_rtp_time.is_zero() &&
          silent_ms > bye_silence_ms) {
        str local = local_party.get_uri().to_string();
        str remote = remote_party.get_uri().to_string();
        int seconds = static_cast<int>(silent_ms / 1000);
        // Truncated, not rounded: 2370 ms is reported as 2.3 s.
        int tenths = static_cast<int>(silent_ms % 1000 / 100);
        soap_admin_email(
            str("email_bye_no_media"), str("User disconnects call "),
            str::format("One side of the call between %s and %s did not "
                        "receive media for %d.%d s and the other side of the "
                        "call disconnected the call. This might be a hint "
                        "about a QoS issue in the network.",
                        &local, &remote, seconds, tenths));
      }
    }
  }
  jitter_report(*this);
  leg_dialog_hangup(*this, m_bye);
}

void call_port::receive_info() {
  sip_packet info = request_received;
  // DTMF digits, one Signal line each.
  if (info.content_type.equals_nocase("application/dtmf-relay") &&
      !info.bodies().empty()) {
    str body = info.bodies().front().text;
    for (int n = 0;; ++n) {
      // The loop ends once skipping n lines reaches the end of the body; lines without "=" or with
      // another name are passed over.
      int at = body.skip_lines(n, false);
      if (at >= body.length()) break;
      str line = body.line(n);
      int equals = line.find(str("="));
      if (equals < 0) continue;
      if (trim(line.left(equals), str::lws) != "Signal") continue;
      int event = signal_event(trim(line.substr(equals + 1), str::lws));
      if (log_enabled(log_sip, 8))
        log_write(log_sip, 8, str::format("Received INFO DTMF %d", event),
                  str::null);
      // Reporting depends on report_dtmf, relaying does not: dtmf_relay_info decides by the leg's
      // codecs and each peer's own flag.
      if (report_dtmf) dtmf_report(*this, event);
      dtmf_relay_info(*this, event);
    }
  }
  // Advice of charge, client codes and recording requests.
  str aoc = info.get_header(str("AOC"));
  if (!aoc.empty()) relay_aoc(*this, aoc);
  str client_code = info.get_header(str("X-ClientCode"));
  if (!client_code.empty()) leg_cmc(*this, client_code);
  str record = info.get_header(str("Record"));
  if (!record.empty()) {
    // The Record value is echoed in the 200, so this branch replaces the plain response and the
    // INFO is answered once.
    leg_dialog_rec(*this, record);
    respond(sip_ok, str("Ok"), info.cseq, info.cseq_method, str("Record"),
            record);
  } else {
    respond(sip_ok, str("Ok"), info.cseq, info.cseq_method, str::null,
            str::null);
  }
}

void call_port::receive_refer() {
  sip_packet refer = request_received;
  respond(sip_accepted, str("Accepted"), refer.cseq, refer.cseq_method,
          str::null, str::null);
  // "r" and "b" are the compact forms of the two header names.
  str refer_to = refer.get_header(str("Refer-To"), str("r"));
  str referred_by = refer.get_header(str("Referred-By"), str("b"));
  refer_sub = refer.get_header(str("Refer-Sub"));
  // Anything but "false" keeps the subscription, a missing header included.
  if (!refer_sub.equals_nocase("false")) {
    sip_packet notify = make_request(m_notify);
    notify.append_header(str("Event"), str("refer"));
    notify.append_header(str("Subscription-State"), str("active;expires=60"));
    notify.bodies().push_back(
        sip_body{str("message/sipfrag"), str("SIP/2.0 100 Trying\r\n")});
    notify.content_type = str("message/sipfrag");
    // Marks the subscription as open, so that disconnect sends the closing NOTIFY before the BYE.
    answers.refer_pending = true;
    send_request(notify);
  }
  leg_dialog_refer(*this, refer_to, referred_by);
}

void call_port::receive_update() {
  sip_packet update = request_received;
  // An UPDATE without SDP gets a 200 without a body and leaves codecs and media as they are.
  bool offered = !update.sdps().empty();
  if (offered) {
    negotiate_codecs();
    // The origin version goes up before the SDP is rebuilt, since a changed version is how the
    // other side recognises a new description.
    local_sdp.origin_version = increment_number_text(local_sdp.origin_version);
    build_local_media();
    sdp_state = sdp_answer_final;
    adopt_local_codecs();
  }
  sip_packet response(sip_ok, str("Ok"), update);
  set_response_contact(response);
  response.append_header(str("User-Agent"), leg_user_agent());
  if (offered) {
    response.content_type = str("application/sdp");
    response.sdps().push_back(local_sdp);
    // The flag follows the answer actually sent, not the offer.
    response.secure_media = sdp_has_crypto(local_sdp);
  }
  send_packet(response);
  // Cleared last; the response was built from the local copy.
  request_received.clear();
}

void call_port::receive_options() {
  respond(sip_ok, str("Ok"), request_received.cseq,
          request_received.cseq_method, str::null, str::null);
}

void call_port::receive_notify() {
  // Acknowledged without looking at the content; neither the state nor the application is touched
  // here.
  respond(sip_ok, str("Ok"), request_received.cseq,
          request_received.cseq_method, str::null, str::null);
}

// Responses that a call leg receives to its own requests.
//
// - A reliable provisional response equal in To tag, CSeq number, RSeq and
//   code to one already PRACKed is a retransmission: it is not PRACKed,
//   reported or applied again (RFC 3262 section 4).
// - A 2xx with the To tag and CSeq number of the 2xx that connected the leg
//   is a retransmission: it is ACKed again and nothing else happens. A 2xx
//   from another To tag once the leg is connected (a forked answer) is
//   ACKed and BYEd under that tag, its own route set and Contact, without
//   touching remote_party (RFC 3261 13.2.2.4).
// - A 2xx without a key on a leg that requires secure media gets ACK and
//   BYE and is reported only as DialogResponse 415; the leg counts as not
//   connected and waits for the 8-s media time-out like an ended one.
// - Before following a redirection the remote tag is forgotten, so the new
//   INVITE leaves without a To tag over the empty tag's route set.
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_messages.h"
#include "sip/methods.h"
#include "sip/status_codes.h"

namespace {

constexpr int disconnect_timeout_s = 8;

bool requires_100rel(const sip_packet& response) {
  for (const str& v :
       response.get_header_values(str("Require"), str::null, true))
    if (v == "100rel") return true;
  return false;
}

// The "nextnonce" parameter of an Authentication-Info value.
str next_nonce(const str& info) {
  for (int n = 0;; ++n) {
    str item = trim(info.field(n, ','), str::lws);
    if (item.empty() && info.field_rest(n, ',').empty()) return str::null;
    int equals = item.find(str("="));
    if (equals < 0) continue;
    if (!trim(item.left(equals), str::lws).equals_nocase("nextnonce")) continue;
    str value = trim(item.substr(equals + 1), str::lws);
    if (value.length() >= 2 && value[0] == '"' &&
        value[value.length() - 1] == '"')
      value = value.substr(1, value.length() - 2);
    return value;
  }
}

// ACK and BYE to a forked 2xx under its own tag; remote_party unchanged.
void end_fork(call_port& port, const str& tag) {
  sip_packet ack = port.make_request(m_ack);
  ack.to.set_tag(tag);
  port.send_request(ack);
  sip_packet bye = port.make_request(m_bye);
  bye.to.set_tag(tag);
  port.send_request(bye);
}

}  // namespace

void sip_leg::clear_last_request() { last_request_sent.clear(); }

bool sip_leg::ended_by_response(const sip_packet& response) const {
  if (sip_active || response.code < 200) return false;
  if (response.cseq_method == m_bye) return true;
  return response.cseq_method == m_invite && response.code >= 300;
}

void call_port::receive_response(sip_packet& response) {
  bool invite = response.cseq_method == m_invite;
  str tag = response.to.tag();
  // Repetitions change nothing.
  if (invite && response.code >= 200 && response.code < 300 &&
      answers.connected) {
    if (tag == answers.connected_tag &&
        response.cseq == answers.connected_cseq) {
      send_ack(tag);
      return;
    }
    if (tag != answers.connected_tag) {
      set_route_set(response);
      end_fork(*this, tag);
      return;
    }
  }
  if (invite && response.code > 100 && response.code < 200 &&
      requires_100rel(response)) {
    uint32_t rseq = response.get_header(str("RSeq")).to_unsigned();
    for (const prack_record& r : answers.pracked)
      if (r.tag == tag && r.cseq == response.cseq && r.rseq == rseq &&
          r.code == response.code)
        return;
  }
  // A final response closes the request it answers.
  if (response.code >= 200) {
    if (!last_request_sent.is_empty() &&
        response.cseq_method == last_request_sent.cseq_method) {
      if (log_enabled(log_sip, 7))
        log_write(log_sip, 7, str::format("Call %s: Clear last request", &key),
                  str::null);
      last_request_sent.clear();
    } else if (!last_invite_sent.is_empty() &&
               response.cseq_method == last_invite_sent.cseq_method) {
      if (log_enabled(log_sip, 7))
        log_write(log_sip, 7, str::format("Call %s: Clear last INVITE", &key),
                  str::null);
      last_invite_sent.clear();
    } else if (log_enabled(log_sip, 8)) {
      log_write(
          log_sip, 8,
          str::format("Call %s: Response does not correspond to open request",
                      &key),
          str::null);
    }
  }
  take_sdp(response);
  learn_capabilities(response);
  // The next nonce the server offers, for the leg's next request.
  str nonce = next_nonce(response.get_header(str("Authentication-Info")));
  if (!nonce.empty()) {
    digest.nonce = nonce;
    digest.count = 0;
  }
  if (invite)
    receive_invite_response(response);
  else
    last_request_sent.clear();
}

void call_port::receive_invite_response(sip_packet& response) {
  set_route_set(response);
  str tag = response.to.tag();
  if (requires_100rel(response)) {
    str rseq = response.get_header(str("RSeq"));
    str rack = rseq + str(" ") + str(response.cseq, 1) + str(" ") +
               response.cseq_method;
    send_prack(tag, rack);
    answers.pracked.push_back(
        prack_record{tag, response.cseq, rseq.to_unsigned(), response.code});
  }
  int code = response.code;
  bool has_sdp = !response.sdps().empty();
  if (code >= 200 && code <= 299) {
    // Connected; a leg already cancelled hangs up at once, and a leg that
    // must be secure hangs up without an SRTP key.
    answers.connected = true;
    answers.connected_tag = tag;
    answers.connected_cseq = response.cseq;
    invite_pending = false;
    if (cancel_sent) {
      send_ack(tag);
      send_bye(tag);
    } else {
      connect_time = rtimestamp::now();
      remote_party.set_tag(tag);
      send_ack(tag);
      if (secure_media && remote_key.empty()) {
        send_bye(tag);
        leg_dialog_response(*this, sip_unsupported_media_type,
                            str("Unsupported Media Type"), response.cseq,
                            response.cseq_method, str::null, str::null, false);
        connect_time = rtimestamp();
        sip_active = false;
        set_rtp_timeout(disconnect_timeout_s);
        return;
      }
      if (log_enabled(log_media, 7))
        log_write(log_media, 7,
                  str("Determine pass-through mode after receiving response"),
                  str::null);
      set_passthrough();
      for (int p : peers)
        if (p >= 0 && p < call_port_count && !call_ports[p].is_free())
          call_ports[p].set_passthrough();
    }
  } else if (code >= 300) {
    // Refused or redirected: a single Contact of a 3xx is followed when
    // the leg accepts redirects.
    if (!response.made_up) send_error_ack(tag);
    invite_pending = false;
    if (accept_redirect && response.contacts.size() == 1 && code <= 399) {
      if (log_enabled(log_sip, 5))
        log_write(log_sip, 5, str("Redirecting call"), str::null);
      route_set& initial = route_sets[str()];
      initial.entries.clear();
      initial.entries.push_back(name_addr(response.contacts[0].get_uri()));
      log_route_set(str());
      outbound_proxy.clear();
      remote_party.set_tag(str());
      send_invite();
      return;
    }
  }
  // The application learns of the response.
  str redirect = response.contacts.size() == 1
                     ? response.contacts[0].to_string()
                     : str::null;
  leg_dialog_response(*this, code, response.reason, response.cseq,
                      response.cseq_method, remote_sdp.audio_direction(),
                      redirect, has_sdp);
}

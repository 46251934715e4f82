// Requests that reach a call leg: capabilities of the other side, the
// policy and decision phases of an incoming leg with their queues and the
// single 100 Trying, the challenge, overlapping INVITEs, dispatch by
// method, and the replays of the queues.
//
// - A new INVITE with another CSeq while invite_received still waits for
//   its final response gets 500 with a Retry-After of 0 to 10 s; a
//   re-INVITE while the leg's own INVITE waits for its final response gets
//   491 (RFC 3261 14.2). Either changes nothing, its SDP is not taken.
// - A BYE answered during a replay frees its port by a zero-delay job of
//   the port on sip_thread_queue, so the replaying handler never touches a
//   freed port.
// - A new leg whose INVITE was challenged is freed quietly 64*T1 later
//   unless an INVITE passes the challenge by then: a caller that gives up
//   (or never had the password) sends nothing more, and its port would
//   otherwise wait for the connected-call time-out. One refused 403 for its
//   source goes at the ACK already, as a rejected INVITE does.
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_messages.h"
#include "media/sipleg/leg_util.h"
#include "registrar/digest.h"
#include "sip/methods.h"
#include "sip/status_codes.h"
#include "transport/send_packet.h"
#include "transport/transaction_timers.h"

namespace {

constexpr int policy_queue_limit = 10;
constexpr int retry_after_max_s = 10;

bool names_token(const std::vector<str>& values, const char* token) {
  for (const str& v : values)
    if (trim(v, str::lws).equals_nocase(token)) return true;
  return false;
}

}  // namespace

void sip_leg::learn_capabilities(const sip_packet& message) {
  std::vector<str> supported =
      message.get_header_values(str("Supported"), str("k"), true);
  if (names_token(supported, "callerid")) peer_callerid = true;
  if (names_token(supported, "100rel")) peer_100rel = true;
  if (names_token(supported, "from-change")) peer_from_change = true;
  for (const str& v :
       message.get_header_values(str("Allow-Events"), str("u"), true)) {
    str event = v;
    int semicolon = event.find(str(";"));
    if (semicolon >= 0) event = event.left(semicolon);
    if (trim(event, str::lws).equals_nocase("telephone-event"))
      peer_dtmf_info = true;
  }
  if (names_token(message.get_header_values(str("Allow"), str::null, true),
                  "UPDATE") &&
      get_setting(setting_support_update) != "false")
    peer_update = true;
  str agent = message.get_header(str("User-Agent"));
  if (!agent.empty()) remote_user_agent = agent;
}

bool call_port::answer_looped(const sip_packet& request) {
  str from_tag = request.from.tag();
  for (const sip_packet* own : {&last_invite_sent, &last_request_sent}) {
    if (own->is_empty()) continue;
    if (own->cseq == request.cseq && own->method == request.method &&
        own->from.tag() == from_tag) {
      leg_answer_directly(request, sip_loop_detected, "Loop Detected");
      return true;
    }
  }
  return false;
}

void call_port::queue_for_policy(const sip_packet& request) {
  // Held until the application's policy for the leg arrives.
  if (!policy_asked) {
    leg_get_dialog_policy(*this, request);
    policy_asked = true;
  }
  policy_queue.push_back(request);
  int count = static_cast<int>(policy_queue.size());
  if (count > policy_queue_limit) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4,
                str::format("Security has %d pending packets", count),
                str::null);
    policy_queue.pop_front();
  }
}

bool call_port::challenge_refused(const sip_packet& request) {
  leg_challenge_flags flags;
  flags.challenge_cancel = challenge_cancel;
  flags.challenge_bye = challenge_bye;
  flags.challenge_other = challenge_other;
  flags.dialog_under_way = invite_done;
  digest_credentials creds;
  creds.realm = realm;
  creds.username = auth_user;
  creds.password = auth_password;
  creds.trusted = trusted;
  creds.nonces.swap(nonces);
  bool refused = must_challenge(flags, creds, request);
  nonces.swap(creds.nonces);
  if (refused) {
    if (request.method == m_invite && incoming && !state_asked) {
      // A source outside the trusted list is refused whatever it sends.
      if (source_untrusted(request, trusted)) release_on_ack = true;
      leg_release_later(*this, static_cast<int>(timer_64t1_ms));
    }
    return true;
  }
  return false;
}

bool call_port::answer_overlapping(const sip_packet& request) {
  if (!invite_received.is_empty() && invite_received.cseq != request.cseq &&
      !(answers.final_sent && answers.final_cseq == invite_received.cseq)) {
    str retry(static_cast<int>(random32() % (retry_after_max_s + 1)), 1);
    leg_answer_directly(request, sip_server_internal_error,
                        "Server Internal Error", str("Retry-After"), retry);
    return true;
  }
  if (!last_invite_sent.is_empty()) {
    leg_answer_directly(request, sip_request_pending, "Request Pending");
    return true;
  }
  return false;
}

void call_port::dispatch_request(const sip_packet& request) {
  if (request.method == m_invite) {
    invite_received = request;
    answer_invite();
    return;
  }
  request_received = request;
  const str& m = request.method;
  if (m == m_cancel)
    receive_cancel();
  else if (m == m_bye)
    receive_bye();
  else if (m == m_info)
    receive_info();
  else if (m == m_refer)
    receive_refer();
  else if (m == m_prack)
    receive_prack();
  else if (m == m_update)
    receive_update();
  else if (m == m_options)
    receive_options();
  else if (m == m_notify)
    receive_notify();
  else
    respond(sip_not_implemented, str("Not Implemented"), request.cseq,
            request.cseq_method, str::null, str::null);
}

void call_port::receive_request(sip_packet& request) {
  learn_capabilities(request);
  remote_source = request.source;
  remote_transport = request.transport;
  if (request.method == m_ack) {
    invite_received.clear();
    take_sdp(request);
    return;
  }
  // A request like one this leg sent itself has looped back.
  if (answer_looped(request)) return;
  if (!policy_known && incoming) {
    queue_for_policy(request);
  } else {
    // Challenged as the policy asks.
    if (!request.authenticated && challenge_refused(request)) return;
    request.authenticated = true;
    if (request.method == m_invite) call_port_proven(*this);
    // Overlapping INVITEs change nothing.
    if (state_known && request.method == m_invite &&
        answer_overlapping(request))
      return;
    if (!take_sdp(request)) {
      leg_answer_directly(request, sip_unsupported_media_type,
                          "Unsupported Media Type");
      return;
    }
    // With the call's state known, the request is handled at once.
    if (state_known) {
      dispatch_request(request);
      return;
    }
    // Otherwise it waits for the state, which is asked for once.
    if (!state_asked) {
      release_job.clear();
      leg_get_dialog_state(*this, request);
      state_asked = true;
    }
    state_queue.push_back(request);
  }
  if (!trying_sent) {
    leg_answer_directly(request, sip_trying, "Trying");
    trying_sent = true;
  }
}

void call_port::replay_policy_queue() {
  policy_known = true;
  std::deque<sip_packet> queue;
  queue.swap(policy_queue);
  str own_key = key;
  for (sip_packet& request : queue) {
    if (is_free() || key != own_key) return;
    receive_request(request);
  }
  leg_release_after_replay(*this);
}

bool sip_leg::release_wanted(const sip_packet& request) const {
  if (request.method == m_ack) return release_on_ack;
  if (request.method == m_bye) return answers.bye_answered;
  return false;
}

void call_port::replay_state_queue() {
  std::deque<sip_packet> queue;
  queue.swap(state_queue);
  str own_key = key;
  for (sip_packet& request : queue) {
    if (is_free() || key != own_key) return;
    receive_request(request);
  }
  leg_release_after_replay(*this);
}

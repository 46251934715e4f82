// The members of sip_leg that need no other part of the port: its setup
// and release.
#include "media/sipleg/sip_leg.h"

bool sip_leg::has_route_set() const { return !route_sets.empty(); }

void sip_leg::setup_dialog() {
  hide_identity = trying_sent = peer_callerid = peer_dtmf_info = false;
  peer_100rel = peer_update = peer_from_change = incoming = false;
  force_proxy = policy_known = policy_asked = accept_redirect = false;
  state_known = state_asked = release_on_ack = cancel_sent = false;
  invite_done = completed_elsewhere = invite_pending = false;
  challenge_cancel = challenge_bye = challenge_other = false;
  digest.count = 1;
  sip_active = true;
  refer_sub.clear();
  answers = leg_answers();
  remote_source.clear();
  remote_transport = 0;
  state_code = 0;
}

void sip_leg::release_dialog() {
  local_party = name_addr();
  remote_party = name_addr();
  identity.clear();
  icid_value.clear();
  orig_ioi.clear();
  privacy_style.clear();
  trunk.clear();
  route_sets.clear();
  outbound_proxy.clear();
  local_socket.clear();
  public_address.clear();
  request_timeout = 0;
  last_invite_sent.clear();
  last_request_sent.clear();
  invite_received.clear();
  request_received.clear();
  policy_queue.clear();
  state_queue.clear();
  realm.clear();
  auth_user.clear();
  auth_password.clear();
  trusted.clear();
  nonces.clear();
  int32_t digest_count = digest.count;
  digest = digest_answer();
  digest.count = digest_count;
  secure_media = false;
  alert_info.clear();
  remote_user_agent.clear();
  diversion.clear();
  picture.clear();
  related_call_id.clear();
  state_reason.clear();
  bye_reason.clear();
  connect_time = rtimestamp();
  contact_uri = uri();
  binding_key.clear();
  duration_timer.clear();
  duration_text.clear();
  for (auto& [name, t] : timers) t.clear();
  timers.clear();
  timer_texts.clear();
  answers = leg_answers();
  release_job.clear();
}

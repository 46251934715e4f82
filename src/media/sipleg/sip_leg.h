// sip_leg: the SIP side of one call port: dialog identity and state, the
// CSeq records of its open requests, route sets, the policy and decision
// queues, the digest client state, the answers it sent and received, the
// texts of its outgoing INVITE and the timers of the leg.
//
// Only the SIP thread and the bus handlers touch it, with srv_run_mutex
// held; it has no lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "media/sipleg/leg_answers.h"
#include "media/sipleg/route_set.h"
#include "registrar/digest.h"
#include "sip/name_addr.h"
#include "sip/sip_packet.h"
#include "sip/uri.h"

class sip_leg {
 public:
  // ---- dialog identity and peer capabilities ----------------------------
  name_addr local_party;   // own address and tag: From of our requests
  name_addr remote_party;  // the other side: To of our requests
  str identity;            // address to present
  bool hide_identity = false;
  str privacy_style;
  str icid_value;
  str orig_ioi;
  bool peer_callerid = false;
  bool peer_dtmf_info = false;
  bool peer_100rel = false;
  bool peer_update = false;
  bool peer_from_change = false;
  bool incoming = false;
  str trunk;  // trunk name; "lo" the loopback trunk; empty: none

  // ---- routing ----------------------------------------------------------
  std::map<str, route_set> route_sets;  // by remote tag
  str outbound_proxy;
  bool force_proxy = false;
  str local_socket;
  ip_port public_address;
  int request_timeout = 0;
  ip_port remote_source;
  int remote_transport = 0;  // transport code; 0 none
  uri contact_uri;

  // ---- requests sent and received, queues of the two phases -------------
  sip_packet last_invite_sent;
  sip_packet last_request_sent;
  sip_packet invite_received;
  sip_packet request_received;
  bool trying_sent = false;
  bool policy_known = false;
  bool policy_asked = false;
  std::deque<sip_packet> policy_queue;
  bool state_known = false;
  bool state_asked = false;
  std::deque<sip_packet> state_queue;

  // ---- authentication ---------------------------------------------------
  str realm;
  str auth_user;
  str auth_password;
  str trusted;
  bool challenge_cancel = false;
  bool challenge_bye = false;
  bool challenge_other = false;
  nonce_set nonces;      // nonces this leg issued in its challenges
  digest_answer digest;  // client state for answering the remote's challenges

  // ---- dialog state -----------------------------------------------------
  bool accept_redirect = false;
  bool release_on_ack = false;
  bool cancel_sent = false;
  bool invite_done = false;
  bool completed_elsewhere = false;
  bool invite_pending = false;
  bool sip_active = false;
  bool secure_media = false;
  str refer_sub;
  rtimestamp connect_time;
  // The registration binding (a Call-ID of reg_ins) of the leg's device:
  // the target's of an outgoing leg, the caller's of an incoming one; empty
  // for none. Each SDP the leg receives is noted in its sdp_profile.
  str binding_key;

  // ---- texts of the outgoing INVITE, the application's decision ---------
  str alert_info;
  str remote_user_agent;
  str diversion;
  str picture;
  str related_call_id;
  int state_code = 0;
  str state_reason;
  str bye_reason;

  // ---- timers of the leg ------------------------------------------------
  timeout duration_timer;
  str duration_text;
  std::map<str, timeout> timers;  // named timers
  // Companion text of each named timer, by timer name.
  std::map<str, str> timer_texts;
  timeout release_job;  // frees the port after a BYE answered in a replay

  // ---- answers sent and received ----------------------------------------
  leg_answers answers;  // emptied by setup and release

  // call_port::setup's part on this side: the dialog's flags cleared,
  // sip_active set, no REFER subscription, answers, remote source and
  // state_code emptied; the digest count restarts at 1.
  void setup_dialog();
  // call_port::release's part on this side: every dialog, routing,
  // request, credential, text and answer field emptied and the leg's timers
  // cancelled; the digest count is kept.
  void release_dialog();
  // True when at least one route set is stored: the leg has a dialog.
  bool has_route_set() const;
};

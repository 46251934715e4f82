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
  // The peer's Supported, Allow-Events, Allow and User-Agent of a received
  // request or response; flags are only ever set.
  void learn_capabilities(const sip_packet& message);
  // Whether the dispatch may free the port after handing it the request:
  // an ACK while release_on_ack, or a BYE the leg has answered.
  bool release_wanted(const sip_packet& request) const;
  // After a response: whether the leg is over (its SIP side ended by
  // disconnect) and the response closes it: a final response to its BYE, or
  // a final error response to its INVITE (acknowledged by then).
  bool ended_by_response(const sip_packet& response) const;
  // The message's only Contact := contact_uri with the user (none on a
  // CANCEL).
  void set_contact(sip_packet& message, const str& user);
  // The Contact user of a message: auth_user unless empty or holding "@"
  // followed by text, else the user of the From (requests) or To
  // (responses).
  str contact_user(const sip_packet& message) const;
  // Contact of a response: the leg's Contact with contact_user.
  void set_response_contact(sip_packet& response);
  // Forgets the open request (last_request_sent).
  void clear_last_request();
  // Each stores its argument in the field of the same name.
  void set_alert_info(const str& text);
  void set_diversion(const str& text);
  void set_picture(const str& text);
  void set_related_call_id(const str& call_id);
  // Identity and privacy headers of an outgoing request by privacy_style;
  // may rewrite its From (tag kept).
  void add_identity(sip_packet& request);
  // With from-change support: the addresses of local_party and
  // remote_party replaced, tags kept; nothing sent.
  void replace_from_to(const str& from, const str& to);
  // contact_uri from local_socket, else with placeholders; a trunk's
  // public address wins (set_trunk).
  void set_contact_uri();
  // True when at least one route set is stored: the leg has a dialog.
  bool has_route_set() const;
};

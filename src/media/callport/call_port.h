// call_port: the record of one call leg, its media and its in-dialog SIP
// state, and the fixed table of 512 of them.
//
// A leg is named by its slot number (index 0..511) inside the core and by
// its key (Call-ID, "#", the leg's own tag) towards SIP and the application.
// Other ports refer to a port only by index. A port is free exactly when its
// index is negative. Everything here runs on the core's threads with
// srv_run_mutex held; the table, the maps and the cached settings have no
// lock of their own.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "media/audio/media_objects.h"
#include "media/codecs/codec_mapping.h"
#include "media/codecs/srtp.h"
#include "media/codecs/transcoder.h"
#include "media/rtp/output_slot.h"
#include "media/sipleg/leg_answers.h"
#include "media/sipleg/route_set.h"
#include "registrar/digest.h"
#include "sip/name_addr.h"
#include "sip/sdp.h"
#include "sip/sip_packet.h"
#include "sip/uri.h"
#include "transport/udp_socket.h"

constexpr int call_port_count = 512;
constexpr int monitor_ring_size = 16;
// Values of sdp_state.
constexpr int sdp_none = 0;             // no exchange yet
constexpr int sdp_offer_received = 1;   // a remote offer was taken
constexpr int sdp_answer_received = 2;  // the answer to our offer was taken
constexpr int sdp_offer_sent = 3;       // our offer is out, unanswered
constexpr int sdp_answer_early = 4;     // answered in a provisional response
constexpr int sdp_answer_final = 5;     // answered finally / UPDATE done
// Values of relay_state.
constexpr int relay_none = 0;
constexpr int relay_offer_pending = 2;  // a relayed offer is outstanding
constexpr int relay_answered = 3;       // the relayed answer was passed on

class call_port {
 public:
  // ---- 1 media family ------------------------------------------------
  bool use_ipv4 = false;
  bool use_ipv6 = false;
  bool use_multicast = false;

  // ---- 2 sockets: RTP on the port, RTCP on the port + 1 ------------------
  udp_socket rtp_socket4;
  udp_socket rtcp_socket4;
  udp_socket rtp_socket6;
  udp_socket rtcp_socket6;

  // ---- 3 identity -----------------------------------------------------
  str key;             // Call-ID "#" own tag
  int32_t index = -1;  // slot number while in use; -1 while free

  // ---- 4 SIP dialog ---------------------------------------------------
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
  std::map<str, route_set> route_sets;  // by remote tag
  str outbound_proxy;
  bool force_proxy = false;
  str local_socket;
  ip_port public_address;
  int request_timeout = 0;
  ip_port remote_source;
  int remote_transport = 0;  // transport code; 0 none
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
  str realm;
  str auth_user;
  str auth_password;
  str trusted;
  bool challenge_cancel = false;
  bool challenge_bye = false;
  bool challenge_other = false;
  nonce_set nonces;      // nonces this leg issued in its challenges
  digest_answer digest;  // client state for answering the remote's challenges
  bool accept_redirect = false;
  bool release_on_ack = false;
  bool cancel_sent = false;
  bool invite_done = false;
  bool completed_elsewhere = false;
  bool invite_pending = false;
  bool sip_active = false;
  bool secure_media = false;
  str refer_sub;
  rtimestamp rx_stat_start;
  rtimestamp connect_time;

  // ---- 5 media state set by the application -------------------------
  str playback_list;
  std::deque<str> playback_queue;
  wav_reader playback_reader;
  // The file that follows in the list, opened ahead so that the switch to
  // it has no gap; playback_next_name is its name.
  wav_reader playback_next;
  str playback_next_name;
  // When the list was set or began its last pass, and whether it gave any
  // audio since: a list that plays nothing reports its end no sooner than a
  // second after it was set.
  rtimestamp playback_started;
  bool playback_heard = false;
  bool playback_loop = false;
  bool playback_alert = false;
  bool eof_pending = false;
  audio_source moh_source;
  str moh_text;
  int moh_volume = 0;
  int moh_delta = 0;
  int moh_target = 0;
  std::map<str, recording> recordings;
  bool report_dtmf = false;
  bool fax_detection = false;

  // ---- 6 texts of the outgoing INVITE, dialog state, received audio ------
  str alert_info;
  str remote_user_agent;
  str diversion;
  str picture;
  str related_call_id;
  int state_code = 0;
  str state_reason;
  str bye_reason;
  std::array<str, monitor_ring_size> monitor_ring;
  int monitor_ring_read = 0;
  int monitor_ring_write = 0;

  // ---- 7 output slots ------------------------------------------------
  output_slot output_slots[2];

  // ---- 8 media counters and flags -----------------------------------------
  int packets_received = 0;
  int bytes_received = 0;
  int packets_sent = 0;
  int bytes_sent = 0;
  bool media_flowing = false;
  bool show_gain = false;
  int srtp_failures = 0;  // wrong tags and malformed keyed packets
  int srtp_replays = 0;   // replayed or too old keyed packets
  int passthrough = 0;
  int conference_id = 0;
  int event_payload_type = -1;
  uint32_t last_event_timestamp = 0;
  int event_tone_samples = 0;
  int inband_event_code = -1;
  int inband_event_duration = 0;
  uint32_t inband_event_timestamp = 0;
  int peak_power = 0;
  bool hangup_tone_detection = false;
  bool dtmf_to_rfc4733 = false;
  bool remote_hold = false;
  str remote_ssrc;
  rtimestamp last_rtp_time;

  // ---- 9 codec choice of the leg ------------------------------------------
  std::vector<int> offer_codecs;  // preference order, telephone-event last
  bool codec_locked = false;

  // ---- 10 coding state of the receive side --------------------------------
  transcoder receive_coder;
  dtmf_detector dtmf;
  tone_detector tones;
  tone_generator tone_generators[2];

  // ---- 11 bridge ----------------------------------------------------------
  std::set<int> peers;  // ports this one feeds
  int single_peer = -1;

  // ---- 12 addresses ---------------------------------------------------
  bool symmetric_rtp = false;
  bool jitter_advance = false;
  ip_port rtp_source;
  ip_port rtp_destination;

  // ---- 13 local contact, monitors ------------------------------------
  uri contact_uri;
  std::set<int> monitors;  // ports listening to this one

  // ---- 14 SDP ---------------------------------------------------------
  sdp local_sdp;
  sdp remote_sdp;
  std::vector<int> send_codecs;
  int sdp_state = sdp_none;
  codec_mapping remote_codecs;
  bool inband_dtmf = false;
  ip_port remote_rtp;
  int send_codec = -1;
  sdp relay_sdp;
  std::map<int, relay_endpoint> relay_sockets;  // by media line number
  int relay_state = relay_none;
  str crypto_suite;
  str remote_key;  // 30 bytes: 16 key, 14 salt; empty when none
  str local_key;   // 30 bytes announced; empty for plain RTP
  int crypto_tag = 1;
  str media_profile;
  // The registration binding (a Call-ID of reg_ins) of the leg's device:
  // the target's of an outgoing leg, the caller's of an incoming one; empty
  // for none. Each SDP the leg receives is noted in its sdp_profile.
  str binding_key;
  srtp_context srtp_in;
  srtp_context srtp_out;
  int packet_size = 0;  // ms
  str ptime;            // the remote's a=ptime, empty when none or refused
  str tos;              // DSCP name of the RTP sockets

  // ---- 15 RTP sender --------------------------------------------------
  int rtp_sequence = 0;
  int rtp_rollover = 0;
  uint32_t rtp_timestamp = 0;
  bool relay_offsets_valid = false;
  int relay_sequence_offset = 0;
  int relay_timestamp_offset = 0;
  str ssrc;  // 4 bytes
  transcoder send_coder;
  bool media_started = false;
  int packet_clock = 0;
  bool spurt_started = false;
  bool event_started = false;
  int empty_frames = 0;
  int silent_packets = 0;
  int hold_packets = 0;
  int event_code = -1;
  uint32_t event_timestamp = 0;
  int event_duration = 0;
  str event_id;
  int frame_count = 0;

  // ---- 16 timers -------------------------------------------------------
  timeout media_timer;
  int media_timeout = 0;  // seconds; 0 none
  timeout duration_timer;
  str duration_text;
  std::map<str, timeout> timers;  // named timers

  // ---- 17 answers of the SIP leg (media/sipleg) ---------------------------
  leg_answers answers;  // emptied by setup and release
  timeout release_job;  // frees the port after a BYE answered in a replay
  // Non-zero for an incoming leg whose INVITE has not passed the caller's
  // test yet (authenticated, trusted or a trunk's): its place in the order
  // of such legs (call_port_allocate_key).
  uint64_t unproven_serial = 0;

  call_port() = default;
  call_port(const call_port&) = delete;
  call_port& operator=(const call_port&) = delete;
  ~call_port();

  // ---- the table -----------------------------------------------------

  bool is_free() const { return index < 0; }
  // Prepares an allocated port for a new leg under the key: dialog and
  // media state reset, settings read, random sequence, timestamp and SSRC,
  // the RTP ports opened, the default audio description in local_sdp, a
  // fresh SDES key when SRTP is available, timers armed.
  void setup(const str& new_key);
  // Back to the free state (used by call_port_free): leaves the conference,
  // index -1, sockets closed, key and every dialog, media and SDP field
  // emptied, the peers', monitors' and own output slots of this port reset,
  // timers cancelled.
  void release();
  // Opens the RTP and RTCP pair of each family in use (up to 10 port
  // choices); "Could not allocate new ports!" (category 2, level 1) when
  // none worked. The bindings are read from the settings at the first call.
  void open_rtp_ports();
  // True when the handle holds a descriptor.
  static bool socket_open(const udp_socket& socket) { return socket.fd() >= 0; }
  // A multicast leg: use_multicast set, use_ipv4 and use_ipv6 cleared.
  void set_multicast();
  // remote_rtp := the address, then the RTP destination is recomputed
  // (update_rtp_destination).
  void set_remote_rtp(const ip_port& address);
  // send_codec := the codec, and remote_codecs maps the codec's static
  // payload type to it (nothing mapped for a codec without one).
  void set_send_codec(int codec);
  // Empties remote_key and local_key: the leg uses plain RTP.
  void clear_keys();
  // The local RTP port: of rtp_socket4 when open, else rtp_socket6; 0.
  int local_rtp_port() const;

  // ---- SDP offer and answer -------------------------------------------

  // send_codecs from offer_codecs: while answering a remote offer only
  // codecs the offer maps; with a single peer its best common codec first;
  // a codec without a coder never; telephone-event once, last.
  void negotiate_codecs();
  // Rewrites every audio description of local_sdp from send_codecs: the
  // a=crypto line (with local_key), rtpmap and fmtp lines, a=ptime, the
  // direction mirrored from remote_sdp.
  void build_local_media();
  // Replaces the first a=crypto line of every audio description.
  void refresh_crypto_line();
  // Takes a received offer or answer (see the .cpp); always 1.
  int apply_remote_sdp(const sdp& received, bool over_tls);
  // Decides which leg of a two-leg bridge sends a re-INVITE, or logs why
  // none can.
  void reinvite();
  // Tag bytes of crypto_suite: 4 for _32, 10 for _80, else 0.
  int auth_tag_length() const;
  // Encrypts the payload in place with srtp_out when local_key is set;
  // false (payload unchanged) when it cannot be: the packet is not sent.
  bool encrypt_payload(str& payload);

  // ---- receiving RTP (media/rtp/rtp_receive.cpp) ------------------------

  // One datagram of the RTP socket: header checks, SSRC following, SRTP,
  // counters, DTMF learning and reporting, decoding for detectors,
  // recordings, monitors and the conference, then delivery to every peer in
  // use (relayed unchanged to a pass-through peer, else cut into frames for
  // the peer's slot). Allocates only the packet's own str values.
  void receive_rtp(const str& packet, const ip_port& source, rtimestamp now);
  // One RTCP datagram: keeps the stream alive when it comes from the
  // address (any port) of rtp_source.
  void receive_rtcp(const str& packet, const ip_port& source, rtimestamp now);
  // One datagram of the relay endpoint of media line `line`: counted here
  // and on every peer, the endpoint's destination follows the source, then
  // sent unchanged through each peer's endpoint of the same line.
  void receive_relay(int line, const str& packet, const ip_port& source,
                     rtimestamp now);
  // Re-evaluates passthrough (1 RTP pass-through, 0 media-aware); logs a
  // change and starts the batch on entering media-aware mode. Nothing while
  // setting allow_pass_through is "false".
  void set_passthrough();
  // Recomputes rtp_destination from rtp_source (symmetric RTP) or
  // remote_rtp, closes the other family's sockets and aims the socket;
  // false when no usable destination exists (nothing changed then).
  bool update_rtp_destination();

  // ---- sending RTP (media/rtp/rtp_send.cpp) ----------------------------

  // The 10-ms batch over every started media-aware port; re-arms itself
  // while any port is active and stops otherwise.
  static void next_rtp_batch();
  // Starts the port's media once per setup: clock, SRTP sender, slots cut
  // to one packet time, and the batch run at once unless it is pending.
  void start_rtp();
  // One packet time of the port: keep-alive on hold, an event, or audio.
  void send_packet_time();
  void send_audio_packet();
  void send_event_packet();
  // Builds and sends one RFC 4733 packet of event_code and event_duration
  // (flags 0x8A when `end`), `copies` times under one sequence number.
  void send_event(bool end, int copies);
  void send_tone();
  // One encoded 10-ms frame in the codec (shortcut, mix, monitors).
  str next_frame(int codec);
  // Own payload: marker at a spurt start, relay offsets invalidated.
  void send_payload(const str& payload, int payload_type);
  // A relayed payload with the given marker bit and payload type.
  void send_relayed(const str& payload, bool marker, int payload_type);
  // The same from bytes (the relay path sends from the datagram itself).
  void send_relayed_bytes(const unsigned char* payload, int length, bool marker,
                          int payload_type);
  // Four zero bytes, counted as one packet; not RTP.
  void send_keepalive();
  // Through every multicast socket of the destination's family.
  void send_multicast(const str& datagram);
  // Appends the linear frame to the slot (index + 1024) of every monitor.
  void feed_monitors(const str& samples);

  // ---- media state set by the application (media/callport) -----------

  // Prompt speed factor, kept for every file the leg opens later: 1
  // normal, 0 pause, negative backwards, 2 or more fast forward.
  int playback_speed = 1;
  // Companion text of each named timer, by timer name.
  std::map<str, str> timer_texts;

  void set_fax_detection(bool on);
  void set_moh_volume(int value);
  void set_moh_delta(int value);
  void set_moh_target(int value);
  // A new prompt list: nothing when it equals playback_list; else the open
  // prompt is closed, the list split at blanks and its first file opened
  // (eof_pending when it did not open); an empty list stops. Re-decides
  // pass-through.
  void set_playback(const str& files);
  // Opens one prompt file of the list at the leg's speed.
  void open_prompt(const str& name);
  // The next 10 ms (160 bytes) of the prompt list: continues with the next
  // file of the queue when a file ends, starts a pass again with
  // playback_loop, reports the end with DialogEOF when playback_alert (a
  // list that gave no audio no sooner than a second after it was set or
  // began its pass) and forgets a list that ended without loop. Empty while
  // nothing sounds.
  str next_prompt_frame(rtimestamp now);
  // Opens ahead the file that follows in the list (the queue's first, or
  // the list's first when it loops).
  void preload_prompt();
  // A pass of the list has ended (see next_prompt_frame).
  void end_of_list(rtimestamp now);
  // True while a prompt plays or the end of a list is still to be reported.
  bool prompt_pending() const {
    return playback_reader.is_open() || eof_pending || !playback_queue.empty();
  }
  // The speed factor of the open prompt and of every later one.
  void set_playback_speed(int factor);
  // Music-on-hold source: nothing when it equals moh_text; empty stops;
  // "rtp:PORT" takes the RTP music receiver, anything else a file. Then
  // re-decides pass-through and starts the media.
  void set_moh_source(const str& source);
  // Recording `id`: an empty file finishes and removes it (nothing when
  // unknown); else it (created when missing) closes its file and starts the
  // new one, GSM when compress, for at most `seconds`. Re-decides
  // pass-through.
  void set_record_file(const str& id, const str& file, bool compress,
                       int seconds);
  // Moves the file written so far by recording `id` to the new name;
  // nothing for an unknown id. The stored file name stays.
  void change_record_file(const str& id, const str& file);
  // Takes over the source's prompts, speed, flags, music and gains,
  // recordings (shared writers), conference and timers (due at the same
  // times, reporting on this port); this port's own peers are dropped. The
  // source keeps its state.
  void copy_media(call_port& source);

  // Named timers of the application. set_timer arms (or moves) the timer of
  // that name to now + delay on sip_thread_queue with its companion text;
  // cancel_timer drops one (nothing when unknown), clear_timers all.
  void set_timer(int delay_ms, const str& name, const str& text);
  void cancel_timer(const str& name);
  void clear_timers();
  // The timers' job: when the port of that index still holds the named
  // timer, forgets it and reports DialogTimoutReport with the port's key,
  // the name and the text; otherwise nothing.
  static void on_timeout(const str& index_text, const str& name,
                         const str& text);
  // This port's timers := copies of the source's, due at the same times,
  // reporting on this port.
  void copy_timers(call_port& source);

  // ---- bridging and monitoring (media/rtp/bridge.cpp) -------------------

  // Keys name ports by Call-ID "#" tag; an unknown key does nothing. None
  // of these but the monitor pair re-decides the pass-through mode.
  void add_peer(const str& peer_key);
  void remove_peer(const str& peer_key);
  void connect_peers(const std::vector<str>& keys);
  void add_monitor(const str& monitor_key);
  void remove_monitor(const str& monitor_key);
  // Leaves the current mixer (destroyed when it empties), joins mixer `id`
  // (0: none), then sets the media time-out to timeout_conference.
  void set_conference(int id);

  // ---- requests received in the dialog (media/sipleg) -------------------

  // The entry point for every request of the leg (the dispatch calls it,
  // the replays call it again): capabilities, ACK, loop check, the policy
  // phase (GetDialogPolicy, policy_queue), the challenge, the SDP, the
  // decision phase (GetDialogState, state_queue), then dispatch by method
  // once state_known; the leg's single 100 Trying. Owns nothing of the
  // request after it returns (queues keep copies).
  void receive_request(sip_packet& request);
  // The peer's Supported, Allow-Events, Allow and User-Agent of a received
  // request or response; flags are only ever set.
  void learn_capabilities(const sip_packet& message);
  // SetDialogPolicy: the policy is known; every request of policy_queue,
  // oldest first, goes through receive_request again (the queue is moved
  // out first).
  void replay_policy_queue();
  // The same for state_queue (set_dialog_state, after the new code).
  void replay_state_queue();
  // Whether the dispatch may free the port after handing it the request:
  // an ACK while release_on_ack, or a BYE the leg has answered.
  bool release_wanted(const sip_packet& request) const;

  // Response builders. respond answers request_received only when its
  // CSeq number and method equal the given ones (Contact, User-Agent, the
  // extra header when its name is not empty); 200 and above empty it.
  void respond(int code, const str& reason, unsigned cseq, const str& method,
               const str& header_name, const str& header_value);
  // Answers invite_received (never empties it): Contact, Supported, Allow-
  // Events, Allow, Accept, User-Agent, Call-Info of picture; a provisional
  // to a peer with 100rel is reliable (Require, RSeq; held while an earlier
  // one is unacknowledged). At most one final response per INVITE.
  void respond_invite(int code, const str& reason);
  // The same with the SDP as body (secure-media flag when it holds a key).
  void respond_invite_sdp(int code, const str& reason, const sdp& body);
  // Contact of a response: the leg's Contact with contact_user.
  void set_response_contact(sip_packet& response);

  // Handlers by method, once the decision is known. Each answers the
  // request it handles.
  void answer_invite();
  // Accepts the first INVITE (codecs, connect_time, local_sdp, the answer);
  // a second call for an INVITE already answered finally does nothing.
  void accept_invite();
  void receive_cancel();
  void receive_bye();
  void receive_info();
  void receive_refer();
  void receive_prack();
  void receive_update();
  void receive_options();
  void receive_notify();

  // ---- responses and dialog state (media/sipleg) ------------------------

  // The application's decision (code, reason): replays state_queue, then
  // rejects, accepts or rings (incoming) or sends the INVITE (outgoing).
  // Codes above 1000 mean completed elsewhere.
  void set_dialog_state(int code, const str& reason);
  // Every response of the leg, made-up ones included.
  void receive_response(sip_packet& response);
  void receive_invite_response(sip_packet& response);
  // After a response: whether the leg is over (its SIP side ended by
  // disconnect) and the response closes it: a final response to its BYE, or
  // a final error response to its INVITE (acknowledged by then).
  bool ended_by_response(const sip_packet& response) const;
  // Applies the message's first SDP; false when it was refused.
  bool take_sdp(sip_packet& message);
  // Ends the SIP side: BYE when connected, the final response of an
  // incoming leg, else CANCEL; the REFER subscription ends first; then the
  // 8-s media time-out.
  void disconnect();
  // The leg's own requests; each is built from local_party, remote_party
  // and the Call-ID of the key and goes through send_request.
  void send_bye(const str& tag);
  void send_cancel();
  void send_ack(const str& tag);
  void send_error_ack(const str& tag);
  void send_prack(const str& tag, const str& rack);
  // "RTP-RxStat" and "RTP-TxStat", replacing earlier ones.
  void add_rtp_stats(sip_packet& message);
  void clear_last_request();

  // ---- digits and secure media (media/sipleg) --------------------------

  // secure_media := on; on also makes media_profile "RTP/SAVP".
  void set_savp(bool on);
  // The leg's own offer carries its keys in "RTP/SAVP" (media_profile and
  // the audio lines of local_sdp), secure_media unchanged. Nothing when the
  // leg has no key.
  void offer_savp();
  // Notes the profile of the received SDP's first audio line (RTP/AVP or
  // RTP/SAVP) in the sdp_profile of the leg's binding, when it has one.
  void note_binding_profile(const sdp& received);

  // ---- media time-outs (media/rtp/media_timeout.cpp) --------------------

  // Arms media_timer on sip_thread_queue (nothing while a hang-up tone is
  // detected). Callers raise values below 10 to 10, disconnect excepted.
  void set_rtp_timeout(int seconds);
  // duration_text := text; duration_timer armed for `seconds`.
  void set_duration_timer(int seconds, const str& text);
  // The two jobs, by port index (a negative index only logs).
  static void rtp_hangup(int port_index);
  static void abs_hangup(int port_index);

  // ---- texts and flags set by the application (media/sipleg) -----------

  // Each stores its argument in the field of the same name.
  void set_alert_info(const str& text);
  void set_diversion(const str& text);
  void set_picture(const str& text);
  void set_related_call_id(const str& call_id);
  void set_report_dtmf(bool on);
  void set_playback_loop(bool on);
  void set_playback_alert(bool on);
  // single_peer := index when it lies in 0..511; else unchanged.
  void set_single_peer(int peer_index);
  // single_peer := the only member of peers when there is exactly one,
  // else -1.
  void update_single_peer();
  // True when at least one route set is stored: the leg has a dialog.
  bool has_route_set() const;

  // ---- route set, destination, trunk, identity (media/sipleg) -----------

  // Stores the route set a message gives (nothing without a Contact): a
  // request (the INVITE that made an incoming leg) under its From tag, its
  // Record-Routes in order then its first Contact, fixed; a response up to
  // 299 under its To tag, Record-Routes reversed then the Contact, unless
  // that entry is already fixed (a 2xx fixes it). Larger codes store
  // nothing. Then log_route_set.
  void set_route_set(const sip_packet& message);
  // An outgoing leg's first target: the target URI appended to the empty
  // tag's route set, outbound_proxy := proxy, then what the registration
  // (a Call-ID of reg_ins; empty or unknown: none) gives: its User-Agent
  // when remote_user_agent is empty and, for an outbound flow, its socket
  // and (UDP, or a live TCP/TLS connection) the flow as forced proxy.
  void set_destination(const str& target, const str& proxy,
                       const str& registration);
  // Attaches the leg to the trunk of that name in srvtrunks: "" detaches
  // (trunk texts, time-out and media flags reset, Contact from the socket),
  // "lo" only rebuilds the Contact, an unknown name only sets trunk; a known
  // trunk brings its time-out, public address, charging texts and media
  // flags, and a public address makes the Contact "sip:...;transport=udp".
  void set_trunk(const str& name);
  // Logs every route set and the outbound proxy (category 1, level 5) when
  // the setting log_sip_routing, read once, is "true".
  void log_route_set(const str& tag);
  // Identity and privacy headers of an outgoing request by privacy_style;
  // may rewrite its From (tag kept).
  void add_identity(sip_packet& request);

  // ---- outgoing requests (media/sipleg) ---------------------------------

  // A request of the dialog: method, From local_party, To remote_party,
  // Call-ID of the key, CSeq method; nothing else filled in.
  sip_packet make_request(const str& method) const;
  // Completes and sends an in-dialog request: identity, charging vector,
  // route set of its To tag (an ACK falls back to the empty tag; none:
  // "Call %s: No route set, %s not sent" and nothing sent), Contact, proxy,
  // delivery fields, authorization, and the record of the open request.
  void send_request(sip_packet& request);
  // The leg's INVITE with local_sdp and the INVITE headers; sdp_state 3,
  // invite_done and invite_pending set.
  void send_invite();
  // Sends the answer, an UPDATE or a re-INVITE by state_code, sdp_state,
  // relay_state and peer_update.
  void send_update();
  // Recomputes send_codecs when empty and local_sdp when empty, then
  // send_update. False (nothing sent) when no codec is common.
  bool send_answer();
  // The SDP of a relayed re-INVITE: the first peer's relay_sdp with this
  // leg's origin (version counted up), or an empty description.
  sdp relay_offer();
  // After our answer: send_codec and remote_codecs from local_sdp, then the
  // payload types the remote offer used for the same codecs.
  void adopt_local_codecs();
  // INFO with the header "AOC" := value and no body.
  void send_info(const str& value);
  // INFO with an application/dtmf-relay body; event 0..15 or a digit
  // character.
  void send_dtmf_info(int event);
  // Tells the other side a new caller identity (sipfrag INFO, or From/To
  // change by UPDATE or INFO); nothing when the far end supports neither.
  void set_dialog_cid(const str& from, const str& to, bool only);
  // With from-change support: the addresses of local_party and
  // remote_party replaced, tags kept; nothing sent.
  void replace_from_to(const str& from, const str& to);
  // contact_uri from local_socket, else with placeholders; a trunk's
  // public address wins (set_trunk).
  void set_contact_uri();
  // The message's only Contact := contact_uri with the user (none on a
  // CANCEL).
  void set_contact(sip_packet& message, const str& user);
  // The Contact user of a message: auth_user unless empty or holding "@"
  // followed by text, else the user of the From (requests) or To
  // (responses).
  str contact_user(const sip_packet& message) const;
};

// The table, built in index order before main runs.
extern call_port call_ports[call_port_count];
// Key -> index, one entry per allocated port.
extern std::map<str, int> call_port_index;
// Call-ID -> index, one entry per allocated port, equal keys in insertion
// order.
extern std::multimap<str, int> call_port_index2;
// Slot at which the next allocation starts looking.
extern int call_port_next;

// Takes the next free slot in rotation, registers it under Call-ID "#" tag
// (overwriting an entry of that key) and under the Call-ID. When all 512 are
// in use, the oldest unproven leg is freed for it; -1 and no change when
// every port holds a proven leg. The caller sets the port up next.
int call_port_allocate(const str& call_id, const str& tag);

// New incoming legs not proven yet hold at most this many ports: a flood of
// INVITEs without valid credentials, from any number of sources, leaves the
// other half to the callers that pass. When the share is full, a new one
// frees the oldest.
constexpr int unproven_port_limit = call_port_count / 2;
// Allocates a port under the key (Call-ID "#" tag) for a new incoming leg
// and sets it up as unproven; when unproven legs already hold
// unproven_port_limit ports, the oldest of them is freed first. -1 when
// every port holds a proven leg.
int call_port_allocate_unproven(const str& key);
// The port's INVITE passed the caller's test: it leaves the unproven share.
void call_port_proven(call_port& port);
// Unproven legs now.
int call_port_unproven_count();
// Ends the legs monitoring the port, detaches its peers, removes it from
// both maps, releases it and reports DialogEND with its key. A negative
// index does nothing.
void call_port_free(int index);
// Index by Call-ID and tag, by whole key, or the earliest allocated port of
// a Call-ID; -1 when none.
int call_port_find(const str& call_id, const str& tag);
int call_port_find_key(const str& key);
int call_port_find_callid(const str& call_id);
int call_port_index_size();
int call_port_index2_size();
// Field 0 and field 1 of a key split at "#".
str call_key_callid(const str& key);
str call_key_tag(const str& key);
// The next RTP port: even, from the range of port_begin and port_end (read
// once both are non-zero; 49152..57344 when unusable).
int rtp_port_choose();

// Socket buffers of each RTP socket: a pause of the RTP thread of a second
// and more loses nothing of one stream.
constexpr int rtp_receive_buffer_bytes = 256 * 1024;
constexpr int rtp_send_buffer_bytes = 256 * 1024;
// Opens a socket on a free port as the RTP sockets are, asks for their
// buffers and logs what the kernel granted (category 0, level 1), then
// closes it. Start-up, before the threads run.
void log_rtp_socket_buffers();

// Sets the offer_codecs of the port from a preference text (empty: the
// default list) and its codec_locked flag.
void codec_preference_parse(call_port& port, const str& text, bool locked);

// Test support: forgets the cached port range and bindings, so that the
// next call reads the settings again.
void call_port_settings_reset_for_test();

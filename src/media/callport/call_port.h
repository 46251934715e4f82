// call_port: one call leg, the owner of its SIP side (sip_leg) and its
// media side (media_stream), and the fixed table of 512 of them.
//
// A leg is named by its slot number (index 0..511) inside the core and by
// its key (Call-ID, "#", the leg's own tag) towards SIP and the application.
// Other ports refer to a port only by index. A port is free exactly when its
// index is negative. Everything here runs on the core's threads with
// srv_run_mutex held; the table, the maps and the cached settings have no
// lock of their own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "media/callport/port_table.h"
#include "media/rtp/media_stream.h"
#include "media/sipleg/sip_leg.h"
#include "sip/sdp.h"
#include "sip/sip_packet.h"

class call_port : public sip_leg, public media_stream {
 public:
  // ---- identity -------------------------------------------------------
  str key;             // Call-ID "#" own tag
  int32_t index = -1;  // slot number while in use; -1 while free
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
  // remote_rtp := the address, then the RTP destination is recomputed
  // (update_rtp_destination).
  void set_remote_rtp(const ip_port& address);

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
  // Appends the linear frame to the slot (index + 1024) of every monitor.
  void feed_monitors(const str& samples);

  // ---- media state set by the application (media/callport) -----------

  // A new prompt list: nothing when it equals playback_list; else the open
  // prompt is closed, the list split at blanks and its first file opened
  // (eof_pending when it did not open); an empty list stops. Re-decides
  // pass-through.
  void set_playback(const str& files);
  // The next 10 ms (160 bytes) of the prompt list: continues with the next
  // file of the queue when a file ends, starts a pass again with
  // playback_loop, reports the end with DialogEOF when playback_alert (a
  // list that gave no audio no sooner than a second after it was set or
  // began its pass) and forgets a list that ended without loop. Empty while
  // nothing sounds.
  str next_prompt_frame(rtimestamp now);
  // A pass of the list has ended (see next_prompt_frame).
  void end_of_list(rtimestamp now);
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
  // SetDialogPolicy: the policy is known; every request of policy_queue,
  // oldest first, goes through receive_request again (the queue is moved
  // out first).
  void replay_policy_queue();
  // The same for state_queue (set_dialog_state, after the new code).
  void replay_state_queue();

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

 private:
  // release's part across ports: the sources feeding this port's output
  // slots forget it (peers or monitors of theirs), the slots are reset, the
  // slots of `old` (and old + 1024) in its peers and monitors are freed,
  // then peers and monitors are emptied.
  void release_bridge(int old);
  // apply_remote_sdp's relay case (a non-audio SDP, or the answer to a
  // relayed offer, while the port has peers): relay_sdp and relay_state
  // taken, each media line's own endpoint aimed at the received address and
  // opened, each peer's endpoint opened and its port put in relay_sdp, then
  // every peer gets the relay_state and sends its update.
  void relay_remote_sdp(const sdp& received);
  // The first acceptable a=crypto line of the audio line: crypto_suite,
  // media_profile and crypto_tag from it, srtp_in keyed (a new key of a
  // running stream keeps its packet index) and remote_key when it changed.
  void take_remote_crypto(const m_line& m);
  // The codecs, address and ptime of the audio line: remote_codecs from its
  // static payloads and rtpmap lines (its list in the line's order),
  // remote_rtp's address from a c= line, ptime and packet_size (refused when
  // not a multiple of 10), inband_dtmf off when the peer maps
  // telephone-event, and after an answer send_codec := the first codec of
  // the list with a coder.
  void take_remote_payloads(const m_line& m);
  // receive_request's steps. Each returns true when it answered or dropped
  // the request (receive_request then stops):
  // answer_looped: 482 to a request like one this leg sent itself;
  bool answer_looped(const sip_packet& request);
  // challenge_refused: the challenge the policy asks for was sent or the
  // request refused (a new incoming leg is then freed 64*T1 later);
  bool challenge_refused(const sip_packet& request);
  // answer_overlapping: 500 with Retry-After to a new INVITE while the
  // received one waits for its final response, 491 while our own waits.
  bool answer_overlapping(const sip_packet& request);
  // Asks the policy once and queues the request (at most 10, the oldest
  // dropped with a log line).
  void queue_for_policy(const sip_packet& request);
  // Hands a request to its handler by method (an INVITE becomes
  // invite_received, any other request_received); 501 for other methods.
  void dispatch_request(const sip_packet& request);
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
// Field 0 and field 1 of a key split at "#".
str call_key_callid(const str& key);
str call_key_tag(const str& key);
// The next RTP port: even, from the range of port_begin and port_end (read
// once both are non-zero; 49152..57344 when unusable).
int rtp_port_choose();

// Sets the offer_codecs of the port from a preference text (empty: the
// default list) and its codec_locked flag.
void codec_preference_parse(call_port& port, const str& text, bool locked);

// Test support: forgets the cached port range and bindings, so that the
// next call reads the settings again.
void call_port_settings_reset_for_test();

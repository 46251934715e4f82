// media_stream: the media side of one call port: its sockets, SDP, codecs
// and coders, SRTP contexts, relay targets, counters, prompts, recordings
// and DTMF detection.
//
// Threads and locks: the RTP thread (rtp_thread.cpp) and the functions it
// calls (receive_rtp, receive_relay, the 10-ms batch) are the only ones that
// touch the hot members (the sockets, the sender and receive-side state, the
// counters, the output slots) while the stream's port is in use; they run
// with srv_run_mutex held, as it holds that lock around each round of
// sockets and jobs. Every other member is set by the SIP thread or a bus
// handler, also with srv_run_mutex held. Nothing here has a lock of its own.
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
#include "sip/sdp.h"
#include "transport/udp_socket.h"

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

class media_stream {
 public:
  // ---- media family ---------------------------------------------------
  bool use_ipv4 = false;
  bool use_ipv6 = false;
  bool use_multicast = false;

  // ---- sockets: RTP on the port, RTCP on the port + 1 (hot) -------------
  udp_socket rtp_socket4;
  udp_socket rtcp_socket4;
  udp_socket rtp_socket6;
  udp_socket rtcp_socket6;

  // ---- media state set by the application -------------------------------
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
  // Prompt speed factor, kept for every file the leg opens later: 1
  // normal, 0 pause, negative backwards, 2 or more fast forward.
  int playback_speed = 1;
  audio_source moh_source;
  str moh_text;
  int moh_volume = 0;
  int moh_delta = 0;
  int moh_target = 0;
  std::map<str, recording> recordings;
  bool report_dtmf = false;
  bool fax_detection = false;

  // ---- received audio kept for the application (hot) --------------------
  std::array<str, monitor_ring_size> monitor_ring;
  int monitor_ring_read = 0;
  int monitor_ring_write = 0;

  // ---- output slots (hot) -----------------------------------------------
  output_slot output_slots[2];

  // ---- counters and flags (hot) -----------------------------------------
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
  rtimestamp rx_stat_start;  // start of the receive statistics

  // ---- codec choice -----------------------------------------------------
  std::vector<int> offer_codecs;  // preference order, telephone-event last
  bool codec_locked = false;

  // ---- coding state of the receive side (hot) ---------------------------
  transcoder receive_coder;
  dtmf_detector dtmf;
  tone_detector tones;
  tone_generator tone_generators[2];

  // ---- relay targets: the bridge ----------------------------------------
  std::set<int> peers;  // ports this one feeds
  int single_peer = -1;
  std::set<int> monitors;  // ports listening to this one

  // ---- addresses --------------------------------------------------------
  bool symmetric_rtp = false;
  bool jitter_advance = false;
  ip_port rtp_source;
  ip_port rtp_destination;

  // ---- SDP, codecs of the exchange, SRTP --------------------------------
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
  srtp_context srtp_in;
  srtp_context srtp_out;
  int packet_size = 0;  // ms
  str ptime;            // the remote's a=ptime, empty when none or refused
  str tos;              // DSCP name of the RTP sockets

  // ---- RTP sender (hot) -------------------------------------------------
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

  // ---- media time-out ---------------------------------------------------
  timeout media_timer;
  int media_timeout = 0;  // seconds; 0 none

  // The parts of call_port::setup on this side, in that order:
  // setup_stream: families, application state, counters, settings (gain,
  // DSCP, symmetric RTP, jitter, inband decoding, packet size), offer
  // codecs from the local list, SDP state, then setup_sender;
  void setup_stream();
  // setup_sender: a random sequence (0x4000..0xBFFF) and timestamp, relay
  // offsets invalid, event and spurt state cleared, no media time-out;
  void setup_sender();
  // setup_local_sdp (after the sockets are open): the default audio
  // description in local_sdp on the local RTP port, a fresh SDES key when
  // SRTP is available with srtp_out keyed for a random SSRC;
  void setup_local_sdp();
  // setup_detectors: receive coder and tone detector reset, thresholds
  // read.
  void setup_detectors();
  // call_port::release's part on this side: sockets and relay sockets
  // closed, prompts, music and recordings closed and forgotten, detectors,
  // coders, addresses, SDP, keys, the media timer and the codec lists
  // emptied. The output slots, peers and monitors are left to the port.
  void release_stream();

  // Each stores its argument in the field of the same name.
  void set_report_dtmf(bool on);
  void set_playback_loop(bool on);
  void set_playback_alert(bool on);
  void set_fax_detection(bool on);
  void set_moh_volume(int value);
  void set_moh_delta(int value);
  void set_moh_target(int value);
  // single_peer := index when it lies in 0..511; else unchanged.
  void set_single_peer(int peer_index);
  // single_peer := the only member of peers when there is exactly one,
  // else -1.
  void update_single_peer();
  // Sends the datagram through every multicast socket of the
  // destination's family (RTP thread or SIP thread, srv_run_mutex held).
  void send_multicast(const str& datagram);
  // Opens one prompt file of the list at the leg's speed.
  void open_prompt(const str& name);
  // Opens ahead the file that follows in the list (the queue's first, or
  // the list's first when it loops).
  void preload_prompt();
  // The speed factor of the open prompt and of every later one.
  void set_playback_speed(int factor);
  // True when the handle holds a descriptor.
  static bool socket_open(const udp_socket& socket) { return socket.fd() >= 0; }
  // The local RTP port: of rtp_socket4 when open, else rtp_socket6; 0.
  int local_rtp_port() const;
  // A multicast stream: use_multicast set, use_ipv4 and use_ipv6 cleared.
  void set_multicast();
  // Empties remote_key and local_key: the stream uses plain RTP.
  void clear_keys();
  // send_codec := the codec, and remote_codecs maps the codec's static
  // payload type to it (nothing mapped for a codec without one).
  void set_send_codec(int codec);
  // Encrypts the payload in place with srtp_out when local_key is set;
  // false (payload unchanged) when it cannot be: the packet is not sent.
  bool encrypt_payload(str& payload);
  // Tag bytes of crypto_suite: 4 for _32, 10 for _80, else 0.
  int auth_tag_length() const;
  // True while a prompt plays or the end of a list is still to be reported.
  bool prompt_pending() const {
    return playback_reader.is_open() || eof_pending || !playback_queue.empty();
  }
};

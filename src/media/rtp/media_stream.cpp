// The members of media_stream that need no other part of the port: its
// setup and release, families, keys and the codec of the sender.
#include "media/rtp/media_stream.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/text_util.h"
#include "media/callport/port_table.h"
#include "media/codecs/codec_registry.h"

namespace {

constexpr int srtp_key_bytes = 30;  // 16 key, 14 salt
constexpr int srtp_master_key_bytes = 16;
constexpr int srtp_master_salt_bytes = 14;

str placeholder_media_address() { return str("{x-pre-adrs}"); }

bool setting_is_true(int number) {
  return get_setting(number).equals_nocase("true");
}

// The first byte is the most significant: 01 02 03 04 gives 0x01020304. The string must hold 4
// bytes.
uint32_t ssrc_value(const str& ssrc) {
  return (uint32_t(ssrc[0]) << 24) | (uint32_t(ssrc[1]) << 16) |
         (uint32_t(ssrc[2]) << 8) | uint32_t(ssrc[3]);
}

}  // namespace

// Has to come after setup_stream, which turns both address families on and multicast off again.
void media_stream::set_multicast() {
  use_multicast = true;
  use_ipv4 = false;
  use_ipv6 = false;
}

int media_stream::local_rtp_port() const {
  if (socket_open(rtp_socket4)) return rtp_socket4.local_port();
  if (socket_open(rtp_socket6)) return rtp_socket6.local_port();
  return 0;
}

void media_stream::clear_keys() {
  remote_key.clear();
  local_key.clear();
}

void media_stream::set_send_codec(int codec) {
  send_codec = codec;
  int payload = codec_to_payload(codec);
  if (payload >= 0) remote_codecs.add(payload, codec);
}

int media_stream::auth_tag_length() const {
  if (crypto_suite == "AES_CM_128_HMAC_SHA1_32") return 4;
  if (crypto_suite == "AES_CM_128_HMAC_SHA1_80") return 10;
  return 0;
}

bool media_stream::encrypt_payload(str& payload) {
  // Without a local key the payload stays as it is and the packet may go out as plain RTP. With
  // one, SRTP derives the packet index as rollover * 65536 + sequence, so both must already be
  // this packet's values.
  if (local_key.empty()) return true;
  return srtp_out.encrypt_rtp(payload, rtp_sequence, rtp_rollover);
}

// Gives a reused port the defaults of a new leg. Settings are read here once, so a changed setting
// reaches a leg only at its next setup.
void media_stream::setup_stream() {
  use_ipv4 = true;
  use_ipv6 = true;
  use_multicast = false;
  // The trunk's media flags leave with the trunk, which release emptied.
  hangup_tone_detection = dtmf_to_rfc4733 = false;
  // Media state of the application
  playback_loop = playback_alert = eof_pending = false;
  report_dtmf = fax_detection = false;
  moh_volume = moh_delta = moh_target = 0;
  playback_speed = 1;
  // The factor is kept in the field and in the reader: the reader serves the open file, while
  // open_prompt applies the field to every later one.
  playback_reader.set_speed(1);
  for (str& frame : monitor_ring) frame.clear();
  monitor_ring_read = monitor_ring_write = 0;
  // Media counters
  show_gain = setting_is_true(setting_show_gain);
  packets_received = bytes_received = packets_sent = bytes_sent = 0;
  srtp_failures = 0;
  srtp_replays = 0;
  media_flowing = false;
  remote_hold = false;
  remote_ssrc.clear();
  peak_power = 0;
  // These start at -1 because 0 is a valid payload type, event code (the digit 0) and port index.
  event_payload_type = -1;
  inband_event_code = -1;
  last_event_timestamp = 0;
  single_peer = -1;
  // Settings
  tos = get_setting(setting_tos_rtp);
  symmetric_rtp = setting_is_true(setting_symmetrical_rtp);
  // The default differs from that of symmetric RTP: any text but "false" leaves this on, while
  // symmetric RTP needs "true".
  jitter_advance = !get_setting(setting_jitter_advance).equals_nocase("false");
  // Codecs
  offer_codecs = local_codec_maping.list;
  codec_locked = false;
  // SDP state
  sdp_state = sdp_none;
  inband_dtmf = setting_is_true(setting_inband_decoding);
  send_codec = -1;
  relay_state = relay_none;
  crypto_tag = 1;
  packet_size = get_setting(setting_packet_size).to_int();
  setup_sender();
  // receive side of the media path
  passthrough = 0;
  event_tone_samples = 0;
  inband_event_duration = 0;
  inband_event_timestamp = 0;
}

void media_stream::setup_sender() {
  // The range 0x4000..0xBFFF puts the first wrap at least 16385 packets after the start, so
  // rollover stays 0 through the early part of the stream.
  rtp_sequence = (random32() & 0x7FFF) + 0x4000;
  rtp_rollover = 0;
  // 80 is the sample count of a 10-ms frame at 8 kHz. The product may exceed 32 bits; unsigned
  // arithmetic then wraps, as RTP timestamps do anyway.
  rtp_timestamp = static_cast<uint32_t>(random32()) * 80u;
  relay_offsets_valid = false;
  relay_sequence_offset = relay_timestamp_offset = 0;
  media_started = false;
  packet_clock = 0;
  spurt_started = event_started = false;
  event_timestamp = 0;
  event_duration = 0;
  event_code = -1;
  event_id.clear();
  empty_frames = silent_packets = hold_packets = frame_count = 0;
  media_timeout = 0;
}

void media_stream::setup_local_sdp() {
  media_profile = m_line::m_rtp_avp;
  local_sdp.clear();
  remote_sdp.clear();
  str id(random32(), 1);
  local_sdp.origin_id = id;
  local_sdp.origin_version = id;
  local_sdp.origin_address = placeholder_media_address();
  local_sdp.connection_address = placeholder_media_address();
  m_line audio;
  audio.media = m_line::m_audio;
  // The port is read from the open sockets. With neither open the line would carry port 0, which
  // SDP uses for a refused stream.
  audio.port = str(local_rtp_port(), 1);
  audio.profile = media_profile;
  audio.direction = str("a=sendrecv");
  // An empty result means no SRTP: srtp_out then stays without a key and encrypt_payload lets
  // payloads through unchanged.
  local_key = secret_random_bytes(srtp_key_bytes);
  crypto_suite = str("AES_CM_128_HMAC_SHA1_32");
  char ssrc_bytes[4];
  for (char& b : ssrc_bytes) b = static_cast<char>(random32() & 0xFF);
  ssrc = str(ssrc_bytes, 4);
  // Bytes 0 to 15 are the master key and 16 to 29 the salt. The SSRC is drawn before this because
  // the context is bound to it; a later change of ssrc would need a new init.
  if (!local_key.empty())
    srtp_out.init(
        local_key.left(srtp_master_key_bytes),
        local_key.substr(srtp_master_key_bytes, srtp_master_salt_bytes),
        ssrc_value(ssrc));
  local_sdp.media.push_back(audio);
}

void media_stream::setup_detectors() {
  receive_coder.reset();
  tones.reset();
  tones.threshold = get_setting(setting_tone_thres).to_int();
  tones.repeat_count = get_setting(setting_tone_repeat).to_int();
}

void media_stream::release_stream() {
  rtp_socket4.close();
  rtcp_socket4.close();
  rtp_socket6.close();
  rtcp_socket6.close();
  // Media state of the application
  playback_list.clear();
  playback_queue.clear();
  playback_reader.close();
  // The reader opened ahead and its name go together, since open_prompt takes that reader over
  // when it is open and the name matches.
  playback_next.close();
  playback_next_name.clear();
  playback_heard = false;
  moh_source.close();
  moh_text.clear();
  // The writers are closed while their map entries still exist; the clear below destroys them.
  for (auto& [id, rec] : recordings) rec.writer.close();
  recordings.clear();
  for (str& frame : monitor_ring) frame.clear();
  monitor_ring_read = monitor_ring_write = 0;
  dtmf.reset();
  for (tone_generator& g : tone_generators) g.reset();
  receive_coder.reset();
  // Addresses and SDP
  rtp_source.clear();
  rtp_destination.clear();
  rx_stat_start = rtimestamp();
  local_sdp = sdp();
  remote_sdp = sdp();
  send_codecs.clear();
  remote_codecs.clear();
  remote_rtp.clear();
  relay_sdp = sdp();
  // As with the recordings, each relay socket is closed explicitly before its endpoint is dropped.
  for (auto& [k, endpoint] : relay_sockets) endpoint.socket.close();
  relay_sockets.clear();
  crypto_suite.clear();
  remote_key.clear();
  local_key.clear();
  srtp_in.clear();
  srtp_out.clear();
  media_profile.clear();
  ptime.clear();
  ssrc.clear();
  send_coder.reset();
  // Cancelled so that the time-out of this call cannot fire on a port that has been released or
  // given to another leg.
  media_timer.clear();
  offer_codecs.clear();
}

void media_stream::set_report_dtmf(bool on) { report_dtmf = on; }

void media_stream::set_playback_loop(bool on) { playback_loop = on; }

void media_stream::set_playback_alert(bool on) { playback_alert = on; }

void media_stream::set_single_peer(int peer_index) {
  // An index out of range is ignored rather than stored, so passing -1 does not clear the field;
  // update_single_peer does that.
  if (peer_index >= 0 && peer_index < call_port_count) single_peer = peer_index;
}

void media_stream::update_single_peer() {
  // A snapshot: peers {7} gives 7, while {} and {3, 7} give -1. Later changes of peers do not show
  // in single_peer until this runs again.
  single_peer = peers.size() == 1 ? *peers.begin() : -1;
}

void media_stream::set_fax_detection(bool on) { fax_detection = on; }

void media_stream::set_moh_volume(int value) { moh_volume = value; }

void media_stream::set_moh_delta(int value) { moh_delta = value; }

void media_stream::set_moh_target(int value) { moh_target = value; }

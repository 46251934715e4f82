// Receiving RTP: header checks, SSRC following, DTMF, delivery to the
// peers (relayed or as frames), the pass-through choice, where RTP goes,
// RTCP and the relay endpoints.
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"
#include "media/rtp/rtp_packet.h"

namespace {

constexpr int rtp_min_datagram = 12;
constexpr int64_t new_source_quiet_ns = 100000000;  // 100 ms
constexpr int event_payload_bytes = 4;
constexpr int event_code_max_learned = 11;
constexpr int event_code_max_forwarded = 15;
constexpr int event_end_bit = 0x80;
constexpr int event_flags_volume = 0x0A;
constexpr int event_flags_end = 0x8A;
constexpr int tone_collect_limit = 5120;  // bytes of generated tone
constexpr int monitor_piece_bytes = 160;
constexpr int hangup_tone_delay_ms = 10;

int srtp_tag_bytes(const str& suite) {
  if (suite == "AES_CM_128_HMAC_SHA1_32") return 4;
  if (suite == "AES_CM_128_HMAC_SHA1_80") return 10;
  return 0;
}

bool decodable(int codec) {
  return codec >= 0 &&
         (codec == codec_ulaw || codec == codec_alaw || codec == codec_gsm ||
          codec == codec_linear || codec == codec_g726 || codec == codec_g722 ||
          codec == codec_dtmf || codec == codec_g729);
}

// RFC 4733 code of a detected digit character; other characters unchanged.
int digit_event_code(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == '*') return 10;
  if (c == '#') return 11;
  if (c >= 'A' && c <= 'D') return 12 + (c - 'A');
  return static_cast<unsigned char>(c);
}

bool usable(const ip_port& a) {
  if (a.port == 0 || a.address.empty()) return false;
  if (a.address.length() == 4 && a.address[0] == 0 && a.address[1] == 0 &&
      a.address[2] == 0 && a.address[3] == 0)
    return false;
  return true;
}

void hangup_tone_job(int index) { call_port::rtp_hangup(index); }

// Frame length and timestamp step of a codec's payload; 0 when the codec is
// not delivered as frames. GSM gives the number of empty entries too.
struct frame_cut {
  int bytes = 0;
  int step = 0;
  int empty_entries = 0;
};

frame_cut cut_for(int codec, int payload_length) {
  frame_cut c;
  if (codec == codec_ulaw || codec == codec_alaw || codec == codec_g722) {
    c.bytes = 80;
    c.step = 80;
  } else if (codec == codec_g726) {
    c.bytes = 40;
    c.step = 80;
  } else if (codec == codec_g729) {
    c.bytes = 10;
    c.step = 80;
  } else if (codec == codec_gsm) {
    if (payload_length % 65 == 0) {
      c.bytes = 65;
      c.step = 320;
      c.empty_entries = 3;
    } else {
      c.bytes = 33;
      c.step = 160;
      c.empty_entries = 1;
    }
  }
  return c;
}

void deliver_frames(call_port& peer, int source, int codec, uint32_t timestamp,
                    const str& payload) {
  frame_cut c = cut_for(codec, payload.length());
  if (c.bytes == 0) return;
  int n = payload.length();
  for (int pos = 0; pos + c.bytes <= n; pos += c.bytes) {
    output_slot_insert(peer, source, codec, timestamp,
                       payload.substr(pos, c.bytes));
    for (int e = 1; e <= c.empty_entries; ++e)
      output_slot_insert(peer, source, codec, timestamp + uint32_t(80 * e),
                         str());
    timestamp += uint32_t(c.step);
  }
}

}  // namespace

// ---- slots and ring -------------------------------------------------------

int output_slot_depth(const output_slot& slot) {
  return (slot.write_pos - slot.read_pos + output_slot_entries) %
         output_slot_entries;
}

void output_slot_insert(call_port& port, int source, int codec,
                        uint32_t timestamp, const str& frame) {
  int s = output_slot_find(port, source);
  if (s < 0) return;
  output_slot& slot = port.output_slots[s];
  if (output_slot_depth(slot) >= output_slot_entries - 1) return;
  int pos = slot.write_pos;
  while (pos != slot.read_pos) {
    int before = (pos + output_slot_entries - 1) % output_slot_entries;
    if (int32_t(slot.timestamps[before] - timestamp) < 0) break;
    slot.frames[pos] = slot.frames[before];
    slot.codecs[pos] = slot.codecs[before];
    slot.timestamps[pos] = slot.timestamps[before];
    pos = before;
  }
  slot.frames[pos] = frame;
  slot.codecs[pos] = codec;
  slot.timestamps[pos] = timestamp;
  slot.write_pos = (slot.write_pos + 1) % output_slot_entries;
}

void output_slot_append(call_port& port, int source, int codec,
                        const str& frame) {
  int s = output_slot_find(port, source);
  if (s < 0) return;
  output_slot& slot = port.output_slots[s];
  if (output_slot_depth(slot) >= output_slot_entries - 1) return;
  int before = (slot.write_pos + output_slot_entries - 1) % output_slot_entries;
  slot.frames[slot.write_pos] = frame;
  slot.codecs[slot.write_pos] = codec;
  slot.timestamps[slot.write_pos] = slot.timestamps[before] + 80;
  slot.write_pos = (slot.write_pos + 1) % output_slot_entries;
}

void output_slot_put_event(call_port& port, int source, uint32_t timestamp,
                           const str& timestamp_bytes, int code) {
  int s = output_slot_find(port, source);
  if (s < 0) return;
  output_slot& slot = port.output_slots[s];
  str record = timestamp_bytes;
  record.append(static_cast<char>(code));
  slot.frames[0] = record;
  slot.codecs[0] = codec_dtmf;
  slot.timestamps[0] = timestamp;
  slot.read_pos = 0;
  slot.write_pos = 1;
}

void output_slot_end_event(call_port& port, int source) {
  int s = output_slot_find(port, source);
  if (s < 0) return;
  output_slot& slot = port.output_slots[s];
  slot.read_pos = slot.write_pos;
}

void monitor_ring_push(call_port& port, const str& frame) {
  int queued =
      (port.monitor_ring_write - port.monitor_ring_read + monitor_ring_size) %
      monitor_ring_size;
  if (queued >= monitor_ring_size - 1) return;
  port.monitor_ring[port.monitor_ring_write] = frame;
  port.monitor_ring_write = (port.monitor_ring_write + 1) % monitor_ring_size;
}

str monitor_ring_pop(call_port& port) {
  if (port.monitor_ring_read == port.monitor_ring_write) return str();
  str frame = port.monitor_ring[port.monitor_ring_read];
  port.monitor_ring[port.monitor_ring_read].clear();
  port.monitor_ring_read = (port.monitor_ring_read + 1) % monitor_ring_size;
  return frame;
}

void measure_power(call_port& port, const str& samples) {
  int n = samples.length() / 2;
  if (n == 0) return;
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += (int64_t(s[i]) * s[i]) >> 16;
  int mean = int(sum / n);
  if (mean > port.peak_power) port.peak_power = mean;
}

// ---- pass-through choice and destination ----------------------------------

void call_port::set_passthrough() {
  if (get_setting(setting_allow_pass_through) == "false") return;
  // Only a peer's packets can be relayed: a slot fed by the mixer or by a
  // monitored port holds frames that only the 10-ms batch sends.
  int sources = 0;
  bool frames_only = false;
  for (const output_slot& slot : output_slots) {
    if (slot.source < 0) continue;
    ++sources;
    if (slot.source >= output_source_mixer) frames_only = true;
  }
  bool relay = playback_list.empty() && moh_source.is_idle() &&
               recordings.empty() && monitors.empty() && !remote_hold &&
               conference_id == 0 && peers.size() <= 1 && sources == 1 &&
               !frames_only;
  int mode = relay ? 1 : 0;
  if (mode == passthrough) return;
  passthrough = mode;
  if (mode == 0) {
    if (log_enabled(log_media, 7))
      log_write(log_media, 7,
                str::format("%s: Media-aware pass-through mode", &key),
                str::null);
    rtp_batch_start();
  } else if (log_enabled(log_media, 7)) {
    log_write(log_media, 7, str::format("%s: RTP pass-through mode", &key),
              str::null);
  }
}

bool call_port::update_rtp_destination() {
  const ip_port* candidate = nullptr;
  if (symmetric_rtp && usable(rtp_source))
    candidate = &rtp_source;
  else if (usable(remote_rtp))
    candidate = &remote_rtp;
  if (!candidate) return false;
  if (*candidate != rtp_destination) {
    if (use_multicast) {
      use_ipv4 = use_ipv6 = false;
      rtp_socket4.close();
      rtcp_socket4.close();
      rtp_socket6.close();
      rtcp_socket6.close();
    } else if (candidate->address.length() == 16) {
      use_ipv6 = true;
      use_ipv4 = false;
      rtp_socket6.set_destination(*candidate);
      rtp_socket4.close();
      rtcp_socket4.close();
    } else {
      use_ipv4 = true;
      use_ipv6 = false;
      rtp_socket4.set_destination(*candidate);
      rtp_socket6.close();
      rtcp_socket6.close();
    }
    rtp_destination = *candidate;
    if (log_enabled(log_media, 6)) {
      str text = ip_port_to_text(rtp_destination);
      log_write(log_media, 6,
                str::format("Sending RTP for %s to %s", &key, &text),
                str::null);
    }
  }
  return true;
}

// ---- RTP ------------------------------------------------------------------

namespace {

// One received datagram as the receiving steps see it. The payload stays
// inside the datagram; a str of it is made only when something keeps or
// changes its bytes.
struct rtp_in {
  const str& packet;
  const unsigned char* b;
  int length = 0;
  int payload_type = 0;
  bool marker = false;
  int codec = -1;
  int header = 0;
  bool same_ssrc = false;
  bool new_stream = false;
  int sequence = 0;
  uint32_t timestamp = 0;
  int end = 0;
  const unsigned char* pb = nullptr;
  int payload_length = 0;
  str payload;
  bool payload_made = false;
  bool is_event = false;

  explicit rtp_in(const str& p)
      : packet(p),
        b(reinterpret_cast<const unsigned char*>(p.data())),
        length(p.length()) {}

  const str& payload_str() {
    if (!payload_made) {
      payload = packet.substr(header, payload_length);
      payload_made = true;
    }
    return payload;
  }
};

// What goes to the peers: the packet's payload, or an in-band digit turned
// into an RFC 4733 payload.
struct rtp_delivery {
  int codec = -1;
  str converted;
  uint32_t timestamp = 0;
  // A converted event's marker bit: set on its first packet only.
  bool converted_marker = false;
};

// Fixed header, CSRCs and extension; false drops the datagram.
bool read_rtp_header(call_port& port, rtp_in& in, rtimestamp now) {
  if (in.length < rtp_min_datagram) return false;
  unsigned char b0 = in.b[0];
  if (b0 == 0 || b0 == 1 || (b0 & 0xC0) != 0x80) {
    port.last_rtp_time = now;
    return false;
  }
  in.payload_type = in.b[1] & 0x7F;
  in.marker = (in.b[1] & 0x80) != 0;
  in.codec = port.remote_codecs.codec_for_payload(in.payload_type);
  in.header = rtp_min_datagram + 4 * (b0 & 0x0F);
  if (b0 & 0x10) {
    if (in.header + 4 > in.length) return false;
    in.header += 4 + 4 * rtp_get16(in.b + in.header + 2);
  }
  if (in.header > in.length) return false;
  return true;
}

// A new SSRC is taken only after the old source was quiet for a while;
// false drops the datagram.
bool check_ssrc(call_port& port, rtp_in& in, rtimestamp now) {
  in.same_ssrc = port.remote_ssrc.equals_bytes(in.b + 8, 4);
  if (!in.same_ssrc && !port.remote_ssrc.empty()) {
    if ((now - port.last_rtp_time).value < new_source_quiet_ns) return false;
    in.new_stream = true;
  }
  in.sequence = rtp_get16(in.b + 2);
  in.timestamp = rtp_get32(in.b + 4);
  in.end = in.length;
  return true;
}

// Counts one dropped keyed packet and logs the count at 10, 100 and 1000.
void count_srtp_drop(int& counter, const char* format) {
  ++counter;
  if ((counter == 10 || counter == 100 || counter == 1000) &&
      log_enabled(log_media, 4))
    log_write(log_media, 4, str::format(format, counter), str::null);
}

// SRTP: authenticated before anything is updated; a new SSRC is checked
// with a fresh context, which replaces the current one only after its
// packet passed. False drops the datagram.
bool check_srtp_tag(call_port& port, rtp_in& in) {
  if (port.remote_key.empty()) return true;
  int tag = srtp_tag_bytes(port.crypto_suite);
  if (tag <= 0 || in.end - tag < in.header) {
    count_srtp_drop(port.srtp_failures,
                    "Dropped %d SRTP packets with wrong MAC");
    return false;
  }
  in.end -= tag;
  srtp_check r;
  if (in.same_ssrc) {
    r = port.srtp_in.check_rtp(in.b, in.end, in.b + in.end, tag, in.sequence);
  } else {
    srtp_context fresh;
    fresh.init(port.remote_key.left(16), port.remote_key.substr(16, 14), 0);
    r = fresh.check_rtp(in.b, in.end, in.b + in.end, tag, in.sequence);
    if (r == srtp_check::accepted) port.srtp_in = fresh;
  }
  if (r == srtp_check::accepted) return true;
  if (r == srtp_check::replayed)
    count_srtp_drop(port.srtp_replays, "Dropped %d replayed SRTP packets");
  else
    count_srtp_drop(port.srtp_failures,
                    "Dropped %d SRTP packets with wrong MAC");
  return false;
}

// Decrypts the payload and takes off its padding; false drops the datagram.
bool cut_payload(call_port& port, rtp_in& in) {
  in.pb = in.b + in.header;
  in.payload_length = in.end - in.header;
  if (!port.remote_key.empty()) {
    in.payload = in.packet.substr(in.header, in.payload_length);
    port.srtp_in.decrypt_rtp(in.payload, in.sequence, rtp_get32(in.b + 8));
    in.pb = reinterpret_cast<const unsigned char*>(in.payload.data());
    in.payload_made = true;
  }
  if (in.b[0] & 0x20) {
    int pad = in.payload_length == 0 ? 0 : in.pb[in.payload_length - 1];
    if (pad < 1 || pad > in.payload_length) return false;
    in.payload_length -= pad;
    if (in.payload_made) in.payload = in.payload.left(in.payload_length);
  }
  return true;
}

// The datagram is accepted: its SSRC, source address and counters are kept,
// and the RFC 4733 payload type is learned from the first event packet.
void accept_rtp(call_port& port, rtp_in& in, const ip_port& source,
                rtimestamp now) {
  if (!in.same_ssrc) {
    if (in.new_stream && log_enabled(log_media, 5))
      log_write(log_media, 5, str("Tuning to new SSRC"), str::null);
    port.remote_ssrc = in.packet.substr(8, 4);
    // The relayed stream continues from the peers' own numbers.
    if (in.new_stream)
      for (int p : port.peers) call_ports[p].relay_offsets_valid = false;
  }
  if (source != port.rtp_source) {
    port.rtp_source = source;
    port.update_rtp_destination();
  }
  ++port.packets_received;
  port.bytes_received += in.length;
  port.media_flowing = true;
  port.last_rtp_time = now;
  if (port.event_payload_type == -1 &&
      in.payload_length == event_payload_bytes &&
      in.pb[0] <= event_code_max_learned) {
    port.event_payload_type = in.payload_type;
    if (log_enabled(log_media, 7))
      log_write(
          log_media, 7,
          str::format("Received RFC4733 DTMF on codec %d", in.payload_type),
          str::null);
  }
  in.is_event = in.payload_type == port.event_payload_type;
}

// Samples for whatever needs them: decoded audio, or the tone of an RFC 4733
// event.
str decode_samples(call_port& port, rtp_in& in) {
  str samples;
  if (decodable(in.codec)) {
    samples = port.receive_coder.decode(in.codec, in.payload_str(), true);
    port.event_tone_samples = 0;
    port.tone_generators[0].reset();
  } else if (in.is_event && in.payload_length >= event_payload_bytes) {
    int duration = rtp_get16(in.pb + 2);
    while (port.event_tone_samples < duration &&
           samples.length() < tone_collect_limit) {
      samples += port.tone_generators[0].next(in.pb[0]);
      port.event_tone_samples += 80;
    }
  }
  if (port.show_gain && !samples.empty()) measure_power(port, samples);
  return samples;
}

// RFC 4733 events: reported once, at the first packet of each event.
void report_rtp_event(call_port& port, const rtp_in& in) {
  if (in.is_event && in.timestamp != port.last_event_timestamp &&
      in.payload_length >= 1) {
    if (port.report_dtmf) dtmf_report(port, in.pb[0]);
    dtmf_relay_info(port, in.pb[0]);
    port.last_event_timestamp = in.timestamp;
  }
}

// The RFC 4733 payload of the in-band key now held down (or just released),
// for peers that want digits as events: the event advances once per packet
// and every such peer gets the same payload.
void convert_inband_key(call_port& port, const rtp_in& in, const str& samples,
                        rtp_delivery& out) {
  char k = port.dtmf.stable_key();
  int key_code = k ? digit_event_code(k) : -1;
  int grown = 80 * (samples.length() / 160);
  int flags = -1;
  int code = -1;
  if (key_code >= 0 && key_code <= event_code_max_forwarded) {
    if (key_code == port.inband_event_code) {
      port.inband_event_duration += grown;
      flags = event_flags_volume;
    } else if (port.inband_event_code == -1) {
      port.inband_event_duration = grown;
      flags = event_flags_volume;
      port.inband_event_timestamp = in.timestamp;
      out.converted_marker = true;
    } else {
      port.inband_event_duration = grown;
      flags = event_flags_end;
      port.inband_event_timestamp = in.timestamp;
      out.converted_marker = true;
    }
    port.inband_event_code = key_code;
    code = key_code;
  }
  int d = port.inband_event_duration;
  if (code < 0 && port.inband_event_duration > 0) {
    // The key was released: the end packet of the old event.
    code = port.inband_event_code;
    flags = event_flags_end;
    port.inband_event_duration = 0;
    port.inband_event_code = -1;
  }
  if (flags >= 0) {
    char e[4] = {static_cast<char>(code), static_cast<char>(flags),
                 static_cast<char>((d >> 8) & 0xFF),
                 static_cast<char>(d & 0xFF)};
    out.converted = str(e, 4);
    out.codec = codec_dtmf;
    out.timestamp = port.inband_event_timestamp;
  }
}

// In-band digits (and the fax tone) found in the samples are reported, and
// turned into RFC 4733 for the peers that want it.
void detect_inband_digits(call_port& port, const rtp_in& in, const str& samples,
                          rtp_delivery& out) {
  str decided = port.dtmf.feed(samples);
  for (int i = 0; i < decided.length(); ++i) {
    char c = static_cast<char>(decided[i]);
    if (c == 'F') {
      // The fax calling tone is no key: only fax detection passes it on.
      if (port.fax_detection) {
        dtmf_report(port, 'F');
        dtmf_relay_info(port, 'F');
      }
    } else if (port.inband_dtmf && c != ' ' && c != '?') {
      // A quiet or undecided block is no digit: neither reported nor
      // relayed (an INFO peer would read it as "F").
      int code = digit_event_code(c);
      if (port.report_dtmf) dtmf_report(port, code);
      dtmf_relay_info(port, code);
    }
  }
  bool wanted = false;
  for (int p : port.peers)
    if (!call_ports[p].is_free() && call_ports[p].dtmf_to_rfc4733)
      wanted = true;
  if (wanted) convert_inband_key(port, in, samples, out);
}

// A detected hang-up tone ends the call shortly after.
void detect_hangup_tone(call_port& port, const str& samples) {
  port.tones.feed(samples);
  if (port.tones.detected()) {
    port.media_timeout = 0;
    port.media_timer.set(sip_thread_queue,
                         rtimestamp::from_ms(hangup_tone_delay_ms),
                         callback(hangup_tone_job, port.index));
  }
}

// The conference mixer gets the samples; the end of an event resets the
// member's digit state.
void feed_conference(call_port& port, const rtp_in& in, const str& samples) {
  auto mixer = confmixs.find(port.conference_id);
  if (mixer == confmixs.end()) return;
  if (in.is_event) {
    if (in.payload_length >= 2 && (in.pb[1] & event_end_bit))
      mixer->second->reset_member(port.index);
  } else {
    for (int pos = 0; pos + monitor_piece_bytes <= samples.length();
         pos += monitor_piece_bytes)
      mixer->second->put_frame(port.index,
                               samples.substr(pos, monitor_piece_bytes));
  }
}

// The peer sends the relayed sequence number under the rollover of the
// index nearest to the one it would send next, so that a packet lost or
// late at the wrap leaves its SRTP index (and the far end's) right.
void set_relayed_sequence(call_port& p, int sequence) {
  int64_t next = int64_t(p.rtp_rollover) * 65536 + p.rtp_sequence;
  int64_t index = next + int16_t(uint16_t(sequence - p.rtp_sequence));
  if (index < 0) index = sequence;
  p.rtp_rollover = int(index >> 16);
  p.rtp_sequence = sequence;
}

// Relays the packet to a pass-through peer; false when the peer fell back
// to transcoding and takes frames instead.
bool relay_to_peer(call_port& port, call_port& p, const rtp_in& in,
                   const rtp_delivery& out, const unsigned char* db,
                   int deliver_length) {
  if (p.packet_size != port.packet_size) {
    if (log_enabled(log_media, 7))
      log_write(log_media, 7,
                str::format("Different packet size (%d and %d), falling "
                            "back to transcoding",
                            p.packet_size, port.packet_size),
                str::null);
    p.passthrough = 0;
    p.start_rtp();
    rtp_batch_start();
    return false;
  }
  int relay_type =
      out.codec < 0 ? -1 : p.remote_codecs.payload_for_codec(out.codec);
  if (relay_type >= 0 && (!p.codec_locked || out.codec == p.send_codec ||
                          out.codec == codec_dtmf)) {
    int seq = rtp_get16(in.b + 2);
    if (!p.relay_offsets_valid) {
      p.relay_sequence_offset = p.rtp_sequence - seq;
      p.relay_timestamp_offset = int(p.rtp_timestamp - out.timestamp);
      p.relay_offsets_valid = true;
    }
    set_relayed_sequence(p, (seq + p.relay_sequence_offset) & 0xFFFF);
    p.rtp_timestamp = out.timestamp + uint32_t(p.relay_timestamp_offset);
    bool marker = out.converted.empty() ? in.marker : out.converted_marker;
    p.send_relayed_bytes(db, deliver_length, marker, relay_type);
    return true;
  }
  if (log_enabled(log_media, 7))
    log_write(log_media, 7,
              str::format("Cannot pass through on %s, falling back to "
                          "transcoding",
                          &port.key),
              str::null);
  p.passthrough = 0;
  p.start_rtp();
  rtp_batch_start();
  return false;
}

// Delivery: every peer in use gets the packet, relayed or as frames.
void deliver_to_peers(call_port& port, rtp_in& in, const rtp_delivery& out) {
  const unsigned char* db =
      out.converted.empty()
          ? in.pb
          : reinterpret_cast<const unsigned char*>(out.converted.data());
  int deliver_length =
      out.converted.empty() ? in.payload_length : out.converted.length();
  for (int p_index : port.peers) {
    call_port& p = call_ports[p_index];
    if (p.is_free()) continue;
    if (p.passthrough == 1 &&
        relay_to_peer(port, p, in, out, db, deliver_length))
      continue;
    if (out.codec == codec_dtmf) {
      if (deliver_length < event_payload_bytes) continue;
      if (db[1] & event_end_bit)
        output_slot_end_event(p, port.index);
      else if (db[0] <= event_code_max_forwarded)
        output_slot_put_event(p, port.index, out.timestamp,
                              out.codec == in.codec
                                  ? in.packet.substr(4, 4)
                                  : rtp_bytes32(out.timestamp),
                              db[0]);
      continue;
    }
    deliver_frames(p, port.index, out.codec, out.timestamp,
                   out.converted.empty() ? in.payload_str() : out.converted);
  }
}

}  // namespace

void call_port::receive_rtp(const str& packet, const ip_port& source,
                            rtimestamp now) {
  rtp_in in(packet);
  if (!read_rtp_header(*this, in, now)) {
    // A malformed RTP header on a keyed port counts as a failed packet.
    if (!remote_key.empty() && in.length >= rtp_min_datagram &&
        (in.b[0] & 0xC0) == 0x80)
      count_srtp_drop(srtp_failures, "Dropped %d SRTP packets with wrong MAC");
    return;
  }
  if (!check_ssrc(*this, in, now)) return;
  if (!check_srtp_tag(*this, in)) return;
  if (!cut_payload(*this, in)) {
    if (!remote_key.empty())
      count_srtp_drop(srtp_failures, "Dropped %d SRTP packets with wrong MAC");
    return;
  }
  accept_rtp(*this, in, source, now);

  bool detect_digits =
      (inband_dtmf && event_payload_type == -1) || fax_detection;
  bool need_samples = detect_digits || hangup_tone_detection ||
                      !recordings.empty() || !monitors.empty() || show_gain ||
                      conference_id != 0;
  str samples = need_samples ? decode_samples(*this, in) : str();
  report_rtp_event(*this, in);

  rtp_delivery out;
  out.codec = in.codec;
  out.timestamp = in.timestamp;
  if (detect_digits && !samples.empty())
    detect_inband_digits(*this, in, samples, out);
  if (hangup_tone_detection && !samples.empty())
    detect_hangup_tone(*this, samples);
  if ((!recordings.empty() || !monitors.empty()) && !samples.empty()) {
    for (int pos = 0; pos < samples.length(); pos += monitor_piece_bytes)
      monitor_ring_push(*this, samples.substr(pos, monitor_piece_bytes));
  }
  if (conference_id != 0) feed_conference(*this, in, samples);
  deliver_to_peers(*this, in, out);
}

void call_port::receive_rtcp(const str& packet, const ip_port& source,
                             rtimestamp now) {
  if (packet.empty()) return;
  if (!rtp_source.address.empty() && source.address == rtp_source.address)
    last_rtp_time = now;
}

// ---- relay endpoints ------------------------------------------------------

void passthrough_check_source(relay_endpoint& endpoint, const ip_port& source,
                              rtimestamp now) {
  bool recent = !endpoint.last_packet.is_zero() &&
                (now - endpoint.last_packet).value <= new_source_quiet_ns;
  if (source != endpoint.destination && !recent) {
    if (log_enabled(log_media, 5))
      log_write(log_media, 5, str("Passthrough: Changing destination"),
                str::null);
    endpoint.set_destination(source, true);
  }
  endpoint.last_packet = now;
}

void call_port::receive_relay(int line, const str& packet,
                              const ip_port& source, rtimestamp now) {
  if (packet.empty()) return;
  auto own = relay_sockets.find(line);
  if (own == relay_sockets.end()) return;
  last_rtp_time = now;
  ++packets_received;
  bytes_received += packet.length();
  passthrough_check_source(own->second, source, now);
  for (int p_index : peers) {
    call_port& p = call_ports[p_index];
    if (p.is_free()) continue;
    ++p.packets_sent;
    p.bytes_sent += packet.length();
    auto theirs = p.relay_sockets.find(line);
    if (theirs != p.relay_sockets.end() &&
        !theirs->second.destination.is_empty())
      theirs->second.socket.send(packet);
  }
}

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
    if (log_enabled(2, 7))
      log_write(2, 7, str::format("%s: Media-aware pass-through mode", &key),
                str::null);
    rtp_batch_start();
  } else if (log_enabled(2, 7)) {
    log_write(2, 7, str::format("%s: RTP pass-through mode", &key), str::null);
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
    if (log_enabled(2, 6)) {
      str text = ip_port_to_text(rtp_destination);
      log_write(2, 6, str::format("Sending RTP for %s to %s", &key, &text),
                str::null);
    }
  }
  return true;
}

// ---- RTP ------------------------------------------------------------------

void call_port::receive_rtp(const str& packet, const ip_port& source,
                            rtimestamp now) {
  int n = packet.length();
  if (n < rtp_min_datagram) return;
  const unsigned char* b =
      reinterpret_cast<const unsigned char*>(packet.data());
  unsigned char b0 = b[0];
  if (b0 == 0 || b0 == 1 || (b0 & 0xC0) != 0x80) {
    last_rtp_time = now;
    return;
  }
  int payload_type = b[1] & 0x7F;
  bool marker = (b[1] & 0x80) != 0;
  int codec = remote_codecs.codec_for_payload(payload_type);
  int header = rtp_min_datagram + 4 * (b0 & 0x0F);
  if (b0 & 0x10) {
    if (header + 4 > n) return;
    header += 4 + 4 * rtp_get16(b + header + 2);
  }
  if (header > n) return;
  // SSRC
  bool same_ssrc = remote_ssrc.equals_bytes(b + 8, 4);
  bool new_stream = false;
  if (!same_ssrc) {
    if (!remote_ssrc.empty()) {
      if ((now - last_rtp_time).value < new_source_quiet_ns) return;
      new_stream = true;
    }
  }
  int sequence = rtp_get16(b + 2);
  uint32_t timestamp = rtp_get32(b + 4);
  int end = n;
  // SRTP: authenticated before anything is updated; a new SSRC is adopted
  // only after its packet passed with a fresh context.
  if (!remote_key.empty()) {
    if (!same_ssrc)
      srtp_in.init(remote_key.left(16), remote_key.substr(16, 14), 0);
    int tag = srtp_tag_bytes(crypto_suite);
    if (tag > 0) {
      if (end - tag < header) return;
      end -= tag;
    }
    if (tag > 0 && !srtp_in.check_rtp_tag(packet.left(end),
                                          packet.substr(end, tag), sequence)) {
      ++srtp_failures;
      if ((srtp_failures == 10 || srtp_failures == 100 ||
           srtp_failures == 1000) &&
          log_enabled(2, 4))
        log_write(2, 4,
                  str::format("Dropped %d SRTP packets with wrong MAC",
                              srtp_failures),
                  str::null);
      return;
    }
  }
  // The payload stays inside the datagram; a str of it is made only when
  // something keeps or changes its bytes.
  const unsigned char* pb = b + header;
  int payload_length = end - header;
  str payload;
  bool payload_made = false;
  if (!remote_key.empty()) {
    payload = packet.substr(header, payload_length);
    srtp_in.decrypt_rtp(payload, sequence, rtp_get32(b + 8));
    pb = reinterpret_cast<const unsigned char*>(payload.data());
    payload_made = true;
  }
  if (b0 & 0x20) {
    int pad = payload_length == 0 ? 0 : pb[payload_length - 1];
    if (pad < 1 || pad > payload_length) return;
    payload_length -= pad;
    if (payload_made) payload = payload.left(payload_length);
  }
  auto payload_str = [&]() -> const str& {
    if (!payload_made) {
      payload = packet.substr(header, payload_length);
      payload_made = true;
    }
    return payload;
  };
  if (!same_ssrc) {
    if (new_stream && log_enabled(2, 5))
      log_write(2, 5, str("Tuning to new SSRC"), str::null);
    remote_ssrc = packet.substr(8, 4);
    // The relayed stream continues from the peers' own numbers.
    if (new_stream)
      for (int p : peers) call_ports[p].relay_offsets_valid = false;
  }
  if (source != rtp_source) {
    rtp_source = source;
    update_rtp_destination();
  }
  ++packets_received;
  bytes_received += n;
  media_flowing = true;
  last_rtp_time = now;
  if (event_payload_type == -1 && payload_length == event_payload_bytes &&
      pb[0] <= event_code_max_learned) {
    event_payload_type = payload_type;
    if (log_enabled(2, 7))
      log_write(2, 7,
                str::format("Received RFC4733 DTMF on codec %d", payload_type),
                str::null);
  }
  bool is_event = payload_type == event_payload_type;

  // Decoding for whatever needs samples.
  bool detect_digits =
      (inband_dtmf && event_payload_type == -1) || fax_detection;
  bool need_samples = detect_digits || hangup_tone_detection ||
                      !recordings.empty() || !monitors.empty() || show_gain ||
                      conference_id != 0;
  str samples;
  if (need_samples) {
    if (decodable(codec)) {
      samples = receive_coder.decode(codec, payload_str(), true);
      event_tone_samples = 0;
      tone_generators[0].reset();
    } else if (is_event && payload_length >= event_payload_bytes) {
      int duration = rtp_get16(pb + 2);
      while (event_tone_samples < duration &&
             samples.length() < tone_collect_limit) {
        samples += tone_generators[0].next(pb[0]);
        event_tone_samples += 80;
      }
    }
    if (show_gain && !samples.empty()) measure_power(*this, samples);
  }

  // RFC 4733 events: reported once, at the first packet of each event.
  if (is_event && timestamp != last_event_timestamp && payload_length >= 1) {
    if (report_dtmf) dtmf_report(*this, pb[0]);
    dtmf_relay_info(*this, pb[0]);
    last_event_timestamp = timestamp;
  }

  // In-band digits, turned into RFC 4733 for peers that want it: the event
  // advances once per packet and every such peer gets the same payload.
  int deliver_codec = codec;
  str converted;  // an in-band digit as an RFC 4733 payload
  uint32_t deliver_timestamp = timestamp;
  if (detect_digits && !samples.empty()) {
    str decided = dtmf.feed(samples);
    for (int i = 0; i < decided.length(); ++i) {
      char c = static_cast<char>(decided[i]);
      if (fax_detection && c == 'F') {
        dtmf_report(*this, 'F');
      } else if (inband_dtmf) {
        int code = digit_event_code(c);
        if (report_dtmf) dtmf_report(*this, code);
        dtmf_relay_info(*this, code);
      }
    }
    bool wanted = false;
    for (int p : peers)
      if (!call_ports[p].is_free() && call_ports[p].dtmf_to_rfc4733)
        wanted = true;
    if (wanted) {
      char k = dtmf.stable_key();
      int key_code = k ? digit_event_code(k) : -1;
      int grown = 80 * (samples.length() / 160);
      int flags = -1;
      int code = -1;
      if (key_code >= 0 && key_code <= event_code_max_forwarded) {
        if (key_code == inband_event_code) {
          inband_event_duration += grown;
          flags = event_flags_volume;
        } else if (inband_event_code == -1) {
          inband_event_duration = grown;
          flags = event_flags_volume;
          inband_event_timestamp = timestamp;
        } else {
          inband_event_duration = grown;
          flags = event_flags_end;
          inband_event_timestamp = timestamp;
        }
        inband_event_code = key_code;
        code = key_code;
      }
      int d = inband_event_duration;
      if (code < 0 && inband_event_duration > 0) {
        // The key was released: the end packet of the old event.
        code = inband_event_code;
        flags = event_flags_end;
        inband_event_duration = 0;
        inband_event_code = -1;
      }
      if (flags >= 0) {
        char e[4] = {static_cast<char>(code), static_cast<char>(flags),
                     static_cast<char>((d >> 8) & 0xFF),
                     static_cast<char>(d & 0xFF)};
        converted = str(e, 4);
        deliver_codec = codec_dtmf;
        deliver_timestamp = inband_event_timestamp;
      }
    }
  }

  if (hangup_tone_detection && !samples.empty()) {
    tones.feed(samples);
    if (tones.detected()) {
      media_timeout = 0;
      media_timer.set(sip_thread_queue,
                      rtimestamp::from_ms(hangup_tone_delay_ms),
                      callback(hangup_tone_job, index));
    }
  }

  if ((!recordings.empty() || !monitors.empty()) && !samples.empty()) {
    for (int pos = 0; pos < samples.length(); pos += monitor_piece_bytes)
      monitor_ring_push(*this, samples.substr(pos, monitor_piece_bytes));
  }

  if (conference_id != 0) {
    auto mixer = confmixs.find(conference_id);
    if (mixer != confmixs.end()) {
      if (is_event) {
        if (payload_length >= 2 && (pb[1] & event_end_bit))
          mixer->second->reset_member(index);
      } else {
        for (int pos = 0; pos + monitor_piece_bytes <= samples.length();
             pos += monitor_piece_bytes)
          mixer->second->put_frame(index,
                                   samples.substr(pos, monitor_piece_bytes));
      }
    }
  }

  // Delivery: every peer in use gets the packet.
  const unsigned char* db =
      converted.empty()
          ? pb
          : reinterpret_cast<const unsigned char*>(converted.data());
  int deliver_length = converted.empty() ? payload_length : converted.length();
  for (int p_index : peers) {
    call_port& p = call_ports[p_index];
    if (p.is_free()) continue;
    if (p.passthrough == 1) {
      if (p.packet_size != packet_size) {
        if (log_enabled(2, 7))
          log_write(2, 7,
                    str::format("Different packet size (%d and %d), falling "
                                "back to transcoding",
                                p.packet_size, packet_size),
                    str::null);
        p.passthrough = 0;
        p.start_rtp();
        rtp_batch_start();
      } else {
        int relay_type = deliver_codec < 0
                             ? -1
                             : p.remote_codecs.payload_for_codec(deliver_codec);
        if (relay_type >= 0 &&
            (!p.codec_locked || deliver_codec == p.send_codec ||
             deliver_codec == codec_dtmf)) {
          int seq = rtp_get16(b + 2);
          if (!p.relay_offsets_valid) {
            p.relay_sequence_offset = p.rtp_sequence - seq;
            p.relay_timestamp_offset = int(p.rtp_timestamp - deliver_timestamp);
            p.relay_offsets_valid = true;
          }
          p.rtp_sequence = (seq + p.relay_sequence_offset) & 0xFFFF;
          p.rtp_timestamp =
              deliver_timestamp + uint32_t(p.relay_timestamp_offset);
          p.send_relayed_bytes(db, deliver_length, marker, relay_type);
          continue;
        }
        if (log_enabled(2, 7))
          log_write(2, 7,
                    str::format("Cannot pass through on %s, falling back to "
                                "transcoding",
                                &key),
                    str::null);
        p.passthrough = 0;
        p.start_rtp();
        rtp_batch_start();
      }
    }
    if (deliver_codec == codec_dtmf) {
      if (deliver_length < event_payload_bytes) continue;
      if (db[1] & event_end_bit)
        output_slot_end_event(p, index);
      else if (db[0] <= event_code_max_forwarded)
        output_slot_put_event(p, index, deliver_timestamp,
                              deliver_codec == codec
                                  ? packet.substr(4, 4)
                                  : rtp_bytes32(deliver_timestamp),
                              db[0]);
      continue;
    }
    deliver_frames(p, index, deliver_codec, deliver_timestamp,
                   converted.empty() ? payload_str() : converted);
  }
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
    if (log_enabled(2, 5))
      log_write(2, 5, str("Passthrough: Changing destination"), str::null);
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

// Sending RTP: the 10-ms batch, packet times, audio and event packets,
// the send operations, the jitter report and the multicast sockets.
#include <sys/socket.h>

#include <algorithm>

#include "bus/dialog_event_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/media_threads.h"
#include "media/rtp/media_path.h"
#include "media/rtp/rtp_packet.h"
#include "transport/socket_address.h"

// A 10-ms timer paces outgoing RTP: each batch walks the ports and lets those whose packet time is
// complete send a hold, event or audio packet. Audio is drawn frame by frame from the output
// slots, prompts and music, encoded, and passed down to one builder that adds the header, encrypts
// and transmits. Sequence number, rollover count and timestamp belong to the port and move on only
// after a packet is built, so building and advancing must stay in that order. Relayed payloads
// skip the frame stage but share the same numbering.
rtimestamp rtp_batch_clock;
timeout rtp_batch_timer;
// The RTP thread also watches these sockets and discards what arrives on them; here they are only
// sent through.
std::vector<udp_socket> multicast_ports4;
std::vector<udp_socket> multicast_ports6;

namespace {

constexpr int batch_ms = 10;
constexpr int64_t batch_reset_ns = 40000000;  // 40 ms behind
constexpr int rtp_header_bytes = 12;
constexpr int rtp_max_payload = 65536;
constexpr int frame_samples_bytes = 160;
constexpr int silence_limit = 49;  // packet times suppressed in a row
constexpr int hold_keepalive_every = 99;
constexpr int hold_timestamp_step = 80;
constexpr int jitter_frames = 1024;
// Both values carry volume 10; the end form adds the top bit, which marks the last packet of a
// telephone event.
constexpr unsigned char event_flags_volume = 0x0A;
constexpr unsigned char event_flags_end = 0x8A;
constexpr int event_end_copies = 3;
constexpr int sample_max = 32767;

void batch_job() { call_port::next_rtp_batch(); }

void arm_batch(rtimestamp due) {
  rtp_batch_timer.set_at(rtp_thread_queue, due, callback(batch_job));
}

int tag_length(const str& suite) {
  if (suite == "AES_CM_128_HMAC_SHA1_32") return 4;
  if (suite == "AES_CM_128_HMAC_SHA1_80") return 10;
  return 0;
}

// 160 zero bytes are 80 samples of 16 bits, one 10-ms frame at 8 kHz.
const str& silence_frame() {
  static const str silence(char(0), frame_samples_bytes);
  return silence;
}

// Sums b into a, sample by sample, clamped.
void samples_mix(str& a, const str& b) {
  // Only the common length is mixed, counted in whole samples; anything beyond it in a stays as it
  // was.
  int n = std::min(a.length(), b.length()) / 2;
  if (n == 0) return;
  int16_t* d = reinterpret_cast<int16_t*>(a.writable_data());
  const int16_t* s = reinterpret_cast<const int16_t*>(b.data());
  for (int i = 0; i < n; ++i) {
    int v = d[i] + s[i];
    // The sum is formed as int before clamping, so 30000 + 10000 gives 32767 instead of wrapping
    // to a negative sample.
    d[i] = static_cast<int16_t>(std::clamp(v, -sample_max, sample_max));
  }
}

bool has_source(const output_slot& slot) { return slot.source >= 0; }

// Volumes are fixed-point factors: 65536 is full volume, 32768 half.
constexpr int gain_unity = 65536;
constexpr int flowing_after_packets = 50;
constexpr int provisional_codes_below = 200;

}  // namespace

// Mixes samples in at a volume that moves by delta per sample until it passes target. Volume and
// delta are references, so a ramp carries on from one frame to the next. From volume 0 with delta
// 100 and target 250, the volume goes 100, 200, then 300 is cut back to 250 and delta becomes 0.
void samples_gain(str& mix, const str& samples, int& volume, int& delta,
                  int target) {
  int n = std::min(mix.length(), samples.length()) / 2;
  if (n == 0) return;
  if (delta == 0 && volume < 1) return;
  int16_t* d = reinterpret_cast<int16_t*>(mix.writable_data());
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  if (delta == 0 && volume >= gain_unity) {
    samples_mix(mix, samples);
    return;
  }
  for (int i = 0; i < n; ++i) {
    // A full-scale sample times full volume nearly fills 32 bits, hence the 64-bit product. At
    // volume 32768 a sample of 1000 adds 500.
    int v = d[i] + int(int64_t(s[i]) * volume / gain_unity);
    d[i] = static_cast<int16_t>(std::clamp(v, -sample_max, sample_max));
    if (delta == 0) continue;
    volume += delta;
    if ((delta < 0 && volume < target) || (delta > 0 && volume > target)) {
      volume = target;
      delta = 0;
    }
  }
}

// ---- the send operations ----------------------------------------------------

namespace {

// Sends one datagram through the port's paths and counts it.
void transmit(call_port& port, const unsigned char* data, int length) {
  // Sending never blocks: a full socket buffer costs this datagram rather than holding up the
  // other ports of the batch.
  if (port.use_ipv4 && port.rtp_socket4.is_open()) {
    sockaddr_storage sa;
    socklen_t len = sockaddr_from_ip_port(port.rtp_destination, sa);
    sendto(port.rtp_socket4.fd(), data, size_t(length),
           MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), len);
  }
  if (port.use_ipv6 && port.rtp_socket6.is_open()) {
    sockaddr_storage sa;
    socklen_t len = sockaddr6_from_ip_port(port.rtp_destination, sa);
    sendto(port.rtp_socket6.fd(), data, size_t(length),
           MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), len);
  }
  if (port.use_multicast) port.send_multicast(str(data, length));
  // Counted once per call, however many paths were used. Keepalives and repeated event packets
  // count too, and next_frame reads this figure to decide when a prompt may start.
  ++port.packets_sent;
  port.bytes_sent += length;
}

// Builds header and payload (encrypted and tagged when keyed) and sends it
// `copies` times.
void send_rtp(call_port& port, int payload_type, bool marker,
              uint32_t timestamp, const unsigned char* payload, int length,
              int copies) {
  // The buffer holds exactly a header and the largest payload, so this check must precede the
  // copy. Being thread_local, the buffer is not shared between threads that send.
  if (length > rtp_max_payload) return;
  thread_local unsigned char buffer[rtp_header_bytes + rtp_max_payload];
  buffer[0] = 0x80;
  // The marker is the top bit above a seven-bit payload type: type 101 with the marker gives 0xE5.
  buffer[1] =
      static_cast<unsigned char>((marker ? 0x80 : 0) | (payload_type & 0x7F));
  rtp_put16(buffer + 2, port.rtp_sequence & 0xFFFF);
  rtp_put32(buffer + 4, timestamp);
  for (int i = 0; i < 4; ++i) buffer[8 + i] = port.ssrc[i];
  if (port.local_key.empty()) {
    std::copy(payload, payload + length, buffer + rtp_header_bytes);
    for (int c = 0; c < copies; ++c)
      transmit(port, buffer, rtp_header_bytes + length);
    return;
  }
  str body(payload, length);
  // A payload that cannot be encrypted is not sent at all. The callers still advance the
  // numbering, so the peer sees a gap as if the packet had been lost.
  if (!port.encrypt_payload(body)) {
    if (log_enabled(log_media, 3))
      log_write(
          log_media, 3,
          str::format("SRTP: payload of %d bytes too long, dropped", length),
          str::null);
    return;
  }
  str datagram(buffer, rtp_header_bytes);
  datagram += body;
  // The tag is computed over the header and the encrypted body together, with the rollover count
  // as a further input, so it has to come last.
  datagram += port.srtp_out.rtp_tag(datagram, port.rtp_rollover,
                                    tag_length(port.crypto_suite));
  // All copies are the same bytes, with one sequence number and one tag.
  for (int c = 0; c < copies; ++c)
    transmit(port, reinterpret_cast<const unsigned char*>(datagram.data()),
             datagram.length());
}

// Call once after each send_rtp, whatever the number of copies. The sequence goes from 65535 to 0
// and raises the rollover count, which the SRTP tag depends on. A 20-ms packet moves the timestamp
// by 160.
void advance_sender(call_port& port) {
  port.rtp_sequence += 1;
  if (port.rtp_sequence > 0xFFFF) {
    port.rtp_sequence = 0;
    ++port.rtp_rollover;
  }
  port.rtp_timestamp += uint32_t(port.packet_size * 8);
}

}  // namespace

// The marker goes on the first packet of a talk spurt. Audio and events clear each other's started
// flag, so the first packet after a switch is marked again. An empty payload returns before any
// state changes and uses no sequence number.
void call_port::send_payload(const str& payload, int payload_type) {
  if (payload.empty()) return;
  relay_offsets_valid = false;
  bool marker = !spurt_started;
  spurt_started = true;
  event_started = false;
  send_rtp(*this, payload_type, marker, rtp_timestamp,
           reinterpret_cast<const unsigned char*>(payload.data()),
           payload.length(), 1);
  advance_sender(*this);
}

void call_port::send_relayed(const str& payload, bool marker,
                             int payload_type) {
  send_relayed_bytes(reinterpret_cast<const unsigned char*>(payload.data()),
                     payload.length(), marker, payload_type);
}

// Uses the port's own sequence and timestamp but the caller's marker, and leaves the spurt flags
// and relay_offsets_valid alone, unlike send_payload.
void call_port::send_relayed_bytes(const unsigned char* payload, int length,
                                   bool marker, int payload_type) {
  if (length <= 0) return;
  send_rtp(*this, payload_type, marker, rtp_timestamp, payload, length, 1);
  advance_sender(*this);
}

// Four zero bytes without an RTP header; no sequence number is used.
void call_port::send_keepalive() {
  static const unsigned char zeros[4] = {0, 0, 0, 0};
  transmit(*this, zeros, 4);
}

// A 16-byte destination address selects the IPv6 list. The datagram goes out once through each
// socket of the chosen list.
void media_stream::send_multicast(const str& datagram) {
  std::vector<udp_socket>& sockets = rtp_destination.address.length() == 16
                                         ? multicast_ports6
                                         : multicast_ports4;
  for (udp_socket& s : sockets) s.send_to(datagram, rtp_destination);
}

// Each packet of one event carries the same event_timestamp while the duration grows; only the
// first has the marker. The sequence is not advanced here, so the caller must do it.
void call_port::send_event(bool end, int copies) {
  int type = remote_codecs.payload_for_codec(codec_dtmf);
  if (type < 0) return;
  unsigned char payload[4];
  payload[0] = static_cast<unsigned char>(event_code);
  payload[1] = end ? event_flags_end : event_flags_volume;
  rtp_put16(payload + 2, event_duration & 0xFFFF);
  bool marker = !event_started;
  event_started = true;
  spurt_started = false;
  relay_offsets_valid = false;
  send_rtp(*this, type, marker, event_timestamp, payload, 4, copies);
}

// Stands in for send_event when the peer has no payload type for events: the digit is generated as
// sound, 10 ms at a time, and sent in the audio codec.
void call_port::send_tone() {
  int type = remote_codecs.payload_for_codec(send_codec);
  if (send_codec < 0) return;
  str samples;
  for (int t = 0; t < packet_size; t += batch_ms)
    samples += tone_generators[1].next(event_code);
  if (!spurt_started) send_coder.reset_encoder(send_codec);
  str payload = send_coder.encode(send_codec, samples);
  if (type >= 0) send_payload(payload, type);
}

// ---- frames -----------------------------------------------------------------

void call_port::feed_monitors(const str& samples) {
  if (monitors.empty()) return;
  // Slots keep L16 frames in network byte order, as a peer sends them.
  str network = samples;
  char* d = network.writable_data();
  for (int i = 0; i + 1 < network.length(); i += 2) std::swap(d[i], d[i + 1]);
  for (int m : monitors)
    output_slot_append(call_ports[m], index + output_source_monitored,
                       codec_linear, network);
}

// Returns one encoded 10-ms frame. A lone source with nothing to mix or record takes a short path;
// otherwise one frame from every non-empty slot is decoded, mixed with prompt and music, and
// encoded again.
str call_port::next_frame(int codec) {
  if (media_flowing) {
    ++frame_count;
    for (output_slot& slot : output_slots)
      if (has_source(slot)) ++slot.depth_counts[output_slot_depth(slot)];
    // Every 1024 frames (10.24 s) a slot that never fell to depth 0 or 1 gives up one frame, which
    // shortens its delay by 10 ms. This must run before jitter_report, which clears the counts it
    // tests.
    if (frame_count % jitter_frames == 0) {
      for (output_slot& slot : output_slots)
        if (has_source(slot) && output_slot_depth(slot) > 0 &&
            slot.depth_counts[0] == 0 && slot.depth_counts[1] == 0)
          slot.read_pos = (slot.read_pos + 1) % output_slot_entries;
      jitter_report(*this);
    }
  }
  int sources = 0;
  output_slot* single = nullptr;
  for (output_slot& slot : output_slots)
    if (has_source(slot)) {
      ++sources;
      single = &slot;
    }
  bool listened = !recordings.empty() || !monitors.empty();
  bool prompt = prompt_pending();
  bool music = !moh_source.is_idle();
  if (sources == 1 && !prompt && !music && !listened) {
    if (output_slot_depth(*single) == 0) {
      // send_audio_packet compares this counter before and after a packet to detect one made only
      // of silence.
      ++empty_frames;
      return send_coder.encode(codec, silence_frame());
    }
    // A frame already in the wanted codec is passed on untouched, saving a decode and encode.
    // Another codec falls through to the mix.
    if (single->codecs[single->read_pos] == codec) {
      str frame = single->frames[single->read_pos];
      single->frames[single->read_pos].clear();
      single->read_pos = (single->read_pos + 1) % output_slot_entries;
      return frame;
    }
  }
  str mix(char(0), frame_samples_bytes);
  for (output_slot& slot : output_slots) {
    if (!has_source(slot) || output_slot_depth(slot) == 0) continue;
    int r = slot.read_pos;
    str decoded = send_coder.decode(slot.codecs[r], slot.frames[r], false);
    slot.frames[r].clear();
    slot.read_pos = (r + 1) % output_slot_entries;
    samples_mix(mix, decoded);
  }
  if (prompt) {
    // Until media flows, no prompt frame is fetched, so the prompt does not lose its beginning.
    // With a state code of 200 or more, that takes more than 50 sent packets.
    if (!media_flowing && (state_code < provisional_codes_below ||
                           packets_sent > flowing_after_packets))
      media_flowing = true;
    if (media_flowing) {
      str frame = next_prompt_frame(rtimestamp::now());
      if (frame.length() == frame_samples_bytes) samples_mix(mix, frame);
    }
  }
  if (music) {
    str frame = moh_source.read(frame_samples_bytes);
    if (frame.length() == frame_samples_bytes)
      samples_gain(mix, frame, moh_volume, moh_delta, moh_target);
  }
  if (listened) {
    str both = mix;
    str other = monitor_ring_pop(*this);
    if (!other.empty()) {
      // Gives the recording its own bytes: mix is still to be encoded for the peer, who must not
      // hear the other direction mixed in.
      both = str(mix.data(), mix.length());
      samples_mix(both, other);
    }
    for (auto& [id, rec] : recordings) rec.writer.write(both);
    feed_monitors(both);
  }
  return send_coder.encode(codec, mix);
}

// ---- packet times -----------------------------------------------------------

void call_port::send_packet_time() {
  if (rtp_destination.is_empty()) return;
  if (remote_hold) {
    rtp_timestamp += hold_timestamp_step;
    // The counter is raised before the test, so every 100th packet time on hold sends a keepalive:
    // every 2 s with 20-ms packets.
    if (++hold_packets > hold_keepalive_every) {
      hold_packets = 0;
      send_keepalive();
    }
    // next_frame does not run on hold, so the ring is emptied here to keep recordings and monitors
    // supplied.
    if ((!recordings.empty() || !monitors.empty()) && !trunk.empty()) {
      for (int t = 0; t < packet_size; t += batch_ms) {
        str frame = monitor_ring_pop(*this);
        if (frame.empty()) continue;
        for (auto& [id, rec] : recordings) rec.writer.write(frame);
        feed_monitors(frame);
      }
    }
    return;
  }
  for (const output_slot& slot : output_slots)
    if (has_source(slot) && slot.event_mode) {
      send_event_packet();
      return;
    }
  send_audio_packet();
}

void call_port::send_audio_packet() {
  if (send_codec < 0) return;
  if (!spurt_started) send_coder.reset_encoder(send_codec);
  int frames = packet_size / batch_ms;
  int empty_before = empty_frames;
  str payload;
  for (int f = 0; f < frames; ++f) {
    for (output_slot& slot : output_slots) {
      if (!has_source(slot) || output_slot_depth(slot) == 0) continue;
      // Checked before each frame is taken, because next_frame would treat the event record as
      // audio. The event packet then replaces this audio packet.
      if (slot.codecs[slot.read_pos] == codec_dtmf) {
        slot.event_mode = true;
        send_event_packet();
        return;
      }
    }
    payload += next_frame(send_codec);
  }
  // Holds back a packet only if every frame in it was empty. Counts 0 to 49 pass the test, so 50
  // packet times are suppressed and the next silent packet is sent, which restarts the count.
  if (empty_frames - empty_before == frames &&
      silent_packets <= silence_limit) {
    ++silent_packets;
    return;
  }
  int type = remote_codecs.payload_for_codec(send_codec);
  if (type >= 0) send_payload(payload, type);
  silent_packets = 0;
}

void call_port::send_event_packet() {
  bool has_type = remote_codecs.payload_for_codec(codec_dtmf) >= 0;
  bool ended = false;
  output_slot* current = nullptr;
  for (output_slot& slot : output_slots) {
    if (!has_source(slot) || !slot.event_mode) continue;
    // A slot in event mode whose next entry is no longer an event record marks the end of the
    // event.
    if (output_slot_depth(slot) == 0 ||
        slot.codecs[slot.read_pos] != codec_dtmf)
      ended = true;
    else if (!current)
      current = &slot;
  }
  if (ended || !current) {
    if (!has_type) {
      send_tone();
      tone_generators[1].reset();
    } else {
      event_duration += packet_size * 8;
      send_event(true, event_end_copies);
      advance_sender(*this);
      // Without this, a later record with the same id would be taken as a continuation of the
      // finished event.
      event_id.clear();
    }
    // Leaves event mode and empties every slot, so audio queued up during the event is not played
    // late.
    for (output_slot& slot : output_slots) {
      slot.event_mode = false;
      slot.read_pos = slot.write_pos;
    }
    return;
  }
  const str& record = current->frames[current->read_pos];
  // The first four bytes of a record identify the event and the fifth is its code. A new id fixes
  // the timestamp and restarts the duration; with 20-ms packets the durations sent are then 160,
  // 320, 480 and so on.
  if (event_id.length() != 4 || !record.left(4).equals(event_id)) {
    event_id = record.left(4);
    event_timestamp = rtp_timestamp;
    event_code = record[4];
    event_duration = 0;
  }
  if (!has_type) {
    send_tone();
    return;
  }
  event_duration += packet_size * 8;
  send_event(false, 1);
  // The port's timestamp runs on during the event, so audio that follows continues at the right
  // time.
  advance_sender(*this);
}

// ---- the batch
// ----------------------------------------------------------------

void call_port::next_rtp_batch() {
  bool active = false;
  for (const auto& entry : call_port_index) {
    call_port& port = call_ports[entry.second];
    if (!port.media_started || port.passthrough != 0) continue;
    active = true;
    port.packet_clock += batch_ms;
    // With a packet_size of 20, a port sends on every second batch.
    if (port.packet_clock >= port.packet_size) {
      port.packet_clock = 0;
      port.send_packet_time();
    }
  }
  // Returning without arming stops the timer when no port needs it; the cleared clock tells the
  // next batch to start a fresh schedule.
  if (!active) {
    rtp_batch_clock.clear();
    return;
  }
  rtimestamp now = rtimestamp::now();
  rtimestamp step = rtimestamp::from_ms(batch_ms);
  if (rtp_batch_clock.is_zero()) {
    rtp_batch_clock = now;
    rtp_batch_clock += step;
    arm_batch(rtp_batch_clock);
    return;
  }
  // Stepping from the planned time rather than from now keeps a late batch from delaying all later
  // ones.
  rtp_batch_clock += step;
  if (rtp_batch_clock < now) {
    // If the clock reads 110 ms and it is now 125, the next batch runs at once and the clock stays
    // at 110, so missed batches are made up. More than 40 ms behind, they are skipped and the
    // schedule restarts from now.
    if ((now - rtp_batch_clock).value > batch_reset_ns) {
      rtp_batch_clock = now;
      rtp_batch_clock += step;
      arm_batch(rtp_batch_clock);
    } else {
      arm_batch(now);
    }
    return;
  }
  arm_batch(rtp_batch_clock);
}

void rtp_batch_start() {
  if (rtp_batch_timer.is_armed()) return;
  rtp_batch_clock = rtimestamp::now();
  rtp_batch_clock += rtimestamp::from_ms(batch_ms);
  arm_batch(rtp_batch_clock);
}

void call_port::start_rtp() {
  if (media_started) return;
  media_started = true;
  packet_clock = 0;
  // The first 16 bytes of the key are the SRTP master key and the next 14 the salt. This must
  // precede the first batch, which may already send.
  if (!local_key.empty())
    srtp_out.init(
        local_key.left(16), local_key.substr(16, 14),
        rtp_get32(reinterpret_cast<const unsigned char*>(ssrc.data())));
  // Keeps only the newest frames, as many as fill one packet, so the stream does not start with
  // old audio. Adding output_slot_entries keeps the position from going negative when write_pos is
  // smaller than keep.
  int keep = packet_size / batch_ms;
  for (output_slot& slot : output_slots)
    if (output_slot_depth(slot) > keep)
      slot.read_pos =
          (slot.write_pos - keep + output_slot_entries) % output_slot_entries;
  // The port is already marked started, so a batch run here directly counts it as active and arms
  // the timer.
  if (!rtp_batch_timer.is_armed()) next_rtp_batch();
}

// ---- jitter report
// ------------------------------------------------------------

str jitter_report_text(const call_port& port) {
  // Depths run from 0 to output_slot_entries inclusive, hence one extra element.
  int totals[output_slot_entries + 1] = {};
  int highest = -1;
  for (int k = 0; k <= output_slot_entries; ++k) {
    for (const output_slot& slot : port.output_slots)
      totals[k] += slot.depth_totals[k];
    if (totals[k] != 0) highest = k;
  }
  str text;
  // Stops at the deepest level ever seen: totals 3, 0, 5 followed by zeros give three fields, with
  // the inner zero kept so that position still tells depth.
  for (int k = 0; k <= highest; ++k) {
    if (k > 0) text += "/";
    text += str(totals[k], 1);
  }
  if (port.peak_power > 0) {
    text += " ";
    text += str(port.peak_power, 1);
  }
  return text;
}

void jitter_report(call_port& port) {
  for (output_slot& slot : port.output_slots)
    for (int k = 0; k <= output_slot_entries; ++k) {
      // Moves the period's counts into the running totals. Clearing them lets next_frame judge
      // only the latest period.
      slot.depth_totals[k] += slot.depth_counts[k];
      slot.depth_counts[k] = 0;
    }
  str text = jitter_report_text(port);
  // Reset only after the text has been built, since the text includes the peak.
  port.peak_power = 0;
  soap_jitter_report(port.key, text);
}

// ---- multicast
// ------------------------------------------------------------------

void multicast_ports_open() {
  str setting = get_setting(setting_mcast_addresses);
  // Without configured addresses, one socket per enabled IP family is opened, not bound to a
  // particular local address.
  if (setting.empty()) {
    if (system_ipv4) {
      udp_socket s;
      if (s.open(0, str(), false)) multicast_ports4.push_back(s);
    }
    if (system_ipv6) {
      udp_socket s;
      if (s.open(0, str(char(0), 16), false)) multicast_ports6.push_back(s);
    }
    return;
  }
  for (int i = 0;; ++i) {
    str word = setting.field(i, ' ');
    // The first empty field ends the list.
    if (word.empty()) break;
    str address = ip_from_text(word);
    udp_socket s;
    // An address that cannot be opened is passed over and the remaining ones are still tried.
    if (!s.open(0, address, false)) continue;
    if (address.length() == 16)
      multicast_ports6.push_back(s);
    else
      multicast_ports4.push_back(s);
  }
}

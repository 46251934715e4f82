// The conference mixer: membership, the frame queues, the 20-ms runs and
// the announcements of a room.
#include "media/rtp/confmix.h"

#include <algorithm>
#include <cstring>

#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/rtp/media_path.h"

std::map<int, confmix*> confmixs;

namespace {

constexpr int sample_high = 32767;
constexpr int sample_low = -32768;
// Two 10-ms frames fill the 20-ms step of schedule; the two must change together.
constexpr int frames_per_run = 2;

// Copies 160 bytes without looking at the length, so callers check it first. The 32-bit sums have
// room for 65536 full-scale frames.
void mix_add(int32_t* sums, const str& frame) {
  int16_t s[confmix_frame_samples];
  std::memcpy(s, frame.data(), sizeof s);
  for (int i = 0; i < confmix_frame_samples; ++i) sums[i] += s[i];
}

// Writes sums minus own (when given) into out as big-endian samples,
// clipped; returns the peak as frame_peak reads it.
int mix_out(const int32_t* sums, const str* own, char* out) {
  int16_t s[confmix_frame_samples] = {};
  if (own) std::memcpy(s, own->data(), sizeof s);
  int peak = 0;
  for (int i = 0; i < confmix_frame_samples; ++i) {
    // The own frame is subtracted before clipping. With a sum of 40000 and an own sample of 30000
    // the member gets 10000; clipping first would leave 2767.
    int v = std::clamp(sums[i] - s[i], sample_low, sample_high);
    peak = std::max(peak, v);
    // Shifting the unsigned value gives network order on any host: -2 is 0xFFFE and goes out as FF
    // FE.
    out[2 * i] = char(uint16_t(v) >> 8);
    out[2 * i + 1] = char(v);
  }
  return peak;
}

}  // namespace

int confmixs_count() { return static_cast<int>(confmixs.size()); }

void confmix::add_member(call_port& port) {
  bool was_empty = members.empty();
  members.try_emplace(port.index);
  if (output_slot_find(port, output_source_mixer) < 0)
    output_slot_claim(port, output_source_mixer);
  // Only the change from empty to occupied starts the timer, so later joins leave the rhythm of a
  // running room alone.
  if (was_empty) start();
}

void confmix::remove_member(call_port& port) {
  output_slot_release(port, output_source_mixer);
  members.erase(port.index);
  if (members.empty()) stop();
}

void confmix::put_frame(int port_index, const str& samples) {
  auto it = members.find(port_index);
  if (it == members.end() || samples.empty()) return;
  confmix_member& m = it->second;
  // The gate comes first so that its levels follow the speech even while a full queue drops the
  // frame. The limit of 6 in 8 slots keeps equal indexes meaning empty, not full.
  if (!m.gate(samples) || m.queued() >= confmix_queue_limit) return;
  m.frames[m.write_index] = samples;
  m.write_index = (m.write_index + 1) % confmix_queue_slots;
}

void confmix::reset_member(int port_index) {
  auto it = members.find(port_index);
  if (it != members.end()) it->second.reset();
}

void confmix::set_playback(const str& files) {
  if (announcement.is_open()) {
    if (!playlist.empty()) playlist += ' ';
    playlist += files;
    return;
  }
  // For "a.wav b.wav c.wav" the reader opens a.wav and "b.wav c.wav" waits in playlist.
  announcement.open(files.field(0, ' '), false);
  playlist = files.field_rest(1, ' ');
}

void confmix::add_announcement(int32_t* sums) {
  if (!announcement.is_open()) return;
  str frame = announcement.read(confmix_frame_bytes);
  if (frame.length() == confmix_frame_bytes) {
    mix_add(sums, frame);
    return;
  }
  // A short read counts as the end of the file and its samples are not mixed. The next file opens
  // now but is first read in the following frame.
  announcement.close();
  if (playlist.empty()) return;
  str rest = playlist;
  announcement.open(rest.field(0, ' '), false);
  playlist = rest.field_rest(1, ' ');
}

void confmix::mix_frame() {
  int32_t sums[confmix_frame_samples] = {};
  for (auto& [index, m] : members) {
    if (m.queued() == 0) {
      // A stale frame left here would be subtracted from a sum that does not contain it.
      m.current.clear();
      continue;
    }
    m.current = std::move(m.frames[m.read_index]);
    m.read_index = (m.read_index + 1) % confmix_queue_slots;
    if (m.current.length() == confmix_frame_bytes) mix_add(sums, m.current);
  }
  add_announcement(sums);
  // A second pass is needed because the sum must be complete before any member's own frame is
  // taken out. The announcement belongs to no member, so everybody hears it.
  for (auto& [index, m] : members) {
    str& out = m.outputs[m.next_output];
    m.next_output = (m.next_output + 1) % confmix_output_buffers;
    if (out.length() != confmix_frame_bytes)
      out = str(char(0), confmix_frame_bytes);
    bool own = m.current.length() == confmix_frame_bytes;
    int peak = mix_out(sums, own ? &m.current : nullptr, out.writable_data());
    m.update_output_level(peak);
    output_slot_append(call_ports[index], output_source_mixer, codec_linear,
                       out);
  }
}

void confmix::schedule() {
  next_time += rtimestamp(2 * rtimestamp::ticks10.value);
  rtimestamp now = rtimestamp::now();
  // A late run is not made up for by a burst. Planned for 100 ms and finished at 135, the next run
  // is due at 135, not 120, and later ones count from there.
  if (next_time < now) {
    next_time = now;
    timer.set_at(rtp_thread_queue, now, callback(next_sample, id));
  } else {
    timer.set_at(rtp_thread_queue, next_time, callback(next_sample, id));
  }
}

void confmix::start() {
  next_time = rtimestamp::now();
  schedule();
}

void confmix::stop() { timer.clear(); }

void confmix::next_sample(int conference_id) {
  // The timer carries the id, not a pointer, so a job that outlives its mixer finds nothing and
  // ends.
  auto it = confmixs.find(conference_id);
  if (it == confmixs.end()) return;
  for (int i = 0; i < frames_per_run; ++i) it->second->mix_frame();
  it->second->schedule();
}

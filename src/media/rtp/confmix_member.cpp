/*
 * Decides which received frames a member may queue, by comparing smoothed peaks of its speech with
 * those of what it hears. The mixer has to pass each output peak to update_output_level, or the
 * gate judges against an outdated level.
 */
#include "media/rtp/confmix_member.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

int frame_peak(const str& frame) {
  if (frame.length() != confmix_frame_bytes) return 0;
  int16_t s[confmix_frame_samples];
  std::memcpy(s, frame.data(), sizeof s);
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, int(v));
  return peak;
}

int confmix_member::queued() const {
  // Adding 8 keeps the difference positive after a wrap: write 1 and read 6 give 3.
  return (write_index - read_index + confmix_queue_slots) % confmix_queue_slots;
}

bool confmix_member::gate(const str& frame) {
  if (frame.length() != confmix_frame_bytes) return true;
  int peak = frame_peak(frame);
  // From level 0 a peak of 8000 gives 1000; a silent frame then lowers it only to 992.
  if (speech_level < peak)
    speech_level = (7 * speech_level + peak) / 8;
  else
    speech_level = (127 * speech_level + peak) / 128;
  if (speech_level >= noise_floor) {
    if (speech_level > 4 * noise_floor)
      noise_floor = int(int64_t(noise_floor) * 256 / 255);
    return true;
  }
  if (peak > output_level / 2 || speech_level > output_level / 2 ||
      output_level <= confmix_noise_floor - 1)
    return true;
  if (noise_floor > confmix_noise_floor)
    noise_floor = int(int64_t(noise_floor) * 2047 / 2048);
  return false;
}

void confmix_member::update_output_level(int peak) {
  if (output_level < peak)
    output_level = (3 * output_level + peak) / 4;
  else
    output_level = (63 * output_level + peak) / 64;
}

void confmix_member::reset() {
  for (str& f : frames) f.clear();
  read_index = 0;
  write_index = 0;
  speech_level = 0;
  output_level = 0;
}

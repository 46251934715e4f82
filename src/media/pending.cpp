// Stand-ins for the call port operations of the parts not built yet (the
// SIP leg, RTP, bridging, timers, audio files, music on hold, detectors).
// Each does nothing: no job is scheduled, no message sent, nothing played.
// The RTP and audio file threads idle and there is nothing to set up.
#include <poll.h>

#include "media/audio/media_objects.h"
#include "media/callport/call_port.h"
#include "media/media_threads.h"

void call_port::set_contact_uri() {}
void call_port::send_update() {}
void call_port::disconnect() {}
void call_port::remove_monitor(const str&) {}
void call_port::set_passthrough() {}
void call_port::set_conference(int) {}
bool call_port::update_rtp_destination() { return false; }
void call_port::set_rtp_timeout(int) {}
void call_port::set_duration_timer(int, const str&) {}

void wav_reader::close() {}
void wav_writer::close() {}
void audio_source::close() {}
void dtmf_detector::reset() {}
void tone_detector::reset() {}
void tone_generator::reset() {}

namespace {

[[noreturn]] void idle_forever() {
  for (;;) poll(nullptr, 0, -1);
}

}  // namespace

void rtp_thread() { idle_forever(); }
void audio_file_thread() { idle_forever(); }
void aes_init_tables() {}
void multicast_ports_open() {}

// Stand-ins for the call port operations of the parts not built yet (the
// SIP leg, RTP, bridging, timers, audio files, music on hold, detectors).
// Each does nothing: no job is scheduled, no message sent, nothing played.
#include "media/audio/media_objects.h"
#include "media/callport/call_port.h"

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

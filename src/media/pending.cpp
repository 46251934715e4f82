// Stand-ins for the call port operations of the parts not built yet (the
// DTMF and tone detectors, the tone generator, the mixing of conferences).
// Each does nothing: no message sent, no digit or tone detected; the tone
// generator gives silence.
#include "media/audio/media_objects.h"
#include "media/callport/call_port.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"

void dtmf_detector::reset() {}
void tone_detector::reset() {}
void tone_generator::reset() {}
str dtmf_detector::feed(const str&) { return str(); }
char dtmf_detector::stable_key() const { return 0; }
void tone_detector::feed(const str&) {}
bool tone_detector::detected() const { return false; }
// Silence until the tone generator is built.
str tone_generator::next(int) { return str(char(0), 160); }

void confmix::put_frame(int, const str&) {}
void confmix::reset_member(int) {}
void confmix::set_playback(const str&) {}

// Stand-ins for the call port operations of the parts not built yet (audio
// files, music on hold, detectors, the tone generator, the mixing of
// conferences). Each does nothing: no message sent, nothing
// played, no digit or tone detected; the tone generator gives silence. The
// audio file thread idles.
#include <poll.h>

#include "media/audio/audio_files.h"
#include "media/audio/media_objects.h"
#include "media/callport/call_port.h"
#include "media/media_threads.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"

void wav_reader::open(const str&, bool) {}
void wav_reader::close() {}
void wav_writer::open(const str&, int, int) {}
void wav_writer::rename(const str&) {}
void audio_source::open(const str&) {}
void wav_writer::close() {}
void audio_source::close() {}
void dtmf_detector::reset() {}
void tone_detector::reset() {}
void tone_generator::reset() {}
bool wav_reader::is_open() const { return false; }
void wav_writer::write(const str&) {}
bool audio_source::is_idle() const { return true; }
str dtmf_detector::feed(const str&) { return str(); }
char dtmf_detector::stable_key() const { return 0; }
void tone_detector::feed(const str&) {}
bool tone_detector::detected() const { return false; }
// Silence until the tone generator is built.
str tone_generator::next(int) { return str(char(0), 160); }

void confmix::put_frame(int, const str&) {}
void confmix::reset_member(int) {}
void confmix::set_playback(const str&) {}

namespace {

[[noreturn]] void idle_forever() {
  for (;;) poll(nullptr, 0, -1);
}

}  // namespace

void audio_file_thread() { idle_forever(); }
// Nothing is cached or removed until the audio file thread is built.
void audio_file_delete(const str&) {}

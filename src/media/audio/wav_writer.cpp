// wav_writer: recordings as 16-bit PCM or GSM 06.10 WAV files, handed to the
// audio file thread in batches.
extern "C" {
#include <gsm/gsm.h>
}

#include <cstring>
#include <deque>
#include <string>

#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"

namespace {

constexpr int dropped_at_start = 410;  // bytes offered before writing
// With 160-byte chunks the 13th makes 2080 and releases the oldest, so 12 chunks, 120 ms, stay in
// the delay.
constexpr int held_back = 2050;        // bytes kept from the end
constexpr int batch_bytes = 64000;     // pending output that is posted
constexpr int frames_per_second = 100;
constexpr int gsm_input_bytes = gsm_block_samples * 2;
constexpr int gsm_frame_samples = 160;
constexpr int gsm_first_half = 32;
constexpr int frames_per_gsm_block = 4;

gsm new_encoder() {
  gsm g = gsm_create();
  if (g) {
    int on = 1;
    gsm_option(g, GSM_OPT_WAV49, &on);
  }
  return g;
}

}  // namespace

// One recording, shared by copies of a wav_writer through an unlocked count. `frames` counts 10-ms
// units against max_frames; data_size covers the bytes already posted as well as those pending.
struct wav_write_state {
  int references = 1;
  int64_t offered = 0;
  uint32_t data_size = 0;
  int max_frames = 0;
  int frames = 0;
  str name;
  std::string pending;
  std::deque<str> delay;
  int format_tag = 0;
  bool first_write = true;
  std::string gsm_input;
  gsm encoder = nullptr;
  uint64_t id = 0;

  ~wav_write_state() {
    if (encoder) gsm_destroy(encoder);
  }
  void append(const str& chunk);
};

void wav_write_state::append(const str& chunk) {
  // Tested before the chunk is added, so the last one accepted may pass the limit.
  if (frames >= max_frames) return;
  if (format_tag == wav_tag_gsm) {
    gsm_input.append(chunk.data(), size_t(chunk.length()));
    // GSM needs 320 samples at a time; fewer wait in gsm_input for the next chunk, and what is
    // left at close is not written.
    while (int(gsm_input.size()) >= gsm_input_bytes && encoder) {
      gsm_signal samples[gsm_block_samples];
      std::memcpy(samples, gsm_input.data(), sizeof(samples));
      gsm_input.erase(0, gsm_input_bytes);
      unsigned char block[gsm_block_bytes + 1];
      gsm_encode(encoder, samples, block);
      // In WAV49 mode the encoder writes 32 bytes for the first frame and 33 for the second, the
      // reverse of the split when decoding.
      gsm_encode(encoder, samples + gsm_frame_samples, block + gsm_first_half);
      frames += frames_per_gsm_block;
      pending.append(reinterpret_cast<const char*>(block), gsm_block_bytes);
      data_size += gsm_block_bytes;
    }
  } else {
    frames += chunk.length() / wav_piece_bytes;
    pending.append(chunk.data(), size_t(chunk.length()));
    data_size += uint32_t(chunk.length());
  }
  // With 160-byte PCM chunks this happens at the 401st, after about 4 seconds.
  if (int(pending.size()) > batch_bytes) {
    audio_write_request(name, std::move(pending), format_tag, first_write,
                        false, data_size, id);
    // A moved-from string has no specified contents, so it is emptied explicitly.
    pending.clear();
    first_write = false;
  }
}

wav_writer::wav_writer(const wav_writer& other) : state_(other.state_) {
  if (state_) ++state_->references;
}

wav_writer& wav_writer::operator=(const wav_writer& other) {
  if (this == &other) return *this;
  if (other.state_) ++other.state_->references;
  close();
  state_ = other.state_;
  return *this;
}

wav_writer::~wav_writer() { close(); }

// Posts nothing yet; the name first reaches the file thread with a batch, a rename or the close.
// With seconds at 0 or less no samples are accepted.
void wav_writer::open(const str& file, int format_tag, int seconds) {
  close();
  state_ = new wav_write_state;
  state_->name = file;
  state_->format_tag = format_tag;
  state_->max_frames = seconds > 0 ? seconds * frames_per_second : 0;
  state_->id = audio_new_id();
  if (format_tag == wav_tag_gsm) state_->encoder = new_encoder();
  audio_references_add(1);
}

void wav_writer::rename(const str& file) {
  if (!state_) return;
  // Queued behind the batches posted under the old name; later ones carry the new name.
  audio_rename_request(state_->name, file, state_->id);
  state_->name = file;
}

void wav_writer::close() {
  if (!state_) return;
  if (--state_->references == 0) {
    wav_write_state* s = state_;
    // Posted even with nothing pending, because `final` ends the recording. A short recording goes
    // out whole here, with first_write still true. Chunks left in the delay are discarded, which
    // trims the end.
    audio_write_request(s->name, std::move(s->pending), s->format_tag,
                        s->first_write, true, s->data_size, s->id);
    audio_references_add(-1);
    delete s;
  }
  state_ = nullptr;
}

void wav_writer::write(const str& samples) {
  wav_write_state* s = state_;
  if (!s) return;
  s->offered += samples.length();
  // The total includes the current chunk: at 160 bytes each, the first two are dropped and the
  // third, reaching 480, is kept.
  if (s->offered <= dropped_at_start) return;
  s->delay.push_back(samples);
  // Estimates the delayed bytes from the current chunk's length, so it is exact only for chunks of
  // equal size.
  if (int64_t(s->delay.size()) * samples.length() > held_back) {
    s->append(s->delay.front());
    s->delay.pop_front();
  }
}

// wav_reader: WAV files from the cache as 16-bit linear samples.
extern "C" {
#include <gsm/gsm.h>
}

#include <cstring>
#include <memory>

#include "foundation/files.h"
#include "foundation/log.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"
#include "media/codecs/g711.h"

namespace {

// Cannot clash with a file's format: the played tags have the low bytes 1, 7, 49 and 254.
constexpr int format_silence = 255;
constexpr int silence_block_bytes = 1600;  // 100 ms
constexpr int gsm_half_bytes = 33;
constexpr int gsm_frame_samples = 160;
constexpr int gsm_block_decoded = gsm_block_samples * 2;
constexpr int ms_per_gsm_block = 40;
constexpr int ms_per_piece = 10;
constexpr int ulaw_piece_bytes = 80;
constexpr int log_level_refused = 3;
constexpr int log_level_format = 2;
constexpr int log_level_no_name = 1;

// WAV49 mode makes libgsm treat frames as pairs packed into 65 bytes, and the decoder itself
// remembers which half comes next. Null when creation fails; read_gsm then reports the end of the
// data.
gsm new_decoder() {
  gsm g = gsm_create();
  if (g) {
    int on = 1;
    gsm_option(g, GSM_OPT_WAV49, &on);
  }
  return g;
}

void log_media_line(int level, const str& line) {
  if (log_enabled(log_media, level))
    log_write(log_media, level, line, str::null);
}

// A name "space" followed by a number of at least 1: that many 100-ms
// blocks of silence; else 0.
int silence_blocks(const str& name) {
  // "space30" gives 30 blocks, which is 3 seconds; plain "space" is an ordinary file name.
  if (name.length() <= 5 || !name.left(5).equals("space")) return 0;
  int n = name.substr(5).to_int();
  return n >= 1 ? n : 0;
}

// Looks at name[0], so open rules out the empty name first.
bool refused_name(const str& name) {
  return name[0] == '/' || name[0] == '\\' || path_has_parent_or_nul(name);
}

}  // namespace

// The playing position of one opened file, shared by all copies of a wav_reader. The reference
// count is a plain int without a lock, so readers that share a state must not run at the same
// time. `position` counts encoded bytes from data_offset, not samples.
struct wav_read_state {
  int references = 1;
  str name;  // empty for silence
  uint64_t load_id = 0;
  bool parsed = false;
  int64_t data_size = 0;
  int64_t data_offset = 0;
  int64_t position = 0;
  int speed = 1;
  int format = 0;
  std::shared_ptr<wav_cache_entry> entry;
  unsigned char decoded[gsm_block_decoded];
  int decoded_start = 0;
  int decoded_end = 0;
  gsm decoder = nullptr;

  ~wav_read_state() {
    if (decoder) gsm_destroy(decoder);
  }
  // GSM decoding carries history from frame to frame, so a jump to the start needs a new decoder
  // and must forget samples already decoded.
  void fresh_decoder() {
    if (decoder) gsm_destroy(decoder);
    decoder = new_decoder();
    decoded_start = decoded_end = 0;
  }
  bool parse_header();
  // Speed 2 steps 130 bytes per GSM block and so plays every other block; a negative speed plays
  // the pieces in reverse order. Running off the start sets the speed to 0, after which read gives
  // silence rather than an end.
  void move(int64_t k) {
    position += speed * k;
    if (position < 0) {
      position = 0;
      speed = 0;
    }
  }
  bool read_gsm(unsigned char* out, int n);
};

// Looks for the file in the cache and walks its chunks; false while it is
// not cached. What it logs is logged with no lock of the cache held.
bool wav_read_state::parse_header() {
  // Runs again on each read until the file thread has cached the file. A file that cannot be
  // played still returns true: its format stays 0, which read takes as the end.
  entry = wav_cache_find(name, load_id);
  if (!entry) return false;
  parsed = true;
  const std::string& c = entry->contents;
  wav_layout l = wav_walk(reinterpret_cast<const unsigned char*>(c.data()),
                          int64_t(c.size()));
  if (!l.riff || !l.has_fmt || !l.has_data) {
    if (!entry->missing)
      log_media_line(log_level_format,
                     str::format("WAV: File %s is not a WAV file", &name));
    return true;
  }
  if (!wav_format_played(l)) {
    log_media_line(
        log_level_format,
        str::format("WAV: File %s has format %d (not played)", &name, l.tag));
    return true;
  }
  if (l.channels != 1)
    log_media_line(log_level_format,
                   str::format("WAV: File %s has %d channels (should be 1)",
                               &name, l.channels));
  if (l.rate != 8000)
    log_media_line(
        log_level_format,
        str::format("WAV: File %s has a sampling rate of %d (should be 8000)",
                    &name, l.rate));
  if (l.data_cut)
    log_media_line(
        log_level_format,
        str::format("WAV: File %s is shorter than its header says", &name));
  format = l.tag & 0xFF;
  if (format == wav_tag_gsm) fresh_decoder();
  data_offset = l.data_offset;
  data_size = l.data_size;
  position = 0;
  return true;
}

// Delivers n bytes of samples, decoding a block when the buffer runs out. One 65-byte block gives
// 640 bytes, so it serves four reads of 160. The buffer holds just one decoded block, so it must
// be empty at a refill: n has to divide 640.
bool wav_read_state::read_gsm(unsigned char* out, int n) {
  const unsigned char* file =
      reinterpret_cast<const unsigned char*>(entry->contents.data());
  while (decoded_end - decoded_start < n) {
    // A last block that is not complete is not decoded.
    if (position < 0 || position + gsm_block_bytes > data_size || !decoder)
      return false;
    // Taken before move, which changes position.
    const unsigned char* block = file + data_offset + position;
    move(gsm_block_bytes);
    if (decoded_start > 0) {
      std::memmove(decoded, decoded + decoded_start,
                   size_t(decoded_end - decoded_start));
      decoded_end -= decoded_start;
      decoded_start = 0;
    }
    if (decoded_end + gsm_block_decoded > int(sizeof(decoded))) return false;
    gsm_signal* s = reinterpret_cast<gsm_signal*>(decoded + decoded_end);
    // A block is a half of 33 bytes and one of 32. The copy is needed because gsm_decode takes a
    // non-const pointer, while the cached contents are shared.
    unsigned char half[gsm_half_bytes];
    std::memcpy(half, block, gsm_half_bytes);
    // A frame that fails to decode becomes 20 ms of silence, and playback goes on.
    if (gsm_decode(decoder, half, s) < 0)
      std::memset(s, 0, gsm_frame_samples * 2);
    std::memcpy(half, block + gsm_half_bytes, gsm_block_bytes - gsm_half_bytes);
    if (gsm_decode(decoder, half, s + gsm_frame_samples) < 0)
      std::memset(s + gsm_frame_samples, 0, gsm_frame_samples * 2);
    decoded_end += gsm_block_decoded;
  }
  std::memcpy(out, decoded + decoded_start, size_t(n));
  decoded_start += n;
  return true;
}

wav_reader::wav_reader(const wav_reader& other)
    : state_(other.state_), speed_(other.speed_) {
  // Both readers now advance the same position: what one reads, the other will not get.
  if (state_) ++state_->references;
}

wav_reader& wav_reader::operator=(const wav_reader& other) {
  if (this == &other) return *this;
  // Counted before close, so a state that both sides already share does not drop to zero and get
  // deleted.
  if (other.state_) ++other.state_->references;
  close();
  state_ = other.state_;
  speed_ = other.speed_;
  return *this;
}

wav_reader::~wav_reader() { close(); }

void wav_reader::open(const str& name, bool keep) {
  close();
  if (name.empty()) {
    log_media_line(log_level_no_name, "Trying to open file without filename");
    return;
  }
  if (refused_name(name)) {
    log_media_line(log_level_refused,
                   str::format("WAV: Refusing file name %s", &name));
    return;
  }
  state_ = new wav_read_state;
  state_->speed = speed_;
  audio_references_add(1);
  // Silence needs no file: it is parsed at once, and its state keeps an empty name so that close
  // posts no release.
  if (int blocks = silence_blocks(name)) {
    state_->parsed = true;
    state_->format = format_silence;
    state_->data_size = int64_t(blocks) * silence_block_bytes;
    state_->speed = 1;
    return;
  }
  state_->name = name;
  state_->load_id = audio_new_id();
  audio_load_request(name, keep, state_->load_id);
}

void wav_reader::close() {
  if (!state_) return;
  // The last holder posts the release. It follows the load in the same queue, so it cannot
  // overtake it.
  if (--state_->references == 0) {
    if (!state_->name.empty())
      audio_release_request(state_->name, state_->load_id);
    audio_references_add(-1);
    delete state_;
  }
  state_ = nullptr;
}

// Turns true during a read, not at the moment the file is cached.
bool wav_reader::is_parsed() const { return state_ && state_->parsed; }

// Kept in the reader too, so it also applies to files opened later.
void wav_reader::set_speed(int factor) {
  speed_ = factor;
  if (state_) state_->speed = factor;
}

// A full block of zeros means paused, not open or still loading; an empty result means the end.
// Callers rely on this difference to move on to the next file.
str wav_reader::read(int n) {
  if (n < 0) n = 0;
  wav_read_state* s = state_;
  if (!s || s->speed == 0) return str(char(0), n);
  if (!s->parsed && !s->parse_header()) return str(char(0), n);
  if (s->format == format_silence) {
    if (s->position + n > s->data_size) return str();
    s->position += n;
    return str(char(0), n);
  }
  // A dropped entry ends playback at the next read, even though this state still owns the
  // contents.
  if (n == 0 || s->format == 0 || !s->entry || s->entry->dropped) return str();
  const unsigned char* file =
      reinterpret_cast<const unsigned char*>(s->entry->contents.data());
  if (s->format == wav_tag_gsm) {
    str out(char(0), n);
    if (!s->read_gsm(reinterpret_cast<unsigned char*>(out.writable_data()), n))
      return str();
    return out;
  }
  if (s->format == wav_tag_ulaw) {
    // Each mu-law byte becomes a 16-bit sample: n = 160 consumes 80 bytes.
    int m = n / 2;
    if (m == 0 || s->position + m > s->data_size) return str();
    str out(char(0), 2 * m);
    int16_t* d = reinterpret_cast<int16_t*>(out.writable_data());
    const unsigned char* p = file + s->data_offset + s->position;
    for (int i = 0; i < m; ++i) d[i] = g711::ulaw_decode(p[i]);
    s->move(m);
    return out;
  }
  // A tail shorter than n is not delivered: of 500 bytes, reads of 160 return 480.
  if (s->position + n > s->data_size) return str();
  str out(reinterpret_cast<const char*>(file + s->data_offset + s->position),
          n);
  s->move(n);
  return out;
}

// Rounds down to whole units, so 100 ms of GSM skips 2 blocks, or 80 ms. Samples already decoded
// are still played first. Before the header is parsed data_size is 0 and the cap leaves the
// position at 0.
void wav_reader::skip(int ms) {
  wav_read_state* s = state_;
  if (!s || ms <= 0) return;
  int64_t bytes;
  if (s->format == wav_tag_gsm)
    bytes = int64_t(ms / ms_per_gsm_block) * gsm_block_bytes;
  else if (s->format == wav_tag_ulaw)
    bytes = int64_t(ms / ms_per_piece) * ulaw_piece_bytes;
  else
    bytes = int64_t(ms / ms_per_piece) * wav_piece_bytes;
  if (bytes < 1) return;
  s->position = std::min(s->position + bytes, s->data_size);
}

// Does not restore a speed that move set to 0; that takes set_speed.
void wav_reader::rewind() {
  if (!state_) return;
  state_->position = 0;
  if (state_->format == wav_tag_gsm) state_->fresh_decoder();
}

// Gives 0 until the header is parsed, and ignores the speed. 6500 bytes of GSM are 100 blocks, or
// 4000 ms.
int wav_reader::duration() const {
  if (!state_) return 0;
  int64_t size = state_->data_size;
  if (state_->format == wav_tag_gsm)
    return int(size / gsm_block_bytes * ms_per_gsm_block);
  if (state_->format == wav_tag_ulaw)
    return int(size / ulaw_piece_bytes * ms_per_piece);
  return int(size / wav_piece_bytes * ms_per_piece);
}

// audio_source: the music on hold of a call port, a looping file or the ring
// of a music-on-hold receiver.
#include "foundation/process_facts.h"
#include "media/audio/media_objects.h"
#include "media/audio/moh_receiver.h"

namespace {

constexpr int half_ring = moh_ring_size / 2;
constexpr int drift_check_every = 16;
constexpr int backlog_high = 960;  // 120 ms
constexpr int backlog_low = 320;   // 40 ms
constexpr int ms_per_piece = 10;

}  // namespace

// The "rtp" form only chooses a ring and a starting index; samples are first fetched by read().
// Both branches set receiver_mode_, so a port can switch between file and ring without an explicit
// close().
void audio_source::open(const str& text) {
  if (text.empty()) {
    close();
    return;
  }
  text_ = text;
  if (text.field(0, ':').equals("rtp")) {
    reader_.close();
    receiver_mode_ = true;
    port_ = text.field(1, ':').to_int();
    moh_receiver& r = moh_receiver_for(port_);
    r.open(port_);
    // Starts half a ring (80 ms) from the writer, inside the 320 to 960 band that the drift check
    // accepts. The sum may pass the ring's end: write position 800 gives 1440, which read_receiver
    // folds to 160.
    read_index_ = r.write_position() + half_ring;
    return;
  }
  receiver_mode_ = false;
  reader_.open(text, true);
  first_read_ = true;
}

void audio_source::close() {
  text_.clear();
  reader_.close();
  receiver_mode_ = false;
  first_read_ = false;
}

str audio_source::read(int n) {
  if (text_.empty()) return str(char(0), n);
  return receiver_mode_ ? read_receiver(n) : read_music_file(n);
}

str audio_source::read_receiver(int n) {
  auto it = moh_rtps.find(port_);
  if (it == moh_rtps.end()) return str(char(0), n);
  moh_receiver& r = *it->second;
  int m = n / 2;
  while (read_index_ + m > moh_ring_size) read_index_ -= moh_ring_size;
  str out = r.read(read_index_, m, rtimestamp::now());
  read_index_ += m;
  if (read_counter_++ % drift_check_every == 0) {
    int backlog = r.write_position() - read_index_;
    // The difference is taken around the ring: writer 80 and reader 1200 give -1120, so a backlog
    // of 160. That is below 320, and the reader steps back one read, repeating audio to let the
    // writer get ahead.
    if (backlog < 0) backlog += moh_ring_size;
    if (backlog > backlog_high)
      read_index_ += m;
    else if (backlog < backlog_low)
      read_index_ -= m;
    if (read_index_ < 0) read_index_ += moh_ring_size;
  }
  return out;
}

str audio_source::read_music_file(int n) {
  if (!reader_.is_parsed()) {
    str out = reader_.read(n);
    return out.length() == n ? out : str(char(0), n);
  }
  // Stays set while the duration is 0, so the start is tried again on the next read. With 30000 ms
  // of music and an uptime of 95000 ms, piece 9500 % 3000 = 500 is chosen, and skip gets 5000 ms.
  if (first_read_) {
    int d = reader_.duration() / ms_per_piece;
    if (d == 0) return str(char(0), n);
    int64_t since = (rtimestamp::now() - start_time).value / 1000000;
    reader_.rewind();
    reader_.skip(int(since / ms_per_piece % d) * ms_per_piece);
    first_read_ = false;
  }
  str out = reader_.read(n);
  if (out.length() == n) return out;
  // A short tail is dropped, not padded. A second short read means the file cannot fill even one
  // request, and silence is returned instead of looping here.
  reader_.rewind();
  out = reader_.read(n);
  if (out.length() == n) return out;
  return str(char(0), n);
}

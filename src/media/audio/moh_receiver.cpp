/*
 * Feeds music on hold from RTP into a shared ring per port. receive() validates a datagram,
 * settles which stream owns the ring, decodes the payload and stores it in whole frames; read()
 * copies frames out for any number of listeners, which keep their own indexes. Decoding runs
 * between two short holds of moh_ring_mutex, so listeners never wait for the codec.
 */
#include "media/audio/moh_receiver.h"

#include <atomic>
#include <cstring>

#include "foundation/host_network.h"
#include "media/codecs/codec_registry.h"
#include "transport/access_list.h"

mutex moh_ring_mutex("moh_ring_mutex");
std::map<int, moh_receiver*> moh_rtps;

namespace {

constexpr int rtp_header_bytes = 12;
constexpr int64_t takeover_ns = 99000000;  // more than 99 ms
constexpr int64_t stale_ns = 200000000;    // 200 ms
constexpr int rtp_version = 2;

std::atomic<int> receivers{0};

uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
         p[3];
}

}  // namespace

moh_receiver& moh_receiver_for(int port) {
  auto it = moh_rtps.find(port);
  if (it != moh_rtps.end()) return *it->second;
  moh_receiver* r = new moh_receiver;
  r->port = port;
  moh_rtps[port] = r;
  // Mirrors the map's size in an atomic, so the count can be read without the lock that the map
  // needs.
  receivers = int(moh_rtps.size());
  return *r;
}

int moh_receivers_count() { return receivers; }

void moh_receiver::open(int udp_port) {
  port = udp_port;
  if (system_ipv6 && !socket6.is_open())
    socket6.open(port, str(char(0), 16), true);
  if (system_ipv4 && !socket4.is_open()) socket4.open(port, str(), true);
}

void moh_receiver::receive(const str& datagram, const ip_port& from,
                           rtimestamp now) {
  int n = datagram.length();
  const unsigned char* p =
      reinterpret_cast<const unsigned char*>(datagram.data());
  if (n < rtp_header_bytes || (p[0] >> 6) != rtp_version) return;
  if (!access_list::check(from)) return;
  // The low four bits count 4-byte source entries: two of them give 12 + 8 = 20. An extension
  // holding one word then adds 4 + 4, and the payload starts at 28.
  int header = rtp_header_bytes + 4 * (p[0] & 0x0F);
  if (p[0] & 0x10) {
    // The extension's length field must lie inside the datagram before it is read.
    if (header + 4 > n) return;
    header += 4 + 4 * (p[header + 2] << 8 | p[header + 3]);
  }
  if (header > n) return;
  uint32_t ssrc = get32(p + 8);
  moh_ring_mutex.lock();
  // The current stream renews its claim with each accepted packet. Once another has taken over,
  // the first is refused in turn until the new one pauses for more than 99 ms.
  if (has_ssrc_ && ssrc != ssrc_) {
    if ((now - last_accepted_).value <= takeover_ns) {
      moh_ring_mutex.unlock();
      return;
    }
  }
  bool new_stream = !has_ssrc_ || ssrc != ssrc_;
  has_ssrc_ = true;
  ssrc_ = ssrc;
  last_accepted_ = now;
  moh_ring_mutex.unlock();
  // Drops the old stream's unfinished frame, so that no frame mixes samples of two streams.
  if (new_stream) partial_count_ = 0;
  int codec = codec_from_payload(p[1] & 0x7F);
  str samples = coder_.decode(codec, datagram.substr(header), true);
  int count = samples.length() / 2;
  if (count == 0) return;
  const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
  moh_ring_mutex.lock();
  for (int i = 0; i < count; ++i) {
    // Payloads need not match the frame size: 100 decoded samples store one frame and leave 20 for
    // the next packet.
    partial_[partial_count_++] = s[i];
    if (partial_count_ < moh_frame_samples) continue;
    // The write index moves in steps of 80 and the ring holds exactly 16 frames, so this copy does
    // not cross the end.
    std::memcpy(ring_ + write_index_, partial_, sizeof partial_);
    write_index_ = (write_index_ + moh_frame_samples) % moh_ring_size;
    partial_count_ = 0;
  }
  moh_ring_mutex.unlock();
}

str moh_receiver::read(int start, int count, rtimestamp now) {
  str out(char(0), count * 2);
  int16_t* d = reinterpret_cast<int16_t*>(out.writable_data());
  moh_ring_mutex.lock();
  // Without this test a stopped stream would be heard as the same 160 ms repeating; the buffer
  // stays zero instead.
  bool live = has_ssrc_ && (now - last_accepted_).value <= stale_ns;
  int i = start;
  for (int done = 0; live && count - done >= moh_frame_samples;
       done += moh_frame_samples) {
    // A frame that would cross the end is taken from index 0, so a start of 1280 reads the ring's
    // first frame.
    if (i < 0 || i + moh_frame_samples > moh_ring_size) i = 0;
    std::memcpy(d + done, ring_ + i, moh_frame_samples * 2);
    i += moh_frame_samples;
  }
  moh_ring_mutex.unlock();
  return out;
}

int moh_receiver::write_position() {
  moh_ring_mutex.lock();
  int w = write_index_;
  moh_ring_mutex.unlock();
  return w;
}

void moh_receiver::set_write_position(int index) {
  moh_ring_mutex.lock();
  write_index_ = index;
  moh_ring_mutex.unlock();
}

// Harness of the RTP path tests: call ports with real sockets on loopback,
// far ends played by plain UDP sockets, RTP packets built by hand, and an
// RTP thread that a test can start and stop.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "media/media_threads.h"
#include "media/rtp/media_path.h"
#include "port_fixture.h"

namespace media_test {

// A far end: a UDP socket on 127.0.0.1 with a system-chosen port.
class far_end {
 public:
  far_end() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~far_end() { close(fd); }
  far_end(const far_end&) = delete;
  far_end& operator=(const far_end&) = delete;

  ip_port address() const {
    ip_port a;
    a.address = ip_from_text(str("127.0.0.1"));
    a.port = port;
    return a;
  }
  // Sends to 127.0.0.1:to_port.
  void send_to(int to_port, const std::string& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(to_port));
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a),
           sizeof a);
  }
  // Next datagram within wait_ms; empty when none came.
  std::string receive(int wait_ms = 200) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return std::string();
    char buffer[2048];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }
  // Every datagram already queued.
  std::vector<std::string> drain() const {
    std::vector<std::string> out;
    for (;;) {
      std::string d = receive(0);
      if (d.empty()) return out;
      out.push_back(d);
    }
  }

  int fd = -1;
  int port = 0;
};

struct rtp_fields {
  int version = 2;
  bool padding = false;
  bool extension = false;
  int csrc = 0;
  bool marker = false;
  int payload_type = 0;
  int sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0x11223344;
};

inline std::string rtp(const rtp_fields& f, const std::string& payload) {
  std::string d(12, '\0');
  d[0] = char((f.version << 6) | (f.padding ? 0x20 : 0) |
              (f.extension ? 0x10 : 0) | (f.csrc & 0x0F));
  d[1] = char((f.marker ? 0x80 : 0) | (f.payload_type & 0x7F));
  d[2] = char(f.sequence >> 8);
  d[3] = char(f.sequence);
  for (int i = 0; i < 4; ++i) {
    d[4 + i] = char(f.timestamp >> (24 - 8 * i));
    d[8 + i] = char(f.ssrc >> (24 - 8 * i));
  }
  return d + payload;
}

inline int get16(const std::string& d, int at) {
  return (uint8_t(d[at]) << 8) | uint8_t(d[at + 1]);
}
inline uint32_t get32(const std::string& d, int at) {
  return (uint32_t(uint8_t(d[at])) << 24) |
         (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}
inline int payload_type_of(const std::string& d) {
  return uint8_t(d[1]) & 0x7F;
}
inline bool marker_of(const std::string& d) {
  return (uint8_t(d[1]) & 0x80) != 0;
}

inline rtimestamp plus_ms(rtimestamp t, int ms) {
  t += rtimestamp::from_ms(ms);
  return t;
}

inline str to_str(const std::string& s) { return str(s.data(), int(s.size())); }

// A mu-law payload of n bytes, all the same value.
inline std::string ulaw_bytes(int n, char value = char(0x55)) {
  return std::string(size_t(n), value);
}

class rtp_test : public port_test {
 protected:
  void SetUp() override {
    port_test::SetUp();
    rtimestamp::init();
    set_setting_raw(setting_allow_pass_through, str("true"));
  }
  void TearDown() override {
    stop_thread();
    lock();
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
    unlock();
    lock();
    port_test::TearDown();
    unlock();
  }

  void lock() { srv_run_mutex.lock(); }
  void unlock() { srv_run_mutex.unlock(); }

  // A leg whose far end is `far`: PCMU 0, PCMA 8, telephone-event 101
  // mapped, sending `codec`, 20-ms packets, RTP to the far end.
  int media_leg(const char* tag, const far_end& far, int codec = -2) {
    int i = leg("call", tag);
    call_port& p = call_ports[i];
    p.remote_codecs.add(0, codec_ulaw);
    p.remote_codecs.add(8, codec_alaw);
    p.remote_codecs.add(3, codec_gsm);
    p.remote_codecs.add(101, codec_dtmf);
    p.send_codec = codec == -2 ? codec_ulaw : codec;
    p.packet_size = 20;
    p.symmetric_rtp = false;
    // A plain leg, as an answer without a=crypto leaves it.
    p.local_key.clear();
    p.remote_rtp = far.address();
    p.update_rtp_destination();
    return i;
  }

  static str key_of(int i) { return call_ports[i].key; }

  // A feeds B in pass-through: B's slot holds A, B passthrough 1.
  void bridge_one_way(int a, int b) {
    call_ports[a].add_peer(key_of(b));
    call_ports[b].set_passthrough();
  }
  void bridge(int a, int b) {
    call_ports[a].add_peer(key_of(b));
    call_ports[b].add_peer(key_of(a));
    call_ports[a].set_passthrough();
    call_ports[b].set_passthrough();
  }

  void start_thread() {
    single_thread_mode = false;
    stop = false;
    thread = std::thread([this] { rtp_thread_run(&stop); });
  }
  void stop_thread() {
    if (!thread.joinable()) return;
    stop = true;
    rtp_thread_wake();
    thread.join();
  }

  bool volatile stop = false;
  std::thread thread;
};

// SNR in dB of linear samples against the best-fitting tone of `hz`.
inline double tone_snr(const std::vector<int16_t>& s, double hz) {
  double sc = 0, ss = 0, cc = 0, xs = 0, xc = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double w = 2 * M_PI * hz * double(n) / 8000.0;
    double si = std::sin(w), co = std::cos(w);
    ss += si * si;
    cc += co * co;
    sc += si * co;
    xs += s[n] * si;
    xc += s[n] * co;
  }
  double det = ss * cc - sc * sc;
  double a = (xs * cc - xc * sc) / det;
  double b = (xc * ss - xs * sc) / det;
  double signal = 0, noise = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double w = 2 * M_PI * hz * double(n) / 8000.0;
    double fit = a * std::sin(w) + b * std::cos(w);
    signal += fit * fit;
    noise += (s[n] - fit) * (s[n] - fit);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

}  // namespace media_test

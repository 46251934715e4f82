// srtpprobe: SRTP of two call ports bridged on loopback, with far ends on
// libsrtp2 (the reference implementation, linked into this test tool only).
// The ports are keyed as a negotiated TLS leg has them (the far end's
// a=crypto line applied as received over TLS, our own key read from the
// port); the RTP thread and real sockets do the rest. Each scenario prints
// what it checked and exits 0 when every check held.
//
//   srtpprobe inbound SUITE plain|keyed   libsrtp2 protects 10,000 PCMU
//       packets from sequence 65000 (wrap, reordered neighbours,
//       duplicates); each original relayed once, unchanged, to a plain far
//       end or to one on another key
//   srtpprobe outbound SUITE   what our port relays (across its own wrap)
//       and what it plays (PCMU frames, RFC 4733 events with three end
//       packets) is accepted by libsrtp2; a flipped tag bit is refused
//   srtpprobe agree SUITE      one arrival sequence (replays, reordering,
//       flipped bits, a packet older than the window, a forward jump) gives
//       the same decisions at our port as at a libsrtp2 receiver
//   srtpprobe rekey SUITE      libsrtp2 re-keys with srtp_update just
//       before the wrap and our port, given the new key, goes on; our port
//       re-keys as at hold and an updated libsrtp2 receiver goes on
//   srtpprobe transcode SUITE  SRTP PCMU to plain PCMA and back: a tone's
//       SNR at both far ends
//   srtpprobe keyed_pair SUITE pass-through between two SRTP legs with
//       different keys, both ways
//
// Test support only: not part of the installed program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <srtp2/srtp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/host_network.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/codecs/aes.h"
#include "media/codecs/codec_registry.h"
#include "media/handlers/bus_handlers.h"
#include "media/rtp/media_path.h"
#include "sip/sdp.h"

namespace {

// Grows by one for each failed check and is never reset, so a scenario returns the total of its
// run. main turns zero into exit 0 and anything higher into exit 1.
int failed_checks = 0;

// Prints the verdict and the formatted text on one line and carries on after a failure, so one run
// reports the result of each check it reaches. The arguments must match the printf format exactly,
// since they pass through va_list unconverted.
void check(bool ok, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::printf("%s: ", ok ? "ok" : "FAIL");
  std::vprintf(format, args);
  std::printf("\n");
  va_end(args);
  if (!ok) ++failed_checks;
}

// Supplies the 30-byte keys: 16 bytes of master key followed by 14 of salt, the split that rekey
// uses when it sets a new key. A short or failed read aborts rather than leave zero bytes in a
// key.
std::string random_bytes(int n) {
  std::string s(size_t(n), '\0');
  if (getrandom(s.data(), s.size(), 0) != ssize_t(n)) std::abort();
  return s;
}

// ---- RTP packets
// -------------------------------------------------------------

constexpr int header_bytes = 12;
constexpr int pt_pcmu = 0;
constexpr int pt_pcma = 8;
constexpr int pt_event = 101;

// Builds the fixed 12-byte header with no CSRC list or extension, so the payload starts at
// header_bytes in each packet made here. Only the low 16 bits of sequence are stored: 65000
// (0xFDE8) gives bytes FD E8, and 65536 would give 00 00. pt must stay below 128 or it runs into
// the marker bit.
std::string rtp_packet(int pt, bool marker, int sequence, uint32_t timestamp,
                       uint32_t ssrc, const std::string& payload) {
  std::string d(header_bytes, '\0');
  d[0] = char(0x80);
  d[1] = char((marker ? 0x80 : 0) | pt);
  d[2] = char(sequence >> 8);
  d[3] = char(sequence);
  // Timestamp and SSRC go out most significant byte first: the shift runs 24, 16, 8, 0.
  for (int i = 0; i < 4; ++i) {
    d[4 + i] = char(timestamp >> (24 - 8 * i));
    d[8 + i] = char(ssrc >> (24 - 8 * i));
  }
  return d + payload;
}

// SRTP leaves the RTP header in the clear, so this also works on datagrams that are still
// protected. The uint8_t casts keep bytes above 0x7F from being sign-extended.
int sequence_of(const std::string& d) {
  return (uint8_t(d[2]) << 8) | uint8_t(d[3]);
}
// Masks off the marker bit, which shares this byte with the payload type.
int pt_of(const std::string& d) { return uint8_t(d[1]) & 0x7F; }

// A payload naming its packet: the index in the first four bytes, then
// bytes that differ from packet to packet.
std::string numbered_payload(int index, int length = 160) {
  // length must be at least 4 for the index to fit.
  std::string p(size_t(length), '\0');
  for (int i = 0; i < length; ++i)
    p[size_t(i)] = char((index * 131 + i * 29 + (i * i) % 7) & 0xFF);
  // Written after the pattern because it replaces the pattern's first four bytes. The pattern
  // itself repeats every 256 indices (131 * 256 is a multiple of 256), so it is these bytes that
  // tell such packets apart: index 1000 starts 00 00 03 E8.
  for (int i = 0; i < 4; ++i) p[size_t(i)] = char(index >> (24 - 8 * i));
  return p;
}

// ---- G.711 and the tone (independent of the system's coders)
// -----------------

uint8_t ulaw_encode(int x) {
  // The result is sign, 3-bit exponent and 4-bit mantissa, all inverted. For x = 1000 the biased
  // value is 1132, whose top bit is bit 10, so the exponent is 3, the mantissa (1132 >> 6) & 15 =
  // 1, and ~0x31 gives 0xCE. ulaw_decode turns 0xCE back into 988.
  int sign = x < 0 ? 0x80 : 0;
  // Clipping comes before the bias: 32635 + 132 = 32767 still fits in 15 bits. The bias also
  // guarantees that bit 7 or a higher one is set, so an exponent of 0 is valid even for silence,
  // which encodes as 0xFF.
  x = std::min(std::abs(x), 32635) + 0x84;
  int exponent = 7;
  while (exponent > 0 && !(x & (0x4000 >> (7 - exponent)))) --exponent;
  int mantissa = (x >> (exponent + 3)) & 0x0F;
  return uint8_t(~(sign | exponent << 4 | mantissa));
}

// Undoes the inversion, rebuilds the mantissa with the bias in it, shifts by the exponent and only
// then removes the bias. For 0xCE: 0x31 gives (1 * 8 + 132) << 3 = 1120, less 132 is 988.
int ulaw_decode(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return (u & 0x80) ? 0x84 - t : t - 0x84;
}

// Here a set sign bit means positive, the opposite of ulaw_encode. For x = 1000 the top bit is bit
// 9, so the exponent is 2, the mantissa (1000 >> 5) & 15 = 15, and 0xAF ^ 0x55 gives 0xFA.
uint8_t alaw_encode(int x) {
  int sign = x >= 0 ? 0x80 : 0;
  // Negative values map through -x - 1, so -1 becomes 0 and -32768 becomes 32767, with no overflow
  // past 15 bits.
  x = std::min(x < 0 ? -x - 1 : x, 32767);
  int exponent, mantissa;
  // The lowest segment has no implied leading bit, so its mantissa is taken straight from bits 4
  // to 7. From 256 upwards the leading bit is found first and left out of the code.
  if (x < 256) {
    exponent = 0;
    mantissa = (x >> 4) & 0x0F;
  } else {
    exponent = 7;
    while (exponent > 1 && !(x & (1 << (exponent + 7)))) --exponent;
    mantissa = (x >> (exponent + 3)) & 0x0F;
  }
  return uint8_t((sign | exponent << 4 | mantissa) ^ 0x55);
}

// Returns the middle of the quantizing step, which is what the added 8 (or the 8 within 0x108) is
// for. For 0xFA: 0xAF has mantissa part 240 and segment 2, so (240 + 264) << 1 = 1008 for an
// original 1000.
int alaw_decode(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int segment = (a & 0x70) >> 4;
  if (segment == 0)
    t += 8;
  else if (segment == 1)
    t += 0x108;
  else
    t = (t + 0x108) << (segment - 1);
  return (a & 0x80) ? t : -t;
}

// 160 samples of a 1-kHz tone from sample n0, encoded.
std::string tone_payload(long n0, bool alaw) {
  // A 1-kHz tone at 8000 samples per second repeats every 8 samples, so 160 samples are 20 whole
  // periods. With n0 a multiple of 160, as the callers pass it, packets join without a phase jump,
  // and a lost packet leaves none either.
  std::string p(160, '\0');
  for (int i = 0; i < 160; ++i) {
    int x = int(10000 * std::sin(2 * M_PI * 1000.0 * double(n0 + i) / 8000.0));
    p[size_t(i)] = char(alaw ? alaw_encode(x) : ulaw_encode(x));
  }
  return p;
}

// SNR in dB of samples against the best-fitting 1-kHz tone.
double tone_snr(const std::vector<int>& s) {
  // Fits a * sin + b * cos by least squares and counts what the fit leaves over as noise. Gain and
  // phase are free, so a level change or delay on the way costs nothing; only distortion does. The
  // vector must hold enough samples for det to be nonzero; 160 samples give ss = cc = 80, sc = 0
  // and det = 6400.
  double sc = 0, ss = 0, cc = 0, xs = 0, xc = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double w = 2 * M_PI * 1000.0 * double(n) / 8000.0;
    double si = std::sin(w), co = std::cos(w);
    ss += si * si;
    cc += co * co;
    sc += si * co;
    xs += s[n] * si;
    xc += s[n] * co;
  }
  double det = ss * cc - sc * sc;
  // Cramer's rule for the two equations a*ss + b*sc = xs and a*sc + b*cc = xc.
  double a = (xs * cc - xc * sc) / det;
  double b = (xc * ss - xs * sc) / det;
  double signal = 0, noise = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double w = 2 * M_PI * 1000.0 * double(n) / 8000.0;
    double fit = a * std::sin(w) + b * std::cos(w);
    signal += fit * fit;
    noise += (s[n] - fit) * (s[n] - fit);
  }
  // The floor on noise keeps a perfect fit from dividing by zero.
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// ---- far ends
// ----------------------------------------------------------------

// A UDP socket on 127.0.0.1 with a system-chosen port.
struct udp_end {
  // Owns its descriptor: the destructor closes it, and copying is deleted because a copy would
  // close it a second time.
  int fd = -1;
  int port = 0;
  udp_end() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, which makes the kernel choose a free port; getsockname then
    // reads back which one it was. Fixed ports could collide with other programs on the machine.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Asks for a 4 MB receive buffer, since a whole burst can arrive while the scenario is still
    // sending. The kernel may grant less, which is one reason send_in_bursts keeps its bursts
    // small.
    int big = 1 << 22;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  }
  ~udp_end() { close(fd); }
  udp_end(const udp_end&) = delete;
  udp_end& operator=(const udp_end&) = delete;
  void send_to(int to_port, const std::string& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(to_port));
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a),
           sizeof a);
  }
  // Next datagram within wait_ms; empty when none came.
  std::string receive(int wait_ms) const {
    // A wait of 0 just looks once, which the paced scenarios use to drain the socket between
    // ticks. An error and a zero-length datagram also come back as an empty string, so callers
    // treat empty as nothing received.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return std::string();
    char buffer[2048];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }
  // Datagrams until `count` came or none for quiet_ms.
  std::vector<std::string> collect(size_t count, int quiet_ms = 300) const {
    std::vector<std::string> out;
    // quiet_ms limits the gap between datagrams, not the whole wait: each arrival starts it
    // afresh.
    while (out.size() < count) {
      std::string d = receive(quiet_ms);
      if (d.empty()) break;
      out.push_back(d);
    }
    // Goes on reading past count with a short wait, so that a datagram relayed twice is returned
    // too and the caller's checks can see it. Stopping at count would push it into the next burst.
    for (std::string d = receive(5); !d.empty(); d = receive(5))
      out.push_back(d);
    return out;
  }
};

bool suite_80(const std::string& suite) {
  return suite == "AES_CM_128_HMAC_SHA1_80";
}

// One libsrtp2 session of one direction: a sender for one SSRC or a
// receiver of any SSRC.
struct reference {
  // Allocated by srtp_create and released by srtp_dealloc in the destructor; copying is deleted
  // because two owners would release it twice.
  srtp_t session = nullptr;
  std::string suite;
  bool inbound = false;
  uint32_t ssrc = 0;

  reference(const std::string& s, const std::string& key, bool in,
            uint32_t stream = 0)
      : suite(s), inbound(in), ssrc(stream) {
    // make_policy reads suite, inbound and ssrc, so it has to run here in the body, after the
    // initializers have set them.
    srtp_policy_t policy = make_policy(key);
    if (srtp_create(&session, &policy) != srtp_err_status_ok) std::abort();
  }
  ~reference() { srtp_dealloc(session); }
  reference(const reference&) = delete;
  reference& operator=(const reference&) = delete;

  // The policy holds a pointer into key rather than a copy, so key must outlive the srtp_create or
  // srtp_update call that uses the policy. Zeroing the structure first also leaves its next
  // pointer null, which ends the list at one stream.
  srtp_policy_t make_policy(const std::string& key) {
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    if (suite_80(suite))
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    else
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
    srtp_crypto_policy_set_rtp_default(&policy.rtcp);
    // A sender is bound to the one SSRC it was made for. A receiver accepts whatever SSRC arrives,
    // which is needed because the ports choose their own; ssrc then stays 0 and is not used.
    policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_specific;
    policy.ssrc.value = ssrc;
    policy.key =
        reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()));
    // Decides how late a packet may come: with 128, a packet 139 numbers behind the newest is
    // refused as old, while one 99 behind is still checked against the window. agree has an
    // arrival for each case.
    policy.window_size = 128;
    return policy;
  }
  // A new master key and salt, keeping the rollover and the window.
  void update(const std::string& key) {
    srtp_policy_t policy = make_policy(key);
    if (srtp_update(session, &policy) != srtp_err_status_ok) std::abort();
  }
  // Advances the sender's rollover state, so packets must be protected in sequence order. The
  // scenarios therefore protect everything first and reorder or repeat the finished datagrams.
  std::string protect(const std::string& plain) {
    std::string d = plain;
    int length = int(d.size());
    // srtp_protect works in place and writes the tag behind the payload, so room for it must exist
    // before the call. A 172-byte packet grows to 182 bytes with the 80-bit tag and to 176 with
    // the 32-bit one, and the second resize trims the rest.
    d.resize(d.size() + SRTP_MAX_TRAILER_LEN);
    if (srtp_protect(session, d.data(), &length) != srtp_err_status_ok)
      std::abort();
    d.resize(size_t(length));
    return d;
  }
  // Unprotects d in place (on success); the status.
  srtp_err_status_t unprotect(std::string& d) {
    // Works on a copy so that a refused datagram is left as it arrived. Success also marks the
    // number as seen in the session, so unprotecting the same datagram again reports a replay.
    std::string copy = d;
    int length = int(copy.size());
    srtp_err_status_t status = srtp_unprotect(session, copy.data(), &length);
    if (status == srtp_err_status_ok) {
      copy.resize(size_t(length));
      d = copy;
    }
    return status;
  }
};

// libsrtp2 has one status for a number already seen and another for a number older than the
// window; both count as replays here.
bool is_replay(srtp_err_status_t s) {
  return s == srtp_err_status_replay_fail || s == srtp_err_status_replay_old;
}

// ---- the system's side
// -------------------------------------------------------

std::string key_text(const str& key) {
  // Copies by length, not as a C string, because key bytes may be zero.
  return std::string(key.data(), size_t(key.length()));
}

// The ports, the RTP thread, and the legs keyed as a TLS leg has them.
struct system_side {
  // The RTP thread holds the address of this flag, so the object must stay in place until the
  // destructor has joined the thread.
  volatile bool stop = false;
  std::thread thread;

  // Sets up the process-wide state first and starts the RTP thread last, so the thread never runs
  // against half-initialised settings, codecs or AES tables. Each scenario makes one of these
  // before its legs.
  system_side() {
    settings_assign_defaults();
    codec_registry_init();
    media_set_bus_handlers();
    rtimestamp::init();
    aes_init_tables();
    system_ipv4 = true;
    system_ipv6 = false;
    set_setting_raw(setting_allow_pass_through, str("true"));
    single_thread_mode = false;
    thread = std::thread([this] { rtp_thread_run(&stop); });
  }
  // Stops and joins the thread before taking the lock: joining with the mutex held could wait
  // forever on a thread that wants the same mutex. With the thread gone, the timers are cleared
  // and the ports still in use are freed.
  ~system_side() {
    stop = true;
    rtp_thread_wake();
    thread.join();
    lock();
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
    for (int i = 0; i < call_port_count; ++i)
      if (!call_ports[i].is_free()) call_port_free(i);
    unlock();
  }
  // Guards call_ports and everything in them against the RTP thread. The helpers below take and
  // release it themselves, so code that already holds it, like the re-keying step in rekey, works
  // on call_ports directly.
  void lock() { srv_run_mutex.lock(); }
  void unlock() { srv_run_mutex.unlock(); }

  // The far end's SDP: PCMU, PCMA and telephone-event to far_port, with an
  // a=crypto line of suite and far_key (30 bytes) when keyed.
  static str far_sdp(int far_port, const std::string& suite,
                     const std::string& far_key, int tag = 1) {
    // An empty far_key gives a plain RTP/AVP offer without a crypto line; otherwise the profile is
    // RTP/SAVP and the 30 key bytes are sent as 40 base64 characters.
    std::string text =
        "v=0\r\no=far 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
        "t=0 0\r\nm=audio " +
        std::to_string(far_port) +
        (far_key.empty() ? " RTP/AVP" : " RTP/SAVP") +
        " 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
        "a=rtpmap:101 telephone-event/8000\r\n";
    if (!far_key.empty()) {
      str inline_key =
          base64_encode(str(far_key.data(), int(far_key.size())), 18);
      text += "a=crypto:" + std::to_string(tag) + " " + suite + " inline:" +
              std::string(inline_key.data(), size_t(inline_key.length())) +
              "\r\n";
    }
    text += "a=sendrecv\r\n";
    return str(text.data(), int(text.size()));
  }

  // A leg to far_port sending codec; keyed when far_key is given.
  int leg(const char* tag, int far_port, const std::string& suite,
          const std::string& far_key, int codec) {
    // Returns the index that all other helpers take. The port's own key can be read with local_key
    // once this has returned.
    lock();
    int i = call_port_allocate(str("srtp"), str(tag));
    call_port& p = call_ports[i];
    p.setup(str("srtp#") + str(tag));
    sdp offer;
    offer.parse(far_sdp(far_port, suite, far_key));
    p.apply_remote_sdp(offer, !far_key.empty());
    // Set after the SDP is applied, so the scenario's codec and packet size are the ones that
    // stand.
    p.send_codec = codec;
    p.packet_size = 20;
    p.symmetric_rtp = false;
    unlock();
    return i;
  }
  // A new remote key for a running leg, as a re-INVITE over TLS gives it.
  void new_remote_key(int i, int far_port, const std::string& suite,
                      const std::string& far_key) {
    // far_port should be the one the leg already has, so that only the key changes. The scenario
    // must first have collected what it sent under the old key, or packets still on their way
    // would meet the new one.
    lock();
    sdp offer;
    offer.parse(far_sdp(far_port, suite, far_key));
    call_ports[i].apply_remote_sdp(offer, true);
    unlock();
  }
  int rtp_port(int i) {
    lock();
    int port = call_ports[i].rtp_socket4.local_port();
    unlock();
    return port;
  }
  std::string local_key(int i) {
    lock();
    std::string k = key_text(call_ports[i].local_key);
    unlock();
    return k;
  }
  // a's packets go to b; b relays them unchanged when pass_through.
  void feed(int a, int b, bool pass_through) {
    // Connects one direction only; a two-way bridge needs a second call with the indexes swapped.
    // Without pass_through, b starts its own RTP sending and makes its packets in its own codec
    // and on its own clock.
    lock();
    call_ports[a].add_peer(call_ports[b].key);
    if (pass_through)
      call_ports[b].set_passthrough();
    else
      call_ports[b].start_rtp();
    unlock();
  }
  // Call before any packet leaves the port. Rollover 0 matches a new libsrtp2 receiver, which also
  // starts from 0, so both go to 1 at the wrap. Starting at 65000, the first 536 packets use up
  // the numbers to 65535 and the next one is 0.
  void next_sequence(int i, int sequence) {
    lock();
    call_ports[i].rtp_sequence = sequence;
    call_ports[i].rtp_rollover = 0;
    unlock();
  }
  struct counts {
    int received = 0, failures = 0, replays = 0;
  };
  // Reads all three counters under one lock, so they belong to the same moment.
  counts counts_of(int i) {
    lock();
    counts c{int(call_ports[i].packets_received), call_ports[i].srtp_failures,
             call_ports[i].srtp_replays};
    unlock();
    return c;
  }
};

// The SSRC of the main far-end sender. Where both ends send, the second uses this plus one, so the
// two streams stay distinct.
constexpr uint32_t far_ssrc = 0x5eed0001;

// ---- scenarios
// ---------------------------------------------------------------

// Sends the datagrams in bursts, collecting at `to` after each burst.
std::vector<std::string> send_in_bursts(const udp_end& from, int port,
                                        const std::vector<std::string>& sends,
                                        const udp_end& to,
                                        const std::vector<int>& expected_new,
                                        int burst = 64) {
  // Waiting after each burst keeps the socket buffers from overflowing, which would look like loss
  // in the port. expected_new runs parallel to sends, with 1 for a datagram that should come out
  // and 0 for one that should not. If it asks for more than arrives, the burst just ends after 300
  // ms of quiet.
  std::vector<std::string> got;
  for (size_t at = 0; at < sends.size(); at += size_t(burst)) {
    size_t end = std::min(sends.size(), at + size_t(burst));
    size_t expect = 0;
    for (size_t k = at; k < end; ++k) {
      from.send_to(port, sends[k]);
      expect += size_t(expected_new[k]);
    }
    std::vector<std::string> part = to.collect(expect, 300);
    got.insert(got.end(), part.begin(), part.end());
  }
  return got;
}

// The payload's packet number (numbered_payload), or -1.
int number_of(const std::string& payload) {
  // Reads the index and then rebuilds the whole payload from it, so a single altered byte anywhere
  // gives -1. Negative indexes are ruled out before the rebuild.
  if (payload.size() < 4) return -1;
  int index = int(uint32_t(uint8_t(payload[0])) << 24 |
                  uint32_t(uint8_t(payload[1])) << 16 |
                  uint32_t(uint8_t(payload[2])) << 8 | uint8_t(payload[3]));
  if (index < 0 || payload != numbered_payload(index, int(payload.size())))
    return -1;
  return index;
}

// Far B's datagrams as packet numbers: unprotected with rx when keyed.
std::vector<int> numbers_at(std::vector<std::string> got, reference* rx,
                            int& refused) {
  // got is taken by value because unprotecting rewrites it, and the caller may still need the
  // original datagrams. Pass them in arrival order, as rx moves its window along. refused is set
  // to zero on each call, so a caller adding up two calls must save the first count.
  std::vector<int> numbers;
  refused = 0;
  for (std::string& d : got) {
    if (rx && rx->unprotect(d) != srtp_err_status_ok) {
      ++refused;
      continue;
    }
    numbers.push_back(number_of(d.substr(header_bytes)));
  }
  return numbers;
}

// Far A protects with its key, port a decrypts, and port b relays to far B, plain or under b's own
// key. The checks compare three views: what came out, what libsrtp2 refused, and what port a
// counted.
int inbound(const std::string& suite, bool keyed_b) {
  system_side sys;
  udp_end far_a, far_b;
  std::string key_a = random_bytes(30);
  int a = sys.leg("a", far_a.port, suite, key_a, codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, keyed_b ? random_bytes(30) : "",
                  codec_ulaw);
  // b's numbers equal a's, so both sides wrap at the same packet.
  sys.next_sequence(b, 65000);
  sys.feed(a, b, true);
  reference tx(suite, key_a, false, far_ssrc);
  std::unique_ptr<reference> rx;
  if (keyed_b) rx = std::make_unique<reference>(suite, sys.local_key(b), true);

  constexpr int total = 10000;
  std::vector<std::string> packets;
  for (int i = 0; i < total; ++i)
    packets.push_back(tx.protect(
        rtp_packet(pt_pcmu, false, (65000 + i) & 0xFFFF, uint32_t(160 * i),
                   far_ssrc, numbered_payload(i))));
  // Arrival order: neighbours swapped (one pair across the wrap), a
  // duplicate right after some packets and a late one of others.
  std::vector<int> order;
  // order[k] is the packet sent at position k. The swap at 535 sends number 0 (packet 536) ahead
  // of 65535 (packet 535), so the port must place 65535 in the old rollover period after it has
  // already moved to the new one.
  for (int i = 0; i < total; ++i) order.push_back(i);
  for (int i = 0; i + 1 < total; ++i)
    if (i % 50 == 25 || i == 535)
      std::swap(order[size_t(i)], order[size_t(i) + 1]);
  std::vector<std::string> sends;
  std::vector<int> expected_new;
  int duplicates = 0;
  for (int k = 0; k < total; ++k) {
    int i = order[size_t(k)];
    sends.push_back(packets[size_t(i)]);
    expected_new.push_back(1);
    // Two kinds of duplicate: packets 7, 47, 87 and so on are repeated at once, while after
    // packets 100, 433, 766 and so on the one 30 earlier is sent again, well inside the window.
    // That makes 250 + 30 = 280 duplicates, all of which the port must count as replays.
    if (i % 40 == 7 || (i > 30 && i % 333 == 100)) {
      sends.push_back(packets[size_t(i % 40 == 7 ? i : i - 30)]);
      expected_new.push_back(0);
      ++duplicates;
    }
  }
  std::vector<std::string> got =
      send_in_bursts(far_a, sys.rtp_port(a), sends, far_b, expected_new);
  int refused = 0;
  std::vector<int> numbers = numbers_at(got, rx.get(), refused);
  std::vector<int> times(total, 0);
  int unknown = 0;
  // Counts per packet rather than in total: with a plain total, one lost packet and one relayed
  // twice would cancel out.
  for (int n : numbers)
    if (n >= 0 && n < total)
      ++times[size_t(n)];
    else
      ++unknown;
  int once = int(std::count(times.begin(), times.end(), 1));
  int missing = int(std::count(times.begin(), times.end(), 0));
  system_side::counts c = sys.counts_of(a);
  check(once == total && unknown == 0,
        "%s to a %s far end: %d of %d originals relayed once and unchanged "
        "(%d missing, %d datagrams not an original)",
        suite.c_str(), keyed_b ? "keyed" : "plain", once, total, missing,
        unknown);
  check(refused == 0, "libsrtp2 at the far end refused %d relayed packets",
        refused);
  check(c.received == total && c.replays == duplicates && c.failures == 0,
        "our port took %d packets, counted %d replays (%d duplicates sent) "
        "and %d failures",
        c.received, c.replays, duplicates, c.failures);
  return failed_checks;
}

// Splits a PCMU payload into the 80-byte frames it carries.
void add_frames(std::map<std::string, int>& frames, const std::string& p) {
  // 80 bytes are 10 ms of PCMU. Counting halves of a 160-byte payload lets a played packet match
  // even when it starts in the middle of a sent one. A remainder shorter than 80 bytes is ignored.
  for (size_t at = 0; at + 80 <= p.size(); at += 80) ++frames[p.substr(at, 80)];
}

// Checks the port's sending side in both modes: relayed packets through a and b, then packets the
// port makes itself through c and d. Each receiver is keyed with the port's own key, not with the
// far key given in the SDP.
int outbound(const std::string& suite) {
  system_side sys;
  udp_end far_a, far_b, far_c, far_d;
  // Relayed: plain a to keyed b, b's numbers crossing its wrap.
  int a = sys.leg("a", far_a.port, suite, "", codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, random_bytes(30), codec_ulaw);
  // 236 packets use up the numbers to 65535, so the wrap falls well inside the 600 relayed
  // packets.
  sys.next_sequence(b, 65300);
  sys.feed(a, b, true);
  reference rx_b(suite, sys.local_key(b), true);
  constexpr int relayed = 600;
  std::vector<std::string> sends;
  for (int i = 0; i < relayed; ++i)
    sends.push_back(rtp_packet(pt_pcmu, i == 0, i, uint32_t(160 * i), far_ssrc,
                               numbered_payload(i)));
  std::vector<std::string> got = send_in_bursts(
      far_a, sys.rtp_port(a), sends, far_b, std::vector<int>(sends.size(), 1));
  // Tried before the real packet is unprotected. Afterwards its number would already be in the
  // window and libsrtp2 would report a replay instead of a failed tag. A failed tag leaves the
  // window alone, so the real packet is still accepted below. With nothing received the check
  // fails.
  bool flipped_refused = !got.empty();
  if (!got.empty()) {
    std::string flipped = got[0];
    flipped.back() = char(flipped.back() ^ 0x01);
    flipped_refused = rx_b.unprotect(flipped) == srtp_err_status_auth_fail;
  }
  int refused = 0, in_order = 0, wrapped = 0, previous = -1;
  std::vector<int> numbers = numbers_at(got, &rx_b, refused);
  for (size_t k = 0; k < numbers.size(); ++k)
    if (numbers[k] == int(k)) ++in_order;
  // got still holds the protected datagrams, but the sequence number is in the clear header. The
  // wrap counts only if 0 directly follows 65535.
  for (const std::string& d : got) {
    if (previous == 65535 && sequence_of(d) == 0) ++wrapped;
    previous = sequence_of(d);
  }
  check(int(numbers.size()) == relayed && in_order == relayed && refused == 0,
        "%s relayed: libsrtp2 accepted %d of %d with the payload sent (%d "
        "refused)",
        suite.c_str(), in_order, relayed, refused);
  check(wrapped == 1, "the relayed stream crossed our sequence wrap");
  check(flipped_refused,
        "a relayed packet with one tag bit flipped is "
        "refused by libsrtp2");

  // Played: keyed d sends from its own 20-ms batch what plain c gets (the
  // frames, then an event), its numbers crossing the wrap.
  int c = sys.leg("c", far_c.port, suite, "", codec_ulaw);
  int d = sys.leg("d", far_d.port, suite, random_bytes(30), codec_ulaw);
  // 36 packets reach 65535, so the wrap comes during the first stretch of audio.
  sys.next_sequence(d, 65500);
  sys.feed(c, d, false);
  reference rx_d(suite, sys.local_key(d), true);
  std::map<std::string, int> sent_frames;
  std::vector<std::string> played;
  int c_port = sys.rtp_port(c);
  auto start = std::chrono::steady_clock::now();
  int seq = 100;
  uint32_t ts = 0;
  // Sleeps until an absolute time, so delays in sending do not add up, and then empties far D's
  // socket. The played datagrams are stored still protected and are judged in arrival order after
  // the sending is over.
  auto at_tick = [&](int tick) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * tick));
    for (std::string g = far_d.receive(0); !g.empty(); g = far_d.receive(0))
      played.push_back(g);
  };
  int tick = 0;
  for (int i = 0; i < 60; ++i, ++tick) {
    at_tick(tick);
    std::string p = numbered_payload(1000 + i);
    add_frames(sent_frames, p);
    far_c.send_to(c_port, rtp_packet(pt_pcmu, i == 0, seq++, ts, far_ssrc, p));
    ts += 160;
  }
  // Digit 5 for 120 ms, its end sent three times under one number.
  uint32_t event_ts = ts;
  for (int k = 1; k <= 6; ++k, ++tick) {
    at_tick(tick);
    // Event code, then end bit and volume, then the duration so far in timestamp units: 160 at k =
    // 1 up to 960 at k = 6.
    std::string e = {char(5), char(0x0A), char((160 * k) >> 8),
                     char((160 * k) & 0xFF)};
    far_c.send_to(c_port,
                  rtp_packet(pt_event, k == 1, seq++, event_ts, far_ssrc, e));
    ts += 160;
  }
  at_tick(tick++);
  // 0x8A is the same volume with the end bit set, and 0x0460 is 1120, one 160 step beyond the last
  // update.
  std::string end = {char(5), char(0x8A), char(0x04), char(0x60)};
  for (int k = 0; k < 3; ++k)
    far_c.send_to(c_port,
                  rtp_packet(pt_event, false, seq, event_ts, far_ssrc, end));
  ++seq;
  for (int i = 0; i < 40; ++i, ++tick) {
    at_tick(tick);
    std::string p = numbered_payload(2000 + i);
    add_frames(sent_frames, p);
    far_c.send_to(c_port, rtp_packet(pt_pcmu, false, seq++, ts, far_ssrc, p));
    ts += 160;
  }
  // Ten more ticks, 200 ms, give the port time to play out what it still holds before the last
  // drain.
  at_tick(tick + 10);
  int accepted = 0, replays = 0, other = 0, audio = 0, sent_audio = 0,
      event_packets = 0, event_ends = 0, wraps = 0;
  previous = -1;
  for (std::string& g : played) {
    srtp_err_status_t s = rx_d.unprotect(g);
    // Copies of the event's end under the same number must show up here, so they are counted apart
    // from real refusals and left out of the wrap test.
    if (is_replay(s)) {
      ++replays;
      continue;
    }
    if (s != srtp_err_status_ok) {
      ++other;
      continue;
    }
    ++accepted;
    if (previous == 65535 && sequence_of(g) == 0) ++wraps;
    previous = sequence_of(g);
    std::string p = g.substr(header_bytes);
    if (pt_of(g) == pt_event && p.size() == 4 && p[0] == 5) {
      ++event_packets;
      if (uint8_t(p[1]) & 0x80) ++event_ends;
    } else if (pt_of(g) == pt_pcmu && p.size() == 160) {
      ++audio;
      // Each half is looked up separately, as add_frames stored them.
      if (sent_frames.count(p.substr(0, 80)) && sent_frames.count(p.substr(80)))
        ++sent_audio;
    }
  }
  check(other == 0 && accepted > 0,
        "%s played: libsrtp2 accepted %d packets, refused %d for other "
        "reasons than a replay",
        suite.c_str(), accepted, other);
  // 100 PCMU packets were sent. The port sends on its own clock, so the check accepts as few as
  // 90, and up to five that do not consist wholly of sent frames.
  check(audio >= 90 && sent_audio >= audio - 5,
        "%d PCMU packets, %d of them carrying the frames sent", audio,
        sent_audio);
  // One end packet is accepted and its two copies are refused as replays, which shows that the
  // port sends all three under one sequence number.
  check(event_packets >= 3 && event_ends == 1 && replays == 2,
        "event: %d packets, %d end taken and %d end copies reported as "
        "replays",
        event_packets, event_ends, replays);
  check(wraps == 1, "the played stream crossed our sequence wrap");
  return failed_checks;
}

// Feeds the same datagrams to a libsrtp2 receiver and to our port, both holding key_a, and
// compares the outcome packet by packet. Nothing is compared with a fixed list of results;
// libsrtp2 sets the standard.
int agree(const std::string& suite) {
  system_side sys;
  udp_end far_a, far_b;
  std::string key_a = random_bytes(30);
  int a = sys.leg("a", far_a.port, suite, key_a, codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, "", codec_ulaw);
  sys.feed(a, b, true);
  reference tx(suite, key_a, false, far_ssrc);
  reference rx(suite, key_a, true);
  std::map<int, std::string> packet;
  auto make = [&](int index) {
    packet[index] = tx.protect(
        rtp_packet(pt_pcmu, false, (65400 + index) & 0xFFFF,
                   uint32_t(160 * index), far_ssrc, numbered_payload(index)));
  };
  // Packets are made in ascending order because the sender tracks the rollover. The jump from
  // index 201 to 30199 is 29,998 numbers, below the 32,768 beyond which the sender would assume
  // another rollover period.
  for (int i = 0; i < 202; ++i) make(i);
  for (int i = 30199; i < 30202; ++i) make(i);
  struct arrival {
    int index;
    int change;  // 0 as sent; 1 a tag bit flipped; 2 a header bit flipped
  };
  std::vector<arrival> arrivals;
  for (int i = 0; i < 50; ++i) arrivals.push_back({i, 0});
  // A replay near the newest packet and one further back, a swapped pair, then two altered
  // packets, each followed by its genuine form. The genuine ones must still be accepted: a wrong
  // tag may not mark the number as seen.
  arrivals.insert(
      arrivals.end(),
      {{45, 0}, {10, 0}, {51, 0}, {50, 0}, {52, 1}, {52, 0}, {53, 2}, {53, 0}});
  for (int i = 54; i < 200; ++i) arrivals.push_back({i, 0});
  // After 199, packet 60 is older than the window and 100 is a replay within it. The jump to 30199
  // then leaves 200 and 201 far behind, so they are refused although they never arrived before. In
  // all, 212 arrivals give 203 accepted, 7 replays and 2 wrong tags.
  arrivals.insert(arrivals.end(), {{60, 0},
                                   {100, 0},
                                   {30199, 0},
                                   {200, 0},
                                   {30200, 0},
                                   {201, 0},
                                   {30201, 0},
                                   {30201, 0}});
  std::vector<std::string> sends;
  // All ones although some arrivals are refused, so a burst containing a refusal ends by the 300
  // ms of quiet. The result does not depend on it.
  std::vector<int> expected(arrivals.size(), 1);
  std::map<int, int> reference_accepts;
  int reference_replays = 0, reference_failures = 0;
  for (const arrival& v : arrivals) {
    std::string d = packet[v.index];
    if (v.change == 1) d.back() = char(d.back() ^ 0x10);
    if (v.change == 2) d[1] = char(d[1] ^ 0x01);
    // Stored before rx sees it, because unprotect replaces d with the decrypted packet.
    sends.push_back(d);
    srtp_err_status_t s = rx.unprotect(d);
    if (s == srtp_err_status_ok)
      ++reference_accepts[v.index];
    else if (is_replay(s))
      ++reference_replays;
    else
      ++reference_failures;
  }
  std::vector<std::string> got =
      send_in_bursts(far_a, sys.rtp_port(a), sends, far_b, expected, 20);
  std::map<int, int> our_accepts;
  for (const std::string& d : got)
    ++our_accepts[number_of(d.substr(header_bytes))];
  // Compared in both directions: packets libsrtp2 accepted that the port did not relay exactly as
  // often, then packets only the port let through. An altered payload has number -1, which
  // libsrtp2 never accepted, so it counts as a difference.
  int differ = 0;
  for (const auto& [index, n] : reference_accepts)
    if (our_accepts[index] != n) ++differ;
  for (const auto& [index, n] : our_accepts)
    if (reference_accepts.count(index) == 0) ++differ;
  system_side::counts c = sys.counts_of(a);
  check(differ == 0,
        "%s: %zu arrivals, libsrtp2 accepted %zu packets and our port "
        "relayed %zu; %d decisions differ",
        suite.c_str(), arrivals.size(), reference_accepts.size(),
        our_accepts.size(), differ);
  check(c.replays == reference_replays && c.failures == reference_failures,
        "replays %d (libsrtp2 %d), wrong tags %d (libsrtp2 %d)", c.replays,
        reference_replays, c.failures, reference_failures);
  return failed_checks;
}

// Two halves: the far end changes the key our port receives with, then our port changes the key it
// sends with. Both changes come shortly before a sequence wrap, so each receiver has to keep its
// rollover count across the new key.
int rekey(const std::string& suite) {
  system_side sys;
  udp_end far_a, far_b, far_c, far_d;
  // The far end re-keys just before the wrap.
  std::string key_1 = random_bytes(30), key_2 = random_bytes(30);
  int a = sys.leg("a", far_a.port, suite, key_1, codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, "", codec_ulaw);
  sys.feed(a, b, true);
  reference tx(suite, key_1, false, far_ssrc);
  constexpr int total = 400, before = 130;
  std::vector<std::string> first, second;
  for (int i = 0; i < total; ++i) {
    // Packet 130 has sequence 65530, so six packets use the new key before the wrap at packet 136.
    if (i == before) tx.update(key_2);
    std::string d = tx.protect(rtp_packet(pt_pcmu, false, (65400 + i) & 0xFFFF,
                                          uint32_t(160 * i), far_ssrc,
                                          numbered_payload(i)));
    (i < before ? first : second).push_back(d);
  }
  int port_a = sys.rtp_port(a);
  // All 130 packets under key_1 are collected before the port gets key_2; sending the second part
  // earlier would mix the keys at the port.
  std::vector<std::string> got = send_in_bursts(
      far_a, port_a, first, far_b, std::vector<int>(first.size(), 1));
  sys.new_remote_key(a, far_a.port, suite, key_2);
  std::vector<std::string> more = send_in_bursts(
      far_a, port_a, second, far_b, std::vector<int>(second.size(), 1));
  got.insert(got.end(), more.begin(), more.end());
  int refused = 0, right = 0;
  std::vector<int> numbers = numbers_at(got, nullptr, refused);
  for (size_t k = 0; k < numbers.size(); ++k)
    if (numbers[k] == int(k)) ++right;
  system_side::counts c = sys.counts_of(a);
  check(right == total && c.failures == 0,
        "%s: libsrtp2 re-keyed at sequence %d, our port given the new key: "
        "%d of %d relayed in order across the wrap, %d failures",
        suite.c_str(), (65400 + before) & 0xFFFF, right, total, c.failures);

  // Our port re-keys its sending side (a new key, the same SSRC, as at
  // hold) and the far end, updated, goes on across our wrap.
  int cc = sys.leg("c", far_c.port, suite, "", codec_ulaw);
  int d = sys.leg("d", far_d.port, suite, random_bytes(30), codec_ulaw);
  sys.next_sequence(d, 65400);
  sys.feed(cc, d, true);
  reference rx(suite, sys.local_key(d), true);
  std::vector<std::string> plain_1, plain_2;
  for (int i = 0; i < total; ++i)
    (i < before ? plain_1 : plain_2)
        .push_back(rtp_packet(pt_pcmu, i == 0, i, uint32_t(160 * i), far_ssrc,
                              numbered_payload(i)));
  int port_c = sys.rtp_port(cc);
  got = send_in_bursts(far_c, port_c, plain_1, far_d,
                       std::vector<int>(plain_1.size(), 1));
  // The key and the cipher state change under one lock, so the RTP thread never sends with only
  // one of them replaced. The port's sequence and rollover are left alone, which lets the stream
  // go on.
  sys.lock();
  call_port& p = call_ports[d];
  p.local_key = secret_random_bytes(30);
  // The first 16 bytes are the master key and the other 14 the salt. The four SSRC bytes are
  // joined most significant first, as they stand in the packet.
  p.srtp_out.init(p.local_key.left(16), p.local_key.substr(16, 14),
                  uint32_t(p.ssrc[0]) << 24 | uint32_t(p.ssrc[1]) << 16 |
                      uint32_t(p.ssrc[2]) << 8 | uint32_t(p.ssrc[3]));
  std::string new_key = key_text(p.local_key);
  sys.unlock();
  // Must come before rx.update, since these datagrams were protected with the old key.
  std::vector<int> first_numbers = numbers_at(got, &rx, refused);
  int refused_before = refused;
  rx.update(new_key);
  got = send_in_bursts(far_c, port_c, plain_2, far_d,
                       std::vector<int>(plain_2.size(), 1));
  numbers = numbers_at(got, &rx, refused);
  // Puts the first part back in front, so that the position test runs over all 400 packets.
  numbers.insert(numbers.begin(), first_numbers.begin(), first_numbers.end());
  right = 0;
  for (size_t k = 0; k < numbers.size(); ++k)
    if (numbers[k] == int(k)) ++right;
  check(right == total && refused == 0 && refused_before == 0,
        "our port re-keyed after %d packets: libsrtp2, updated, accepted %d "
        "of %d across our wrap (%d refused)",
        before, right, total, refused + refused_before);
  return failed_checks;
}

// Decoded samples of the middle packets' payloads; their median SNR.
struct tone_result {
  int packets = 0;
  double median = 0, lowest = 0;
  int below = 0;
};

// Fits the tone to each payload on its own, so a phase jump between two packets does not lower the
// result. Fewer than 10 payloads leave the median at 0, which fails the caller's 30 dB limit.
tone_result measure(const std::vector<std::string>& payloads, bool alaw) {
  tone_result r;
  r.packets = int(payloads.size());
  if (payloads.size() < 10) return r;
  std::vector<double> snrs;
  // Skips the first fifth and the last five, where the stream starts up and runs out: of 100
  // payloads it measures 20 to 94. At least three remain even with 10, so the indexing below is
  // valid.
  for (size_t k = payloads.size() / 5; k + 5 < payloads.size(); ++k) {
    std::vector<int> s;
    for (char c : payloads[k])
      s.push_back(alaw ? alaw_decode(uint8_t(c)) : ulaw_decode(uint8_t(c)));
    snrs.push_back(tone_snr(s));
  }
  std::sort(snrs.begin(), snrs.end());
  r.median = snrs[snrs.size() / 2];
  r.lowest = snrs[0];
  for (double x : snrs)
    if (x < 30.0) ++r.below;
  return r;
}

// Runs both directions at once, with PCMU under SRTP on one side and plain PCMA on the other, so
// each port has to decode and encode again. The payloads can't be compared byte for byte, which is
// why tone quality is measured.
int transcode(const std::string& suite) {
  system_side sys;
  udp_end far_a, far_b;
  std::string key_a = random_bytes(30);
  int a = sys.leg("a", far_a.port, suite, key_a, codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, "", codec_alaw);
  sys.feed(a, b, false);
  sys.feed(b, a, false);
  reference tx(suite, key_a, false, far_ssrc);
  reference rx(suite, sys.local_key(a), true);
  int port_a = sys.rtp_port(a), port_b = sys.rtp_port(b);
  std::vector<std::string> at_a, at_b;
  int refused = 0, wrong_type = 0;
  // Empties both sockets without waiting. It runs on each tick, so datagrams don't pile up, and
  // packets for A are unprotected as they arrive.
  auto take = [&] {
    for (std::string g = far_a.receive(0); !g.empty(); g = far_a.receive(0)) {
      if (rx.unprotect(g) != srtp_err_status_ok) {
        ++refused;
        continue;
      }
      if (pt_of(g) != pt_pcmu) ++wrong_type;
      at_a.push_back(g.substr(header_bytes));
    }
    for (std::string g = far_b.receive(0); !g.empty(); g = far_b.receive(0)) {
      if (pt_of(g) != pt_pcma) ++wrong_type;
      at_b.push_back(g.substr(header_bytes));
    }
  };
  auto start = std::chrono::steady_clock::now();
  constexpr int packets = 100;
  // Sends at the real 20 ms pace because the ports play by the clock. The ten extra ticks only
  // collect what is still on its way.
  for (int i = 0; i < packets + 10; ++i) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
    take();
    if (i >= packets) continue;
    far_a.send_to(port_a, tx.protect(rtp_packet(
                              pt_pcmu, i == 0, 7000 + i, uint32_t(160 * i),
                              far_ssrc, tone_payload(160L * i, false))));
    far_b.send_to(port_b,
                  rtp_packet(pt_pcma, i == 0, 300 + i, uint32_t(160 * i),
                             far_ssrc + 1, tone_payload(160L * i, true)));
  }
  tone_result to_b = measure(at_b, true), to_a = measure(at_a, false);
  // Leaves room for timing: 80 of 100 packets are enough, and up to a tenth may fall below 30 dB,
  // as a packet holding a gap would.
  check(to_b.packets >= packets * 8 / 10 && to_b.median >= 30.0 &&
            to_b.below <= to_b.packets / 10,
        "%s: SRTP PCMU from A to plain PCMA at B: %d packets, SNR median "
        "%.1f dB, lowest %.1f dB",
        suite.c_str(), to_b.packets, to_b.median, to_b.lowest);
  check(to_a.packets >= packets * 8 / 10 && to_a.median >= 30.0 &&
            to_a.below <= to_a.packets / 10 && refused == 0,
        "plain PCMA from B to SRTP PCMU at A: %d packets (%d refused by "
        "libsrtp2), SNR median %.1f dB, lowest %.1f dB",
        to_a.packets, refused, to_a.median, to_a.lowest);
  check(wrong_type == 0, "%d packets of another payload type", wrong_type);
  return failed_checks;
}

// Four keys are in play: each far end sends with the key from its own SDP and receives with the
// local key of the port it faces. A packet decrypted or encrypted with the wrong one shows up as
// refused or missing.
int keyed_pair(const std::string& suite) {
  system_side sys;
  udp_end far_a, far_b;
  std::string key_a = random_bytes(30), key_b = random_bytes(30);
  int a = sys.leg("a", far_a.port, suite, key_a, codec_ulaw);
  int b = sys.leg("b", far_b.port, suite, key_b, codec_ulaw);
  sys.feed(a, b, true);
  sys.feed(b, a, true);
  reference tx_a(suite, key_a, false, far_ssrc);
  reference tx_b(suite, key_b, false, far_ssrc + 1);
  reference rx_a(suite, sys.local_key(a), true);
  reference rx_b(suite, sys.local_key(b), true);
  constexpr int total = 500;
  std::vector<std::string> from_a, from_b;
  for (int i = 0; i < total; ++i) {
    // 65300 + 236 is 65536, so from packet 236 on 65536 is taken off and the numbers restart at 0.
    // Only this direction wraps.
    from_a.push_back(tx_a.protect(
        rtp_packet(pt_pcmu, false, 65300 + i - (i >= 236 ? 65536 : 0),
                   uint32_t(160 * i), far_ssrc, numbered_payload(i))));
    // Numbers from 50000 keep this direction's payloads apart from A's 0 to 499, so a packet sent
    // back to its own side could not pass the check.
    from_b.push_back(
        tx_b.protect(rtp_packet(pt_pcmu, false, 100 + i, uint32_t(160 * i),
                                far_ssrc + 1, numbered_payload(50000 + i))));
  }
  std::vector<int> one(total, 1);
  std::vector<std::string> at_b =
      send_in_bursts(far_a, sys.rtp_port(a), from_a, far_b, one);
  std::vector<std::string> at_a =
      send_in_bursts(far_b, sys.rtp_port(b), from_b, far_a, one);
  int refused_b = 0, refused_a = 0, right_b = 0, right_a = 0;
  std::vector<int> nb = numbers_at(at_b, &rx_b, refused_b);
  std::vector<int> na = numbers_at(at_a, &rx_a, refused_a);
  for (size_t k = 0; k < nb.size(); ++k)
    if (nb[k] == int(k)) ++right_b;
  for (size_t k = 0; k < na.size(); ++k)
    if (na[k] == 50000 + int(k)) ++right_a;
  check(right_b == total && refused_b == 0,
        "%s: A's SRTP decrypted and re-encrypted under B's own key: %d of %d "
        "with the payload sent (%d refused)",
        suite.c_str(), right_b, total, refused_b);
  check(right_a == total && refused_a == 0,
        "B's SRTP under A's own key: %d of %d (%d refused)", right_a, total,
        refused_a);
  return failed_checks;
}

}  // namespace

// Exits 0 when all checks held, 1 when at least one failed, and 2 when nothing could be run: bad
// arguments, an unknown scenario or a failed srtp_init.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: srtpprobe inbound|outbound|agree|rekey|transcode|"
                 "keyed_pair AES_CM_128_HMAC_SHA1_80|_32 [plain|keyed]\n");
    return 2;
  }
  std::string scenario = argv[1], suite = argv[2];
  // Checked here because suite_80 treats any other name as the 32-bit suite.
  if (suite != "AES_CM_128_HMAC_SHA1_80" && suite != "AES_CM_128_HMAC_SHA1_32")
    return 2;
  if (srtp_init() != srtp_err_status_ok) return 2;
  // Stays negative when no scenario name matches, which tells an unknown scenario apart from one
  // with no failures.
  int failures = -1;
  if (scenario == "inbound")
    failures = inbound(suite, argc > 3 && std::strcmp(argv[3], "keyed") == 0);
  else if (scenario == "outbound")
    failures = outbound(suite);
  else if (scenario == "agree")
    failures = agree(suite);
  else if (scenario == "rekey")
    failures = rekey(suite);
  else if (scenario == "transcode")
    failures = transcode(suite);
  else if (scenario == "keyed_pair")
    failures = keyed_pair(suite);
  if (failures < 0) return 2;
  return failures == 0 ? 0 : 1;
}

// RTP relay costs: the bare recvfrom + sendto ceiling, receive_rtp on a
// pass-through pair (plain and keyed) and on a media-aware pair (with string
// allocator lock acquisitions per packet), the 10-ms batch over 512 started
// ports, one ppoll over 2048 descriptors rebuilt or kept, and the per-packet
// latency of the relay while seven threads parse SIP messages beside it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "foundation/str_storage.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/srtp.h"
#include "media/rtp/media_path.h"
#include "media/rtp/rtp_packet.h"
#include "sip/sip_packet.h"
#include "udp_sinks.h"

// Counts the acquisitions of the string allocator's locks (ring locks and
// the pool lock) made by this program's threads.
std::atomic<int64_t> str_locks{0};
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using lock_fn = int (*)(pthread_mutex_t*);
  static lock_fn real =
      reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (is_block_lock(m)) str_locks.fetch_add(1, std::memory_order_relaxed);
  return real(m);
}
// The system's mutex tries first and waits only when that fails.
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
  using lock_fn = int (*)(pthread_mutex_t*);
  static lock_fn real =
      reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  int rc = real(m);
  if (rc == 0 && is_block_lock(m))
    str_locks.fetch_add(1, std::memory_order_relaxed);
  return rc;
}

namespace {

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  start_media_bench();
  single_thread_mode = false;
}

// Pins the calling thread to one CPU (the load generators run on another
// CPU than the relay they load).
void pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}
int relay_cpu() { return 2; }
int generator_cpu() { return 6; }

ip_port loopback(int port) {
  ip_port a;
  a.address = ip_from_text(str("127.0.0.1"));
  a.port = port;
  return a;
}

std::string packet(int seq, uint32_t ts, int payload_type = 0) {
  std::string d(12 + 160, char(0x55));
  d[0] = char(0x80);
  d[1] = char(payload_type);
  d[2] = char(seq >> 8);
  d[3] = char(seq);
  for (int i = 0; i < 4; ++i) d[4 + i] = char(ts >> (24 - 8 * i));
  d[8] = 0x11;
  d[9] = 0x22;
  d[10] = 0x33;
  d[11] = 0x44;
  return d;
}

// Every leg gets a key at set-up; a leg answered without a=crypto sends
// plain RTP.
void plain_leg(call_port& p) { p.local_key.clear(); }

constexpr const char* keyed_suite = "AES_CM_128_HMAC_SHA1_80";
constexpr int keyed_tag_bytes = 10;

// The far end's master key and salt of a keyed pair.
str far_key() {
  str k;
  for (int i = 0; i < 30; ++i) k += char(0x31 + i * 5);
  return k;
}

// Two ports; a feeds b; b's far end is a sink socket. Keyed: a receives
// SRTP under far_key(), b sends SRTP under its own key.
struct pair_setup {
  int a = -1, b = -1, sink = -1, sink_port = 0;
  pair_setup(bool pass_through, int send_codec, bool keyed = false) {
    srv_run_mutex.lock();
    for (int i = 0; i < call_port_count; ++i)
      if (!call_ports[i].is_free()) call_port_free(i);
    sink = sink_socket(sink_port);
    a = call_port_allocate(str("bench"), str("a"));
    call_ports[a].setup(str("bench#a"));
    b = call_port_allocate(str("bench"), str("b"));
    call_ports[b].setup(str("bench#b"));
    for (int i : {a, b}) {
      call_port& p = call_ports[i];
      p.remote_codecs.add(0, codec_ulaw);
      p.remote_codecs.add(8, codec_alaw);
      p.send_codec = i == b ? send_codec : codec_ulaw;
      p.packet_size = 20;
      p.symmetric_rtp = false;
      p.remote_rtp = loopback(sink_port);
      p.update_rtp_destination();
      if (!keyed) plain_leg(p);
    }
    if (keyed) {
      str key = far_key();
      call_ports[a].remote_key = key;
      call_ports[a].crypto_suite = str(keyed_suite);
      call_ports[a].srtp_in.init(key.left(16), key.substr(16, 14), 0);
      call_ports[b].crypto_suite = str(keyed_suite);
    }
    call_ports[a].add_peer(call_ports[b].key);
    if (pass_through) {
      call_ports[b].set_passthrough();
    } else {
      call_ports[b].start_rtp();
    }
    srv_run_mutex.unlock();
  }
  ~pair_setup() {
    srv_run_mutex.lock();
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
    call_port_free(a);
    call_port_free(b);
    srv_run_mutex.unlock();
    close(sink);
  }
};

// 1. The ceiling: recvfrom + sendto per datagram, a generator thread
// blasting the input socket.
void bm_bare_relay(benchmark::State& state) {
  prepare();
  int in_port = 0, out_port = 0;
  int in = sink_socket(in_port);
  int out = sink_socket(out_port);
  std::atomic<bool> run{true};
  pin_to(relay_cpu());
  std::thread generator([&] {
    pin_to(generator_cpu());
    int g = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(in_port));
    std::string d = packet(1, 1);
    while (run.load(std::memory_order_relaxed))
      sendto(g, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
    close(g);
  });
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  dest.sin_port = htons(uint16_t(out_port));
  char buffer[2048];
  int64_t relayed = 0;
  pollfd p{in, POLLIN, 0};
  for (auto _ : state) {
    poll(&p, 1, 100);
    sockaddr_storage from;
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(in, buffer, sizeof buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) {
      sendto(out, buffer, size_t(n), MSG_DONTWAIT,
             reinterpret_cast<sockaddr*>(&dest), sizeof dest);
      ++relayed;
    }
    if ((relayed & 1023) == 0) drain(out);
  }
  run = false;
  generator.join();
  close(in);
  close(out);
  state.SetItemsProcessed(relayed);
}
BENCHMARK(bm_bare_relay)->MinTime(2.0)->UseRealTime();

// Protected packets of the far end of a keyed pair, from index `first` on
// (the receive window drops a packet seen before).
void protect_packets(std::vector<str>& packets, int64_t first) {
  static srtp_context tx;
  if (!tx.keyed()) {
    str key = far_key();
    tx.init(key.left(16), key.substr(16, 14), 0x11223344);
  }
  for (size_t i = 0; i < packets.size(); ++i) {
    int64_t index = first + int64_t(i);
    int sequence = int(index & 0xFFFF), rollover = int(index >> 16);
    std::string d = packet(sequence, uint32_t(index * 160));
    str plain(d.data(), int(d.size()));
    str body = plain.substr(12, plain.length() - 12);
    tx.encrypt_rtp(body, sequence, rollover);
    str p = plain.left(12);
    p += body;
    p += tx.rtp_tag(p, rollover, keyed_tag_bytes);
    packets[i] = p;
  }
}

// 2. receive_rtp fed directly; the sends reach a sink. Arg 1 pass-through,
// 0 media-aware (PCMU in, PCMA out); 2 pass-through without the in-band
// digit detector (setting inband_decoding off), which otherwise decodes
// every packet until an RFC 4733 event is seen; 3 the same between two
// keyed legs (checked and decrypted, re-encrypted and tagged).
void bm_receive(benchmark::State& state) {
  prepare();
  bool pass_through = state.range(0) != 0;
  bool keyed = state.range(0) == 3;
  pair_setup pair(pass_through, pass_through ? codec_ulaw : codec_alaw, keyed);
  if (state.range(0) >= 2) call_ports[pair.a].inband_dtmf = false;
  std::vector<str> packets(keyed ? 4096 : 64);
  int64_t protected_from = 0;
  if (keyed) {
    protect_packets(packets, protected_from);
  } else {
    for (int i = 0; i < 64; ++i) {
      std::string d = packet(i, uint32_t(i * 160));
      packets[size_t(i)] = str(d.data(), int(d.size()));
    }
  }
  size_t mask = packets.size() - 1;
  ip_port source = loopback(40000);
  rtimestamp now = rtimestamp::now();
  int k = 0;
  int64_t locks_before = 0, locks = 0;
  srv_run_mutex.lock();
  for (auto _ : state) {
    if (keyed && k != 0 && (size_t(k) & mask) == 0) {
      state.PauseTiming();
      protected_from += int64_t(packets.size());
      protect_packets(packets, protected_from);
      state.ResumeTiming();
    }
    str p = packets[size_t(k) & mask];  // a fresh handle, as the thread has
    locks_before = str_locks.load(std::memory_order_relaxed);
    call_ports[pair.a].receive_rtp(p, source, now);
    locks += str_locks.load(std::memory_order_relaxed) - locks_before;
    if (!pass_through && (k & 1)) {
      state.PauseTiming();
      call_port::next_rtp_batch();
      call_port::next_rtp_batch();
      drain(pair.sink);
      state.ResumeTiming();
    }
    if ((k & 255) == 0) drain(pair.sink);
    ++k;
  }
  srv_run_mutex.unlock();
  state.counters["str_locks_per_packet"] =
      double(locks) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_receive)->Arg(1)->Arg(2)->Arg(0)->Arg(3);

// 5. The batch over 512 started media-aware ports, PCMU frames in, PCMA out
// (or the shortcut, PCMU out; or GSM, G.726, G.722, G.729 out), a packet
// per port every other batch.
void bm_batch_512(benchmark::State& state) {
  prepare();
  const int codecs[] = {codec_ulaw, codec_alaw, codec_gsm,
                        codec_g726, codec_g722, codec_g729};
  int out_codec = codecs[state.range(0)];
  int sink_port = 0;
  int sink = sink_socket(sink_port);
  srv_run_mutex.lock();
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
  std::vector<int> ports;
  for (int i = 0; i < call_port_count; ++i) {
    str tag(i, 1);
    int n = call_port_allocate(str("batch"), tag);
    call_ports[n].setup(str("batch#") + tag);
    call_port& p = call_ports[n];
    p.remote_codecs.add(0, codec_ulaw);
    p.remote_codecs.add(8, codec_alaw);
    p.remote_codecs.add(3, codec_gsm);
    p.remote_codecs.add(2, codec_g726);
    p.remote_codecs.add(9, codec_g722);
    p.remote_codecs.add(18, codec_g729);
    p.send_codec = out_codec;
    p.packet_size = 20;
    p.remote_rtp = loopback(sink_port);
    p.symmetric_rtp = false;
    p.update_rtp_destination();
    plain_leg(p);
    ports.push_back(n);
  }
  for (size_t i = 0; i + 1 < ports.size(); i += 2) {
    call_ports[ports[i]].add_peer(call_ports[ports[i + 1]].key);
    call_ports[ports[i + 1]].add_peer(call_ports[ports[i]].key);
  }
  for (int n : ports) call_ports[n].start_rtp();
  str frame(char(0x55), 80);
  uint32_t ts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < ports.size(); ++i) {
      int src = ports[i ^ 1];
      output_slot_insert(call_ports[ports[i]], src, codec_ulaw, ts, frame);
    }
    ts += 80;
    drain(sink);
    state.ResumeTiming();
    call_port::next_rtp_batch();
  }
  rtp_batch_timer.clear();
  rtp_batch_clock.clear();
  for (int n : ports) call_port_free(n);
  srv_run_mutex.unlock();
  close(sink);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_batch_512)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// 4. One ppoll pass over 2048 UDP descriptors: the set rebuilt from the
// descriptors each pass, or kept.
void bm_ppoll_2048(benchmark::State& state) {
  prepare();
  bool rebuild = state.range(0) == 1;
  std::vector<int> fds;
  for (int i = 0; i < 2048; ++i) {
    int port = 0;
    fds.push_back(sink_socket(port));
  }
  std::vector<pollfd> set(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) set[i] = pollfd{fds[i], POLLIN, 0};
  timespec zero{0, 0};
  for (auto _ : state) {
    if (rebuild)
      for (size_t i = 0; i < fds.size(); ++i)
        set[i] = pollfd{fds[i], POLLIN, 0};
    benchmark::DoNotOptimize(ppoll(set.data(), set.size(), &zero, nullptr));
  }
  for (int fd : fds) close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_ppoll_2048)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 6. Per-packet relay latency (receive_rtp on a pass-through pair, with the
// big lock taken per packet as the thread does) with 0 or 7 threads parsing
// SIP messages beside it; p50, p99 and max in microseconds.
str sip_text() {
  std::ifstream in(
      std::string(DERAVUD_SOURCE_DIR) + "/tests/fixtures/sip/invite_1k.sip",
      std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string d = ss.str();
  return str(d.data(), int(d.size()));
}

void bm_relay_beside_parsers(benchmark::State& state) {
  prepare();
  int parsers = int(state.range(0));
  pair_setup pair(true, codec_ulaw);
  call_ports[pair.a].inband_dtmf = state.range(1) != 0;
  str text = sip_text();
  pin_to(relay_cpu());
  std::atomic<bool> run{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < parsers; ++t)
    threads.emplace_back([&, t] {
      pin_to(generator_cpu() + t);
      str mine = str(text.data(), text.length());
      while (run.load(std::memory_order_relaxed)) {
        sip_packet m;
        benchmark::DoNotOptimize(m.parse(mine));
      }
    });
  std::string d = packet(1, 160);
  ip_port source = loopback(40000);
  std::vector<double> us;
  us.reserve(1 << 20);
  int k = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    srv_run_mutex.lock();
    str p(d.data(), int(d.size()));  // what the thread's recvfrom makes
    call_ports[pair.a].receive_rtp(p, source, rtimestamp::now());
    p.clear();
    srv_run_mutex.unlock();
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if ((++k & 255) == 0) drain(pair.sink);
  }
  run = false;
  for (std::thread& t : threads) t.join();
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_relay_beside_parsers)
    ->Args({0, 1})
    ->Args({7, 1})
    ->Args({7, 0})
    ->MinTime(2.0)
    ->UseRealTime();

// 3. Relay throughput with the RTP thread: 256 bridged pairs, each port
// receiving one 20-ms stream (25,600 packets/s in all), or blasted. Counts
// the thread's CPU time (its clock), rtp_load_percent, packets lost and the
// spacing of each port's packets at the sink (p50/p99/max in ms: for
// media-aware ports the lateness of their batches). The third argument is
// the number of threads parsing SIP messages beside it (6: lock
// interference).
void bm_thread_relay(benchmark::State& state) {
  prepare();
  bool transcode = state.range(0) == 1;
  int rate = int(state.range(1));  // packets per second offered in all
  int parsers = int(state.range(2));
  const int seconds = 5;
  int sink_port = 0;
  int sink = sink_socket(sink_port);
  srv_run_mutex.lock();
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
  std::vector<int> ports, rtp_ports;
  for (int i = 0; i < call_port_count; ++i) {
    str tag(i, 1);
    int n = call_port_allocate(str("relay"), tag);
    call_ports[n].setup(str("relay#") + tag);
    call_port& p = call_ports[n];
    p.remote_codecs.add(0, codec_ulaw);
    p.remote_codecs.add(8, codec_alaw);
    p.send_codec = transcode && (i & 1) ? codec_alaw : codec_ulaw;
    p.codec_locked = transcode;
    p.packet_size = 20;
    p.remote_rtp = loopback(sink_port);
    p.symmetric_rtp = false;
    p.update_rtp_destination();
    plain_leg(p);
    ports.push_back(n);
    rtp_ports.push_back(p.rtp_socket4.local_port());
  }
  for (size_t i = 0; i + 1 < ports.size(); i += 2) {
    call_ports[ports[i]].add_peer(call_ports[ports[i + 1]].key);
    call_ports[ports[i + 1]].add_peer(call_ports[ports[i]].key);
  }
  for (int n : ports) {
    call_ports[n].set_passthrough();
    call_ports[n].start_rtp();
  }
  srv_run_mutex.unlock();
  volatile bool stop = false;
  clockid_t thread_clock;
  std::thread rtp([&] {
    pin_to(relay_cpu());
    rtp_thread_run(&stop);
  });
  pthread_getcpuclockid(rtp.native_handle(), &thread_clock);
  std::atomic<int64_t> received{0};
  std::atomic<bool> run{true};
  std::vector<double> spacing_ms;
  spacing_ms.reserve(1 << 20);
  std::thread sinker([&] {
    pin_to(generator_cpu() + 1);
    char buffer[2048];
    std::vector<std::chrono::steady_clock::time_point> last(65536);
    pollfd p{sink, POLLIN, 0};
    while (run.load(std::memory_order_relaxed)) {
      if (poll(&p, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      while (recvfrom(sink, buffer, sizeof buffer, MSG_DONTWAIT,
                      reinterpret_cast<sockaddr*>(&from), &len) > 0) {
        ++received;
        auto now = std::chrono::steady_clock::now();
        auto& previous = last[ntohs(from.sin_port)];
        if (previous.time_since_epoch().count() != 0 &&
            spacing_ms.size() < spacing_ms.capacity())
          spacing_ms.push_back(
              std::chrono::duration<double, std::milli>(now - previous)
                  .count());
        previous = now;
        len = sizeof from;
      }
    }
  });
  str text = sip_text();
  std::vector<std::thread> parser_threads;
  for (int t = 0; t < parsers; ++t)
    parser_threads.emplace_back([&, t] {
      pin_to(generator_cpu() + 2 + t);
      str mine = str(text.data(), text.length());
      while (run.load(std::memory_order_relaxed)) {
        sip_packet m;
        benchmark::DoNotOptimize(m.parse(mine));
      }
    });
  int64_t sent = 0;
  for (auto _ : state) {
    std::thread generator([&] {
      pin_to(generator_cpu());
      int g = socket(AF_INET, SOCK_DGRAM, 0);
      std::vector<sockaddr_in> to(rtp_ports.size());
      for (size_t i = 0; i < to.size(); ++i) {
        to[i].sin_family = AF_INET;
        to[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to[i].sin_port = htons(uint16_t(rtp_ports[i]));
      }
      auto start = std::chrono::steady_clock::now();
      int64_t total = int64_t(rate) * seconds;
      for (int64_t k = 0; k < total; ++k) {
        if (rate < 1000000) {
          auto due = start + std::chrono::nanoseconds(k * 1000000000 / rate);
          while (std::chrono::steady_clock::now() < due) {
          }
        }
        size_t i = size_t(k % int64_t(to.size()));
        std::string d = packet(int(k / int64_t(to.size())),
                               uint32_t(160 * (k / int64_t(to.size()))));
        sendto(g, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to[i]),
               sizeof to[i]);
        ++sent;
      }
      close(g);
    });
    rtp_load_percent();
    timespec c0, c1;
    clock_gettime(thread_clock, &c0);
    auto w0 = std::chrono::steady_clock::now();
    generator.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clock_gettime(thread_clock, &c1);
    auto w1 = std::chrono::steady_clock::now();
    double cpu =
        double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
    double wall = std::chrono::duration<double>(w1 - w0).count();
    state.counters["thread_cpu_pct"] = 100.0 * cpu / wall;
    state.counters["rtp_load_pct"] = rtp_load_percent();
    state.counters["offered_pps"] = double(sent) / wall;
  }
  stop = true;
  rtp_thread_wake();
  rtp.join();
  run = false;
  sinker.join();
  for (std::thread& t : parser_threads) t.join();
  std::sort(spacing_ms.begin(), spacing_ms.end());
  if (!spacing_ms.empty()) {
    state.counters["spacing_p50_ms"] = spacing_ms[spacing_ms.size() / 2];
    state.counters["spacing_p99_ms"] = spacing_ms[spacing_ms.size() * 99 / 100];
    state.counters["spacing_max_ms"] = spacing_ms.back();
  }
  // Pass-through relays every packet; media-aware legs send their own
  // 20-ms packets, one per received packet at this rate.
  state.counters["relayed_pps"] = double(received.load()) / seconds;
  state.counters["lost_pct"] =
      sent ? 100.0 * double(sent - received.load()) / double(sent) : 0;
  srv_run_mutex.lock();
  rtp_batch_timer.clear();
  rtp_batch_clock.clear();
  for (int n : ports) call_port_free(n);
  srv_run_mutex.unlock();
  close(sink);
}
BENCHMARK(bm_thread_relay)
    ->Args({0, 25600, 0})
    ->Args({1, 25600, 0})
    ->Args({0, 20000, 6})
    ->Args({1, 20000, 6})
    ->Args({0, 100000, 0})
    ->Args({0, 200000, 0})
    ->Args({0, 1000000, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

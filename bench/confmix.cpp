// Conference mixer costs on the RTP thread: one mixed frame for 3, 10 and
// 50 members (all speaking, half silent), the gate and queue of one frame
// (speaking, or quiet and dropped), a whole room of call ports on loopback
// sockets fed 20-ms PCMU through receive_rtp with the 20-ms mixer runs and
// the 10-ms batch sending, and the anchor: copying one frame in and one out
// per member, with the G.711 decode and encode per member-frame for scale.
#include "media/rtp/confmix.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/g711.h"
#include "media/rtp/media_path.h"
#include "udp_sinks.h"

namespace {

constexpr int room_id = 77;

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  start_media_bench();
}

str tone_frame(int member, int k) {
  int16_t s[80];
  for (int i = 0; i < 80; ++i)
    s[i] = int16_t(6000 * std::sin(0.05 * (member + 1) * (k * 80 + i)));
  return str(s, sizeof s);
}

// n call ports in one room, each sending PCMU to the sink.
struct room_setup {
  std::vector<int> ports;
  int sink = -1, sink_port = 0;
  explicit room_setup(int n) {
    srv_run_mutex.lock();
    for (int i = 0; i < call_port_count; ++i)
      if (!call_ports[i].is_free()) call_port_free(i);
    sink = sink_socket(sink_port);
    for (int i = 0; i < n; ++i) {
      str tag(i, 1);
      int p = call_port_allocate(str("bench"), tag);
      call_ports[p].setup(str("bench#") + tag);
      call_port& c = call_ports[p];
      c.remote_codecs.add(0, codec_ulaw);
      c.send_codec = codec_ulaw;
      c.packet_size = 20;
      c.symmetric_rtp = false;
      c.local_key.clear();
      ip_port to;
      to.address = ip_from_text(str("127.0.0.1"));
      to.port = sink_port;
      c.remote_rtp = to;
      c.update_rtp_destination();
      c.set_conference(room_id);
      ports.push_back(p);
    }
    srv_run_mutex.unlock();
  }
  ~room_setup() {
    srv_run_mutex.lock();
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
    for (int p : ports) call_port_free(p);
    srv_run_mutex.unlock();
    close(sink);
  }
  confmix& mixer() { return *confmixs.at(room_id); }
  // Empties every member's slot, as the batch would.
  void take_outputs() {
    for (int p : ports)
      for (output_slot& s : call_ports[p].output_slots) {
        while (s.read_pos != s.write_pos) {
          s.frames[s.read_pos].clear();
          s.read_pos = (s.read_pos + 1) % output_slot_entries;
        }
      }
  }
};

// 1. One mixed frame and the release of the members' output frames, as
// the batch takes them; arg 0 members, arg 1 the share of members speaking
// in percent.
void bm_mix_frame(benchmark::State& state) {
  prepare();
  int n = int(state.range(0));
  int speaking = n * int(state.range(1)) / 100;
  room_setup room(n);
  srv_run_mutex.lock();
  std::vector<str> frames;
  for (int i = 0; i < n; ++i) frames.push_back(tone_frame(i, 0));
  confmix& m = room.mixer();
  for (auto _ : state) {
    for (int i = 0; i < speaking; ++i) {
      confmix_member& x = m.members[room.ports[size_t(i)]];
      x.frames[x.write_index] = frames[size_t(i)];
      x.write_index = (x.write_index + 1) % confmix_queue_slots;
    }
    m.mix_frame();
    // The batch's share: the member's frame leaves its slot.
    room.take_outputs();
  }
  m.timer.clear();
  srv_run_mutex.unlock();
  state.SetItemsProcessed(state.iterations());
  state.counters["ns_per_member_frame"] = benchmark::Counter(
      double(state.iterations()) * n,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(bm_mix_frame)
    ->Args({3, 100})
    ->Args({10, 100})
    ->Args({50, 100})
    ->Args({3, 50})
    ->Args({10, 50})
    ->Args({50, 50});

// 2. The gate and queue of one frame: a speaking member's frame is kept, a
// quiet one's (under loud output) dropped.
void bm_put_frame(benchmark::State& state) {
  prepare();
  bool speaking = state.range(0) != 0;
  room_setup room(2);
  srv_run_mutex.lock();
  confmix& m = room.mixer();
  int port = room.ports[0];
  str frame = speaking ? tone_frame(0, 0) : str(char(0), 160);
  for (auto _ : state) {
    confmix_member& x = m.members[port];
    if (!speaking) x.output_level = 20000;
    m.put_frame(port, frame);
    x.read_index = x.write_index;  // the mix takes it
  }
  m.timer.clear();
  srv_run_mutex.unlock();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_put_frame)->Arg(1)->Arg(0);

// 3. The whole room for 10 s of audio: every member's 20-ms PCMU packet
// through receive_rtp, the mixer's run, two batches; CPU time per second of
// audio in % of one core.
void bm_room(benchmark::State& state) {
  prepare();
  int n = int(state.range(0));
  room_setup room(n);
  std::vector<std::string> packets;
  for (int i = 0; i < n; ++i) {
    std::string d(12 + 160, char(0));
    d[0] = char(0x80);
    d[8] = char(i);
    for (int k = 0; k < 160; ++k)
      d[size_t(12 + k)] =
          char(g711::ulaw_encode(int16_t(6000 * std::sin(0.05 * (i + 1) * k))));
    packets.push_back(d);
  }
  srv_run_mutex.lock();
  for (int p : room.ports) call_ports[p].start_rtp();
  ip_port from;
  from.address = ip_from_text(str("127.0.0.1"));
  from.port = room.sink_port;
  const int runs = 500;  // 10 s of 20-ms runs
  double cpu_total = 0;
  int seq = 0;
  for (auto _ : state) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    for (int r = 0; r < runs; ++r, ++seq) {
      rtimestamp now = rtimestamp::now();
      for (int i = 0; i < n; ++i) {
        std::string& d = packets[size_t(i)];
        d[2] = char(seq >> 8);
        d[3] = char(seq);
        uint32_t ts = uint32_t(seq) * 160;
        for (int b = 0; b < 4; ++b) d[size_t(4 + b)] = char(ts >> (24 - 8 * b));
        call_ports[room.ports[size_t(i)]].receive_rtp(
            str(d.data(), int(d.size())), from, now);
      }
      confmix::next_sample(room_id);
      call_port::next_rtp_batch();
      call_port::next_rtp_batch();
      if ((r & 15) == 0) drain(room.sink);
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    cpu_total +=
        double(c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
    drain(room.sink);
  }
  room.mixer().timer.clear();
  srv_run_mutex.unlock();
  double audio_seconds = double(state.iterations()) * runs * 0.02;
  state.counters["cpu_percent_of_core"] = 100 * cpu_total / audio_seconds;
  state.counters["cpu_percent_per_member"] =
      100 * cpu_total / audio_seconds / n;
}
BENCHMARK(bm_room)->Arg(3)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// 4. The anchor: one 160-byte frame copied in and one out per member.
void bm_copy_anchor(benchmark::State& state) {
  int n = int(state.range(0));
  std::vector<char> in(size_t(n) * 160, 1), queue(size_t(n) * 160),
      out(size_t(n) * 160);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      std::memcpy(&queue[size_t(i) * 160], &in[size_t(i) * 160], 160);
    for (int i = 0; i < n; ++i)
      std::memcpy(&out[size_t(i) * 160], &queue[size_t(i) * 160], 160);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_member_frame"] = benchmark::Counter(
      double(state.iterations()) * n,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(bm_copy_anchor)->Arg(3)->Arg(10)->Arg(50);

// The G.711 decode and encode of one member-frame, for scale.
void bm_g711_member_frame(benchmark::State& state) {
  uint8_t codes[80];
  int16_t samples[80];
  for (int i = 0; i < 80; ++i) codes[i] = uint8_t(i * 3);
  for (auto _ : state) {
    for (int i = 0; i < 80; ++i) samples[i] = g711::ulaw_decode(codes[i]);
    for (int i = 0; i < 80; ++i) codes[i] = g711::ulaw_encode(samples[i]);
    benchmark::DoNotOptimize(codes);
  }
}
BENCHMARK(bm_g711_member_frame);

}  // namespace

BENCHMARK_MAIN();

// Audio file costs: one 10-ms read of a cached WAV file by format, the
// 10-ms batch over 512 media-aware PCMU ports playing nothing, one cached
// prompt, one music file with its gain ramp or one RTP music receiver
// (with string allocator lock acquisitions per batch), and 100 recordings
// written side by side through the audio file thread (bytes to the disk per
// second and the thread's share of a core).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/process_facts.h"
#include "foundation/run_locks.h"
#include "foundation/str_storage.h"
#include "media/audio/media_objects.h"
#include "media/audio/moh_receiver.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/media_threads.h"
#include "media/rtp/media_path.h"
#include "udp_sinks.h"

// Counts the acquisitions of the string allocator's locks.
std::atomic<int64_t> str_locks{0};
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using lock_fn = int (*)(pthread_mutex_t*);
  static lock_fn real =
      reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (is_block_lock(m)) str_locks.fetch_add(1, std::memory_order_relaxed);
  return real(m);
}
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

std::string folder;

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  start_time = rtimestamp::now();
  raise_open_file_limit();
  system_ipv4 = true;
  system_ipv6 = false;
  single_thread_mode = false;
  char tmpl[] = "/tmp/deravud-bench-audio-XXXXXX";
  folder = mkdtemp(tmpl);
  if (chdir(folder.c_str()) != 0) std::abort();
  std::string cmd =
      "sox -D -R -n -r 8000 -c 1 -b 16 -e signed pcm.wav synth 10 sine 440 && "
      "sox -D -R -n -r 8000 -c 1 -e u-law ulaw.wav synth 10 sine 440 && "
      "sox -D -R -n -r 8000 -c 1 -e gsm-full-rate gsm.wav synth 10 sine 440";
  if (std::system(cmd.c_str()) != 0) std::abort();
}

const char* format_file(int k) {
  return k == 0 ? "pcm.wav" : k == 1 ? "ulaw.wav" : "gsm.wav";
}

// 1. One 10-ms read of a cached file: PCM, mu-law, GSM.
void bm_wav_read(benchmark::State& state) {
  prepare();
  wav_reader r;
  r.open(str(format_file(int(state.range(0)))), true);
  audio_run_requests();
  r.read(0);
  int64_t locks = str_locks.load();
  for (auto _ : state) {
    str piece = r.read(160);
    if (piece.empty()) {
      r.rewind();
      piece = r.read(160);
    }
    benchmark::DoNotOptimize(piece.data());
  }
  state.counters["str_locks_per_read"] =
      double(str_locks.load() - locks) / double(state.iterations());
  r.close();
  audio_run_requests();
}
BENCHMARK(bm_wav_read)->Arg(0)->Arg(1)->Arg(2);

ip_port loopback_port(int port) {
  ip_port a;
  a.address = ip_from_text(str("127.0.0.1"));
  a.port = port;
  return a;
}

// 2. The batch over 512 started PCMU ports that play: 0 nothing, 1 one
// cached prompt (looping), 2 one music file with a ramp, 3 one RTP music
// receiver fed a packet every other batch.
void bm_batch_512_audio(benchmark::State& state) {
  prepare();
  int mode = int(state.range(0));
  srv_run_mutex.lock();
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
  std::vector<int> ports;
  for (int i = 0; i < call_port_count; ++i) {
    str tag(i, 1);
    int n = call_port_allocate(str("audio"), tag);
    call_ports[n].setup(str("audio#") + tag);
    call_port& p = call_ports[n];
    p.remote_codecs.add(0, codec_ulaw);
    p.send_codec = codec_ulaw;
    p.packet_size = 20;
    p.remote_rtp = loopback_port(9);  // discard
    p.symmetric_rtp = false;
    p.update_rtp_destination();
    p.local_key.clear();
    p.media_flowing = true;
    p.state_code = 200;
    if (mode == 1) {
      p.set_playback_loop(true);
      p.set_playback("pcm.wav");
    } else if (mode == 2) {
      p.set_moh_volume(0);
      p.set_moh_delta(1);
      p.set_moh_target(65536);
      p.set_moh_source("pcm.wav");
    } else if (mode == 3) {
      p.set_moh_volume(65536);
      p.set_moh_source("rtp:0");
    }
    ports.push_back(n);
  }
  audio_run_requests();
  for (int n : ports) call_ports[n].start_rtp();
  std::string packet(12 + 160, char(0x55));
  packet[0] = char(0x80);
  str datagram(packet.data(), int(packet.size()));
  int64_t locks = str_locks.load();
  int64_t batches = 0;
  for (auto _ : state) {
    if (mode == 3 && (batches & 1)) {
      state.PauseTiming();
      moh_rtps[0]->receive(datagram, ip_port(), rtimestamp::now());
      state.ResumeTiming();
    }
    call_port::next_rtp_batch();
    ++batches;
  }
  state.counters["str_locks_per_batch"] =
      double(str_locks.load() - locks) / double(batches);
  rtp_batch_timer.clear();
  rtp_batch_clock.clear();
  for (int n : ports) call_port_free(n);
  srv_run_mutex.unlock();
  audio_run_requests();
}
BENCHMARK(bm_batch_512_audio)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds(pthread_t t) {
  clockid_t c;
  timespec ts{};
  if (pthread_getcpuclockid(t, &c) != 0 || clock_gettime(c, &ts) != 0) return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// 3. 100 recordings side by side (PCM 0, GSM 1), one 10-ms chunk each per
// iteration, the audio file thread writing them; bytes reaching the disk
// per second of wall time and the thread's share of a core.
void bm_recordings_100(benchmark::State& state) {
  prepare();
  static std::thread* writer = new std::thread(audio_file_thread);
  static pthread_t writer_handle = writer->native_handle();
  int tag = state.range(0) == 0 ? wav_tag_ulaw : wav_tag_gsm;
  std::vector<wav_writer> writers(100);
  for (int k = 0; k < 100; ++k)
    writers[size_t(k)].open(str::format("rec%d.wav", k), tag, 36000);
  str chunk(char(0), 160);
  for (int i = 0; i < 80; ++i) {
    int16_t v = int16_t(8000 * std::sin(i * 0.3));
    std::memcpy(chunk.writable_data() + 2 * i, &v, 2);
  }
  double cpu_before = thread_cpu_seconds(writer_handle);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (wav_writer& w : writers) w.write(chunk);
  for (wav_writer& w : writers) w.close();
  // Wait until the thread has written everything.
  for (;;) {
    audio_mutex.lock();
    bool empty = audio_request_list().empty();
    audio_mutex.unlock();
    if (empty) break;
    usleep(1000);
  }
  usleep(20000);
  double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  double cpu = thread_cpu_seconds(writer_handle) - cpu_before;
  int64_t bytes = 0;
  for (int k = 0; k < 100; ++k) {
    std::ifstream f("rec" + std::to_string(k) + ".wav",
                    std::ios::binary | std::ios::ate);
    bytes += int64_t(f.tellg());
    unlink(("rec" + std::to_string(k) + ".wav").c_str());
  }
  state.counters["disk_bytes_per_s"] = double(bytes) / wall;
  state.counters["thread_core_share"] = cpu / wall;
  state.counters["audio_seconds"] = double(state.iterations()) / 100.0;
}
BENCHMARK(bm_recordings_100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

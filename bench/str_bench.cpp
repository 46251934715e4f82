// str copy, substring, append and destroy on one thread and on 2, 4 and 8
// at once (each thread its own strings, except the substrings of one shared
// text, whose ring lock they all take); and the latency of an RTP-like
// packet loop while other threads parse SIP-sized texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/str.h"

namespace {

const str& sip_text() {
  static const str text(
      "INVITE sip:200@pbx.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP "
      "192.168.1.20:5060;branch=z9hG4bK-524287-1---c5ee1a4b0a1f;rport\r\n"
      "Max-Forwards: 70\r\n"
      "Contact: <sip:100@192.168.1.20:5060;transport=udp>\r\n"
      "To: <sip:200@pbx.example.com>\r\n"
      "From: \"Alice\" <sip:100@pbx.example.com>;tag=5c7d2a01\r\n"
      "Call-ID: ZDg4NTQwYjYxNzY0MjFjMGE2ZmJkNmE0Yjg0ZjBkZTA\r\n"
      "CSeq: 1 INVITE\r\n"
      "Allow: INVITE, ACK, CANCEL, BYE, NOTIFY, REFER, MESSAGE, OPTIONS, INFO, "
      "SUBSCRIBE\r\n"
      "Content-Type: application/sdp\r\n"
      "User-Agent: Softphone 5.1\r\n"
      "Content-Length: 0\r\n\r\n");
  return text;
}

void threads_on(const benchmark::State&) { single_thread_mode = false; }

void BM_copy_destroy(benchmark::State& state) {
  str original("a text of moderate length, copied and dropped");
  for (auto _ : state) {
    str copy(original);
    benchmark::DoNotOptimize(copy.block);
  }
}
BENCHMARK(BM_copy_destroy)->Setup(threads_on)->ThreadRange(1, 8)->UseRealTime();

void BM_substr_destroy(benchmark::State& state) {
  const str& text = sip_text();
  for (auto _ : state) {
    str piece = text.substr(200, 40);
    benchmark::DoNotOptimize(piece.block);
  }
}
BENCHMARK(BM_substr_destroy)
    ->Setup(threads_on)
    ->ThreadRange(1, 8)
    ->UseRealTime();

// A result assigned from a temporary (moved: one lock for the pair).
void BM_assign_substr_result(benchmark::State& state) {
  const str& text = sip_text();
  str field;
  for (auto _ : state) {
    field = text.substr(200, 40);
    benchmark::DoNotOptimize(field.block);
  }
}
BENCHMARK(BM_assign_substr_result)
    ->Setup(threads_on)
    ->ThreadRange(1, 8)
    ->UseRealTime();

void BM_append_100_bytes(benchmark::State& state) {
  for (auto _ : state) {
    str s;
    for (int i = 0; i < 100; i++) s += char('a' + i % 26);
    benchmark::DoNotOptimize(s.block);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_append_100_bytes)
    ->Setup(threads_on)
    ->ThreadRange(1, 8)
    ->UseRealTime();

void BM_parse_sip_headers(benchmark::State& state) {
  const str& text = sip_text();
  for (auto _ : state) {
    str call_id = text.header_value("call-id", ':', str::lws);
    str from = text.header_value("from", ':', str::lws);
    str tag = from.word(1, ";");
    benchmark::DoNotOptimize(tag.block);
  }
}
BENCHMARK(BM_parse_sip_headers)
    ->Setup(threads_on)
    ->ThreadRange(1, 8)
    ->UseRealTime();

// 50k packets a second of 172 bytes (allocate, copy, free) on one thread,
// with `range(0)` other threads parsing SIP texts flat out. Reports the
// latency percentiles of one packet in nanoseconds.
void BM_rtp_loop_latency(benchmark::State& state) {
  single_thread_mode = false;
  const int parsers = int(state.range(0));
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < parsers; i++)
    load.emplace_back([&] {
      const str& text = sip_text();
      while (!stop.load(std::memory_order_relaxed)) {
        str copy = text;
        str via = copy.header_value("via", ':', str::lws);
        str branch = via.word(1, ";");
        str line = copy.line(0);
        benchmark::DoNotOptimize(branch.block);
        benchmark::DoNotOptimize(line.block);
      }
    });
  char payload[172];
  for (int i = 0; i < 172; i++) payload[i] = char(i);
  std::vector<int64_t> samples;
  samples.reserve(200000);
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(20000);  // 50k/s
  for (auto _ : state) {
    samples.clear();
    auto next = clock::now();
    for (int i = 0; i < 50000; i++) {  // one second of packets
      while (clock::now() < next) {
      }
      auto t0 = clock::now();
      str packet(payload, 172);
      str relay = packet;
      relay.set_char(0, 'x');  // forces the private copy a relay makes
      benchmark::DoNotOptimize(relay.block);
      auto t1 = clock::now();
      samples.push_back(
          std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0)
              .count());
      next += period;
    }
  }
  stop = true;
  for (auto& t : load) t.join();
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return double(samples[size_t(q * double(samples.size() - 1))]);
  };
  state.counters["p50_ns"] = at(0.50);
  state.counters["p99_ns"] = at(0.99);
  state.counters["p999_ns"] = at(0.999);
  state.counters["max_ns"] = double(samples.back());
}
BENCHMARK(BM_rtp_loop_latency)
    ->Arg(0)
    ->Arg(3)
    ->Arg(7)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

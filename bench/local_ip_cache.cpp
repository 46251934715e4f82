// local_ip_for: the cache hit paid on every outgoing SIP message and SDP
// body, and the miss (socket, connect, getsockname, close).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "foundation/host_network.h"

namespace {

str raw4(const char* text) {
  unsigned char b[4];
  inet_pton(AF_INET, text, b);
  return str(b, 4);
}

void local_ip_hit(benchmark::State& state) {
  str dest = raw4("192.0.2.77");
  local_ip_for(dest);
  for (auto _ : state) benchmark::DoNotOptimize(local_ip_for(dest));
}
BENCHMARK(local_ip_hit);

void local_ip_hit_threads(benchmark::State& state) {
  single_thread_mode = false;
  str dest = raw4("127.0.0.1");
  local_ip_for(dest);
  for (auto _ : state) benchmark::DoNotOptimize(local_ip_for(dest));
}
BENCHMARK(local_ip_hit_threads)->Threads(4);

void local_ip_miss(benchmark::State& state) {
  str dest = raw4("192.0.2.77");
  for (auto _ : state) {
    ip_cache_clear();
    benchmark::DoNotOptimize(local_ip_for(dest));
  }
}
BENCHMARK(local_ip_miss);

}  // namespace

BENCHMARK_MAIN();

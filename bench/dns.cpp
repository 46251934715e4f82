// DNS answer decoding: an SRV answer of four records whose targets and
// owner names are compressed, with the A records of the targets in the
// additional section, as a SIP resolution sees it.
#include <benchmark/benchmark.h>

#include <string>

#include "transport/dns_message.h"

namespace {

std::string u16(int v) { return {char(v >> 8), char(v & 0xff)}; }
std::string u32(uint32_t v) { return u16(int(v >> 16)) + u16(int(v & 0xffff)); }
std::string label(const std::string& s) { return char(s.size()) + s; }

str srv_answer() {
  std::string m = u16(0x4242) + u16(0x8180) + u16(1) + u16(4) + u16(0) + u16(0);
  m += label("_sip") + label("_udp") + label("example") + label("test") +
       std::string(1, 0) + u16(33) + u16(1);
  // "example.test" starts at offset 22.
  for (int i = 0; i < 4; ++i) {
    std::string data = u16(10 + i) + u16(60 - 10 * i) + u16(5060 + i) +
                       label("sip" + std::to_string(i)) + "\xc0\x16";
    m += std::string("\xc0\x0c") + u16(33) + u16(1) + u32(300) +
         u16(int(data.size())) + data;
  }
  return str(m.data(), int(m.size()));
}

void BM_dns_parse_srv_answer(benchmark::State& state) {
  str bytes = srv_answer();
  for (auto _ : state) {
    dns_message m;
    bool ok = dns_parse(bytes, m);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(m.answers.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.length());
}
BENCHMARK(BM_dns_parse_srv_answer);

void BM_dns_build_query(benchmark::State& state) {
  str name("_sip._udp.example.test");
  for (auto _ : state) benchmark::DoNotOptimize(dns_build_query(7, name, 33));
}
BENCHMARK(BM_dns_build_query);

}  // namespace

BENCHMARK_MAIN();

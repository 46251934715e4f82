// SIP message parsing and serializing on four typical messages.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sip/sip_packet.h"

namespace {

str load(const char* name) {
  std::ifstream in(std::string(DERAVUD_SOURCE_DIR) + "/tests/fixtures/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string d = ss.str();
  return str(d.data(), int(d.size()));
}

const char* const names[] = {"rfc4475/wsinv.sip", "sip/invite_1k.sip",
                             "sip/register_200.sip", "sip/notify_dialog.sip"};

str fixture(int k) {
  static str texts[4] = {load(names[0]), load(names[1]), load(names[2]),
                         load(names[3])};
  return texts[k];
}

size_t touch_uri(const uri& u) {
  return size_t(u.scheme().length() + u.user().length() + u.host().length() +
                u.port().length() + int(u.params().size()) +
                int(u.headers().size()));
}

size_t touch_addr(const name_addr& a) {
  return size_t(a.display_name().length() + a.tag().length() +
                int(a.params().size())) +
         touch_uri(a.get_uri());
}

// Reads every URI, address and SDP field.
size_t touch_all(const sip_packet& m) {
  size_t n = touch_uri(m.request_uri) + touch_addr(m.from) + touch_addr(m.to);
  for (const name_addr& a : m.contacts) n += touch_addr(a);
  for (const name_addr& a : m.routes) n += touch_addr(a);
  for (const name_addr& a : m.record_routes) n += touch_addr(a);
  for (const sdp& s : m.sdps()) {
    n += size_t(s.origin_address.length() + s.connection_address.length());
    for (const m_line& ml : s.media)
      n += ml.payloads.size() + ml.attributes.size() + size_t(ml.port.length());
  }
  return n;
}

void bm_parse(benchmark::State& state) {
  str text = fixture(int(state.range(0)));
  for (auto _ : state) {
    sip_packet m;
    benchmark::DoNotOptimize(m.parse(text));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.length());
  state.SetLabel(names[state.range(0)]);
}

void bm_parse_access(benchmark::State& state) {
  str text = fixture(int(state.range(0)));
  for (auto _ : state) {
    sip_packet m;
    m.parse(text);
    benchmark::DoNotOptimize(touch_all(m));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.length());
  state.SetLabel(names[state.range(0)]);
}

void bm_to_string(benchmark::State& state) {
  str text = fixture(int(state.range(0)));
  sip_packet m;
  m.parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(m.to_string());
  state.SetBytesProcessed(int64_t(state.iterations()) * text.length());
  state.SetLabel(names[state.range(0)]);
}

void bm_parse_to_string(benchmark::State& state) {
  str text = fixture(int(state.range(0)));
  for (auto _ : state) {
    sip_packet m;
    m.parse(text);
    benchmark::DoNotOptimize(m.to_string());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.length());
  state.SetLabel(names[state.range(0)]);
}

BENCHMARK(bm_parse)->DenseRange(0, 3);
BENCHMARK(bm_parse_access)->DenseRange(0, 3);
BENCHMARK(bm_to_string)->DenseRange(0, 3);
BENCHMARK(bm_parse_to_string)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();

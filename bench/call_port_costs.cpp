// Call port costs: a leg's allocation, setup and free with both address
// families (four sockets) and the socket calls alone; SDP offer building and
// taking a phone's offer; lookups by key and in a codec mapping.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "sip/sdp.h"
#include "transport/udp_socket.h"
#include "udp_sinks.h"

namespace {

// Google Benchmark calls a benchmark function several times while it settles the iteration count,
// so the static flag keeps this setup to once per process, whichever benchmark comes first.
void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  settings_assign_defaults();
  codec_registry_init();
  raise_open_file_limit();
}

// A typical key: a phone's Call-ID and the tag the core gave it.
str realistic_key(int i) {
  // The number goes into both halves, so two different values of i differ in Call-ID and in tag,
  // while the long common beginnings stay the same.
  return str::format("%S%d@192.168.17.45#%S%d", "3c26700b5cd7-qk2nv4kq8x6p-", i,
                     "9f4c1a2e7b", i);
}

void bm_leg_setup_and_free(benchmark::State& state) {
  prepare();
  // Set on every run because media_only_leg switches both flags off and leaves them off; without
  // this line the result would depend on which benchmark ran before.
  system_ipv4 = system_ipv6 = true;
  int n = 0;
  for (auto _ : state) {
    // A new number each round, so no key comes twice within a run; building the key text is part
    // of the measured time.
    str key = realistic_key(n++);
    int i = call_port_allocate(call_key_callid(key), call_key_tag(key));
    call_ports[i].setup(key);
    // Freed in the same round, so a run holds one leg at a time however many iterations it makes.
    call_port_free(i);
  }
  state.SetItemsProcessed(state.iterations());
}

// The socket share of a leg: four opens and closes on random even ports.
void bm_leg_sockets_only(benchmark::State& state) {
  prepare();
  udp_socket s[4];
  // The length gives the family: 4 zero bytes are the IPv4 wildcard address, 16 the IPv6 one.
  str any4(char(0), 4), any6(char(0), 16);
  for (auto _ : state) {
    // Both families use the same pair, port and port + 1, and a new pair is chosen each round.
    int port = rtp_port_choose();
    s[0].open(port, any4, false);
    s[1].open(port + 1, any4, false);
    s[2].open(port, any6, false);
    s[3].open(port + 1, any6, false);
    for (udp_socket& u : s) {
      u.set_tos(str("ef"));
      u.close();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Three audio codecs and telephone-event, each with its rtpmap line. G722 stands with 8000 because
// that is its RTP clock rate, although it samples at 16 kHz.
const char* const phone_offer =
    "v=0\r\no=phone 2890844526 2890844526 IN IP4 192.168.17.45\r\n"
    "s=call\r\nc=IN IP4 192.168.17.45\r\nt=0 0\r\n"
    "m=audio 49170 RTP/AVP 0 8 9 101\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\na=rtpmap:9 G722/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
    "a=ptime:20\r\na=sendrecv\r\n";

// Returns the index of a leg that the caller must give back with call_port_free. The key is fixed,
// "bench-sdp#t", so each benchmark frees its leg before the next one asks for it.
int media_only_leg() {
  prepare();
  system_ipv4 = system_ipv6 = false;  // SDP work only: no sockets
  int i = call_port_allocate(str("bench-sdp"), str("t"));
  call_ports[i].setup(str("bench-sdp#t"));
  return i;
}

// Each round goes the whole way to an offer: choose the codecs, raise the version, build the media
// part and write the text.
void bm_offer_build(benchmark::State& state) {
  int i = media_only_leg();
  call_port& p = call_ports[i];
  for (auto _ : state) {
    p.negotiate_codecs();
    // The version is kept as text and carried from round to round, so no two successive offers
    // have the same origin line.
    p.local_sdp.origin_version =
        increment_number_text(p.local_sdp.origin_version);
    p.build_local_media();
    benchmark::DoNotOptimize(p.local_sdp.to_string(false));
  }
  call_port_free(i);
}

void bm_apply_phone_offer(benchmark::State& state) {
  int i = media_only_leg();
  call_port& p = call_ports[i];
  sdp offer;
  // Parsed once ahead of the loop: only the applying is measured, not the parsing.
  offer.parse(str(phone_offer));
  for (auto _ : state) {
    // Puts the negotiation back to its start, so each round takes the offer from the same state
    // whatever the round before left.
    p.sdp_state = sdp_none;
    benchmark::DoNotOptimize(p.apply_remote_sdp(offer, false));
  }
  call_port_free(i);
}

void bm_find_among_512(benchmark::State& state) {
  prepare();
  std::map<str, int> saved;
  // The made-up entries name ports that were never allocated, so they must not stay in the shared
  // index. The real index waits in saved until the swap at the end, which also leaves the made-up
  // one to be destroyed with the local.
  saved.swap(call_port_index);
  for (int i = 0; i < call_port_count; ++i)
    call_port_index[realistic_key(i)] = i;
  // Any number below call_port_count gives a hit; the two halves are cut out beforehand, so the
  // loop times the search alone.
  str call_id = call_key_callid(realistic_key(317));
  str tag = call_key_tag(realistic_key(317));
  for (auto _ : state) benchmark::DoNotOptimize(call_port_find(call_id, tag));
  call_port_index.swap(saved);
}

void bm_codec_mapping_lookup(benchmark::State& state) {
  prepare();
  codec_mapping m;
  m.add(0, codec_ulaw);
  m.add(8, codec_alaw);
  m.add(9, codec_g722);
  m.add(101, codec_dtmf);
  // The payload type alternates between 0 and 101, the first and last entries added, while the
  // reverse lookup asks for the last one each time.
  int pt = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.codec_for_payload(pt));
    benchmark::DoNotOptimize(m.payload_for_codec(codec_dtmf));
    pt = pt == 0 ? 101 : 0;
  }
}

}  // namespace

// Benchmarks run in the order they are registered here.
BENCHMARK(bm_leg_setup_and_free);
BENCHMARK(bm_leg_sockets_only);
BENCHMARK(bm_offer_build);
BENCHMARK(bm_apply_phone_offer);
BENCHMARK(bm_find_among_512);
BENCHMARK(bm_codec_mapping_lookup);

BENCHMARK_MAIN();

// Call-leg requests: the INVITE of an outgoing leg from send_invite to the
// bytes handed to the wire (identity headers, route set, Contact, the
// transaction, placeholders, serialization), with and without the trunk and
// identity extras, and an in-dialog INFO with a digit.
#include <benchmark/benchmark.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "registrar/trunk.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

namespace {

size_t wire_bytes = 0;

bool capture_send(const str&, const sip_destination&, const str& bytes) {
  wire_bytes += bytes.length();
  return true;
}

ip_port loopback(const str&, int, const str&) {
  ip_port a;
  a.address = ip_from_text("127.0.0.1");
  a.port = 5060;
  return a;
}

// One outgoing leg with its offer built, as StartDialog leaves it.
call_port& bench_leg(bool extras) {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    settings_assign_defaults();
    codec_registry_init();
    system_ipv4 = true;
    system_ipv6 = false;
    transaction_hooks = default_transaction_links();
    transaction_hooks.send = capture_send;
    transaction_hooks.local_address = loopback;
    trunk& t = srvtrunks[str("1")];
    t.icid_value = str("bench-icid");
    t.first_domain = str("carrier.example");
  }
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
  int index = call_port_allocate(str("3c26700b5cd7-qk2nv4kq8x6p@pbx"),
                                 str("9f4c1a2e7b"));
  call_port& p = call_ports[index];
  p.setup(str("3c26700b5cd7-qk2nv4kq8x6p@pbx#9f4c1a2e7b"));
  p.local_party = name_addr("\"Alice\" <sip:100@pbx.example>;tag=9f4c1a2e7b");
  p.remote_party = name_addr("<sip:+15551234567@carrier.example>");
  p.set_destination(str("sip:+15551234567@127.0.0.1:5070;user=phone"), str(),
                    str());
  codec_preference_parse(p, str(), false);
  p.negotiate_codecs();
  p.build_local_media();
  if (extras) {
    p.set_trunk(str("1"));
    p.privacy_style = str("rpi");
    p.identity = str("\"Sales\" <sip:200@pbx.example>");
    p.set_diversion(str("<sip:100@pbx.example>;reason=unconditional"));
    p.accept_redirect = true;
    p.set_related_call_id(str("a84b4c76e66710@pbx"));
  }
  return p;
}

void end_transactions(call_port& p) {
  transaction_layer_reset();
  dialog_cseqs.clear();
  p.last_invite_sent.clear();
  p.last_request_sent.clear();
}

void run_invite(benchmark::State& state, bool extras) {
  call_port& p = bench_leg(extras);
  for (auto _ : state) {
    p.send_invite();
    state.PauseTiming();
    end_transactions(p);
    state.ResumeTiming();
  }
  end_transactions(p);
  benchmark::DoNotOptimize(wire_bytes);
  state.SetItemsProcessed(state.iterations());
}

void BM_leg_invite_to_wire(benchmark::State& state) {
  run_invite(state, false);
}
BENCHMARK(BM_leg_invite_to_wire);

// The same leg on a trunk with a charging vector, Remote-Party-ID,
// Diversion and Related-Call-ID.
void BM_leg_invite_with_trunk_identity(benchmark::State& state) {
  run_invite(state, true);
}
BENCHMARK(BM_leg_invite_with_trunk_identity);

void BM_leg_dtmf_info_to_wire(benchmark::State& state) {
  call_port& p = bench_leg(false);
  for (auto _ : state) {
    p.send_dtmf_info(5);
    state.PauseTiming();
    end_transactions(p);
    state.ResumeTiming();
  }
  end_transactions(p);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_leg_dtmf_info_to_wire);

}  // namespace

BENCHMARK_MAIN();

// The IVR node: one key event at a node with ten match expressions, none of
// which matches (the node object built, the keys matched, the call's row
// written back, the input timer armed again); and the decision server's
// reply of a typical size routed to an extension. What the node posts to
// the core is dropped unread.
#include "services/ivr_node.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "pbx_fixture.h"
#include "services/entries.h"

namespace {

const char* const call_key = "c1@bench#t1";

struct node_fixture : pbx_fixture {
  int node = 0, config = 0;
  node_fixture() : pbx_fixture("ivr", "localhost", true) {
    config = ivrnodes.new_row(false);
    std::string match;
    for (int i = 0; i < 10; ++i)
      match += "!^" + std::to_string(70 + i) + "([0-9]{3})#$!\\1! ";
    ivrnodes.set(config, col_match, str(match.c_str()), false, false);
    ivrnodes.set(config, col_wavfile, str("a.wav"), false, false);
    ivrnodes.set(config, col_soap_uri, str("http://127.0.0.1/ivr"), false,
                 false);
    ivrnodes.set(config, col_timeout, str("5"), true, false);
    node = add_account(t_ivrnodes, "600", config, true);
    add_account(t_extensions, "202", extensions.new_row(true), true);
  }
  // The call as call control hands it to the node, answered.
  int arrive(bus_recorder& bus) {
    calls.clear();
    int row = calls.new_row(false);
    calls.set(row, col_id, str(call_key), false, false);
    calls.set(row, col_domain, str(domain, 1), false, false);
    calls.set(row, col_type, c_type_ivrnode, false, false);
    calls.set(row, col_ivr_user, str(node, 1), false, false);
    calls.set(row, col_from, str("\"A\" <sip:201@localhost>;tag=1"), false,
              false);
    calls.set(row, col_to, str("<sip:600@localhost>"), false, false);
    calls.set(row, col_source, str("udp:127.0.0.1:5070"), true, false);
    ivr_node(str(call_key)).start();
    bus.drain();
    bus.clear();
    return row;
  }
};

void node_key_event(benchmark::State& state) {
  node_fixture f;
  bus_recorder bus;
  f.arrive(bus);
  for (auto _ : state) {
    // "5" never completes a match: the keys grow by one per event, so
    // the collected keys are reset now and then.
    ivr_node(str(call_key)).on_dtmf(str("5"));
    drop_posted();
    if (state.iterations() % 32 == 0) {
      state.PauseTiming();
      f.arrive(bus);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(node_key_event);

void node_http_reply(benchmark::State& state) {
  node_fixture f;
  bus_recorder bus;
  const str body(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<IVROutput><CallID>c1@bench#t1</CallID><Destination>202</Destination>"
      "</IVROutput></soap:Body></soap:Envelope>");
  for (auto _ : state) {
    state.PauseTiming();
    f.arrive(bus);
    state.ResumeTiming();
    ivr_node_http_reply(str(call_key), str("127.0.0.1:80"), str("/ivr"), 200,
                        body, str("text/xml"));
    drop_posted();
  }
}
BENCHMARK(node_http_reply);

}  // namespace

BENCHMARK_MAIN();

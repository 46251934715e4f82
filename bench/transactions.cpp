// Client transactions: the cost of one request from send_request_packet to
// the bytes handed to the wire, and the timer work of 10,000 open
// transactions (start, end by their answer, or fire their first re-send).
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/ip_address.h"
#include "foundation/timeout.h"
#include "sip/sip_packet.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

namespace {

int sent_count = 0;

bool count_send(const str&, const sip_destination&, const str& bytes) {
  sent_count++;
  benchmark::DoNotOptimize(bytes.length());
  return true;
}

ip_port loopback(const str&, int, const str&) {
  ip_port a;
  a.address = ip_from_text("127.0.0.1");
  a.port = 5060;
  return a;
}

sip_packet invite(int i) {
  sip_packet r("INVITE", name_addr("<sip:alice@example.test>;tag=f1"),
               name_addr("<sip:bob@example.test>"),
               str("call-") + str(i, 0) + "@bench", "INVITE");
  r.request_uri = "sip:bob@127.0.0.1:5070";
  r.contacts.push_back(name_addr("<sip:alice@{x-pre-adr}:{x-pre-port}>"));
  return r;
}

void wire_up() {
  transaction_hooks = default_transaction_links();
  transaction_hooks.send = count_send;
  transaction_hooks.local_address = loopback;
}

void clear_all() {
  transaction_layer_reset();
  dialog_cseqs.clear();
}

// One INVITE from send_request_packet to the wire (Via, CSeq, next hop,
// placeholders, serialization, first timers), then its end by a 200.
void BM_invite_to_wire(benchmark::State& state) {
  wire_up();
  sip_packet r = invite(1);
  for (auto _ : state) {
    send_request_packet(r);
    state.PauseTiming();
    clear_all();
    state.ResumeTiming();
  }
  clear_all();
}
BENCHMARK(BM_invite_to_wire);

// 10,000 open transactions: each step starts one more and ends the oldest
// by its final response (which cancels its three jobs).
void BM_10000_pending_start_and_answer(benchmark::State& state) {
  wire_up();
  const int open = 10000;
  int next = 0;
  std::vector<str> keys;
  for (int i = 0; i < open; ++i) send_request_packet(invite(next++));
  for (auto& [key, p] : pending_packets) keys.push_back(key);
  size_t oldest = 0;
  for (auto _ : state) {
    send_request_packet(invite(next++));
    state.PauseTiming();
    const str key = keys[oldest++ % keys.size()];
    auto it = pending_packets.find(key);
    sip_packet ok;
    bool have = it != pending_packets.end();
    if (have) {
      ok = sip_packet(200, "OK", it->second->request);
      ok.vias.insert(
          ok.vias.begin(),
          str("SIP/2.0/UDP 127.0.0.1:5060;branch=") + it->second->branch);
    }
    state.ResumeTiming();
    if (have) message_repetition(ok);
  }
  state.counters["open"] = double(pending_packets.size());
  clear_all();
}
BENCHMARK(BM_10000_pending_start_and_answer);

// Firing: with 10,000 INVITEs open, fire each one's first re-send once (the
// wire gets the bytes again and the job moves 1 s on).
void BM_10000_pending_fire(benchmark::State& state) {
  wire_up();
  for (int i = 0; i < 10000; ++i) send_request_packet(invite(i));
  for (auto _ : state) sip_thread_queue.fire_first();
  state.counters["queued"] = double(sip_thread_queue.entry_count());
  clear_all();
}
BENCHMARK(BM_10000_pending_fire)->Iterations(10000);

}  // namespace

BENCHMARK_MAIN();

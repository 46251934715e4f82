// Registration bindings at scale: the status list that stalls the core while
// it holds srv_run_mutex, and the removal of bindings that share a source.
#include <benchmark/benchmark.h>

#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "registrar/bindings.h"

namespace {

void fill(int n) {
  reg_ins.clear();
  ipadr2regs.clear();
  ip_port source;
  source.address = ip_from_text("10.0.0.5");
  for (int i = 0; i < n; ++i) {
    source.port = 1024 + i % 60000;
    str call_id = str::format("%d@10.0.0.5", i);
    reg_in& b = reg_ins[call_id];
    b.call_id = call_id;
    b.transport = 1;
    b.source = source;
    b.route_set.push_back(name_addr("<sip:101@10.0.0.5:5060>"));
    ipadr2regs.emplace(registration_address_key(1, source), call_id);
  }
}

void BM_registration_status_list(benchmark::State& state) {
  fill(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(registration_status_list());
  state.counters["bytes_per_binding"] = sizeof(reg_in);
  reg_ins.clear();
  ipadr2regs.clear();
}
BENCHMARK(BM_registration_status_list)->Arg(1000)->Arg(10000)->Arg(50000);

void BM_remove_registration(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ctrl_queue.clear();
    fill(n);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i)
      remove_registration(str::format("%d@10.0.0.5", i));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_remove_registration)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

// Registration bindings at scale: the status list that stalls the core while
// it holds srv_run_mutex, and the removal of bindings that share a source.
#include <benchmark/benchmark.h>

#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "registrar/bindings.h"
#include "registrar/requests.h"
#include "transport/dispatch.h"

namespace {

void fill(int n) {
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
  ip_port source;
  source.address = ip_from_text("10.0.0.5");
  for (int i = 0; i < n; ++i) {
    // The ports run from 1024 to 61023 and start over at i = 60000. The largest fill below is
    // 50,000, so there the bindings share the address but each has a port of its own.
    source.port = 1024 + i % 60000;
    str call_id = str::format("%d@10.0.0.5", i);
    reg_in& b = reg_ins[call_id];
    b.call_id = call_id;
    b.transport = 1;
    b.source = source;
    b.route_set.push_back(name_addr("<sip:101@10.0.0.5:5060>"));
    // The key is built from the same transport and source that the binding holds; the two must
    // agree for this entry to belong to it. index_binding comes last, when the binding is filled
    // in.
    ipadr2regs.emplace(registration_address_key(1, source), call_id);
    index_binding(b, true);
  }
}

void BM_registration_status_list(benchmark::State& state) {
  fill(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(registration_status_list());
  // The size of the structure alone; what its strings and route set hold on the heap is not
  // counted.
  state.counters["bytes_per_binding"] = sizeof(reg_in);
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
}
BENCHMARK(BM_registration_status_list)->Arg(1000)->Arg(10000)->Arg(50000);

// Removal uses up the bindings, so each iteration needs a fresh fill. That fill and the emptying
// of ctrl_queue happen with the clock stopped, which leaves only the n removals in the measured
// time.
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

// One binding moved back and forth between two addresses that each hold n
// other bindings: the index work must not grow with n.
void BM_move_between_crowded_addresses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
  ip_port places[2];
  places[0].address = ip_from_text("10.0.0.5");
  places[1].address = ip_from_text("10.0.0.6");
  places[0].port = places[1].port = 5060;
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < n; ++i) {
      // Unlike in fill, the port is the same too, so all n bindings of a place get their key from
      // identical arguments: the most crowded case for the index.
      const ip_port& place = places[p];
      // The place is part of the call id, as in "7@0" and "7@1"; without it the second place would
      // overwrite the bindings of the first.
      str call_id = str::format("%d@%d", i, p);
      reg_in& b = reg_ins[call_id];
      b.call_id = call_id;
      b.transport = 1;
      b.source = place;
      ipadr2regs.emplace(registration_address_key(1, place), call_id);
      index_binding(b, true);
    }
  // Added after the crowd, so this function inserts nothing more into reg_ins while it holds the
  // reference.
  reg_in& mover = reg_ins[str("mover")];
  mover.call_id = "mover";
  mover.transport = 1;
  mover.source = places[0];
  ipadr2regs.emplace(registration_address_key(1, places[0]), mover.call_id);
  index_binding(mover, true);
  sip_packet request;
  request.transport = 1;
  // The mover starts at places[0], so the first request must come from places[1]; the toggle then
  // gives 0, 1, 0 and so on, and every iteration is a real change of address.
  int side = 1;
  for (auto _ : state) {
    request.source = places[side];
    move_registration(mover, request);
    side ^= 1;
  }
  state.SetItemsProcessed(state.iterations());
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
}
BENCHMARK(BM_move_between_crowded_addresses)->Arg(1)->Arg(100000);

// The look-ups of an INVITE from an address that holds n unanswered
// bindings of other users (a REGISTER flood) beside one answered binding of
// the caller: the cost must not grow with n.
void BM_lookups_at_crowded_address(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
  ip_port source;
  source.address = ip_from_text("10.0.0.5");
  source.port = 5061;
  // Puts one binding at the shared source. The user in From and the answered flag are set before
  // index_binding sees the binding.
  auto add = [&](const str& call_id, const str& from, bool answered) {
    reg_in& b = reg_ins[call_id];
    b.call_id = call_id;
    b.transport = 3;
    b.source = source;
    b.from = name_addr(from);
    b.answered = answered;
    ipadr2regs.emplace(registration_address_key(3, source), call_id);
    index_binding(b, true);
  };
  // The users are 5000 up to 14999 at n = 10000, so none of them is the caller 101.
  for (int i = 0; i < n; ++i)
    add(str::format("%d@flood", i),
        str::format("<sip:%d@pbx.local>;tag=x", 5000 + i), false);
  add(str("phone"), str("<sip:101@pbx.local>;tag=x"), true);
  sip_packet invite;
  invite.transport = 3;
  invite.source = source;
  // The same user as the "phone" binding but another tag, as in a new dialog: the two From texts
  // as a whole are not equal.
  invite.from = name_addr(str("<sip:101@pbx.local>;tag=y"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(registration_of_request(invite));
    benchmark::DoNotOptimize(authenticated_by_transport(invite));
  }
  state.SetItemsProcessed(state.iterations());
  reg_ins.clear();
  ipadr2regs.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
}
BENCHMARK(BM_lookups_at_crowded_address)->Arg(1)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

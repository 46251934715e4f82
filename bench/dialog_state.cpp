// The dialog-state refresh of an extension with 0, 1 and 5 calls and one
// subscriber when its lamps are unchanged (the common case: the list built
// and compared, nothing sent) and when they changed (a call flips between
// connected and held: the document and its SendNotify); then the fan-out
// of a change to 50 and 500 subscriptions. The NOTIFYs go through
// voicemail's real event sending into the core's queue, emptied unread.
// Counters: ns per refresh; with subscriptions, per NOTIFY.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_tables.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "provisioning/entries.h"
#include "provisioning/presence.h"
#include "voicemail/entries.h"

namespace {

struct lamps_fixture : bench_tables {
  int watched = 0, caller = 0;
  std::vector<int> primaries;
  lamps_fixture(int call_count, int subscriptions) : bench_tables("lamps") {
    fill_voicemail_entries();
    fill_phone_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("localhost"), false, false);
    watched = add_account(t_extensions, "202", extensions.new_row(false));
    caller = add_account(t_extensions, "201", extensions.new_row(false));
    for (int i = 0; i < call_count; ++i) {
      std::string id = "call-" + std::to_string(i);
      int p = calls.new_row(false);
      calls.set(p, col_id, str(id.c_str()), false, false);
      calls.set(p, col_from, str("<sip:201@localhost>;tag=1"), false, false);
      calls.set(p, col_to, str("<sip:202@localhost>"), false, false);
      calls.set(p, col_state, c_connected, false, false);
      calls.set(p, col_extension, str(caller, 1), false, false);
      int leg = calls.new_row(false);
      calls.set(leg, col_id, str((id + "-b").c_str()), false, false);
      calls.set(leg, col_reference, str(id.c_str()), false, false);
      calls.set(leg, col_extension, str(watched, 1), false, false);
      primaries.push_back(p);
    }
    for (int i = 0; i < subscriptions; ++i) {
      int r = registrations.new_row(false);
      std::string id = "sub-" + std::to_string(i);
      registrations.set(r, col_callid, str(id.c_str()), false, false);
      registrations.set(r, col_tuser, str(watched, 1), false, false);
      registrations.set(r, col_fuser, str(caller, 1), false, false);
      registrations.set(r, col_event, str("dialog"), false, false);
    }
    ctrl_run_mutex.lock();
    notify_dialog_state(watched, 0);
    drop_posted();
  }
  ~lamps_fixture() { ctrl_run_mutex.unlock(); }
  // The first call held by 202 or not: its lamp "hold" or "on".
  void flip(bool held) {
    if (!primaries.empty())
      calls.set(primaries[0], col_state, held ? c_holding : c_connected, false,
                false);
  }
};

void unchanged(benchmark::State& state) {
  lamps_fixture f(int(state.range(0)), 1);
  for (auto _ : state) {
    notify_dialog_state(f.watched, 0);
    drop_posted();
  }
  state.counters["ns_per_refresh"] = benchmark::Counter(
      double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(unchanged)->Arg(0)->Arg(1)->Arg(5);

void changed(benchmark::State& state) {
  int calls_count = int(state.range(0)), subscriptions = int(state.range(1));
  lamps_fixture f(calls_count, subscriptions);
  bool held = false;
  for (auto _ : state) {
    held = !held;
    f.flip(held);
    notify_dialog_state(f.watched, 0);
    drop_posted();
  }
  state.counters["ns_per_refresh"] = benchmark::Counter(
      double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_notify"] = benchmark::Counter(
      double(state.iterations()) * subscriptions,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(changed)->Args({1, 1})->Args({5, 1})->Args({1, 50})->Args({1, 500});

}  // namespace

BENCHMARK_MAIN();

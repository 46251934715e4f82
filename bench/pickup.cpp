// Pickup and park on a busy table: an undirected pickup over 500 calls of
// the picker's domain whose only ringing hunt call comes last; retrieving
// from 50 parked calls (the picker's orbit list names the last orbit
// used); parking with ten orbits of which nine hold a call. Nothing here
// posts to the core but the park's commands, dropped unread.
#include "features/pickup.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "pbx_fixture.h"
#include "services/entries.h"

namespace {

struct table_fixture : pbx_fixture {
  int picker = 0;
  table_fixture() : pbx_fixture("pickup", "d1.example") {
    picker = extension("201");
  }
  int extension(const std::string& name) {
    return add_account(t_extensions, name, extensions.new_row(false));
  }
  int call(const std::string& id, const char* type, const char* state) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id.c_str()), false, false);
    calls.set(r, col_domain, str(domain, 1), false, false);
    calls.set(r, col_type, str(type), false, false);
    calls.set(r, col_ivr_state, str(state), false, false);
    return r;
  }
};

void BM_undirected_pickup_500(benchmark::State& state) {
  table_fixture f;
  for (int i = 0; i < 499; ++i)
    f.call("c" + std::to_string(i) + "@h", "attendant", "connected");
  f.call("ring@h", "hunt", "stage1");
  ctrl_run_mutex.lock();
  for (auto _ : state) benchmark::DoNotOptimize(undirected_pickup(f.picker, 0));
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_undirected_pickup_500);

void BM_find_parked_call_50(benchmark::State& state) {
  table_fixture f;
  std::string orbits;
  for (int i = 0; i < 50; ++i) {
    int orbit = f.extension(std::to_string(700 + i));
    int r = f.call("park" + std::to_string(i) + "@h", "", "");
    calls.set(r, col_state, str("park"), false, false);
    calls.set(r, col_ivr_user, str(orbit, 1), false, false);
  }
  for (int i = 0; i < 10; ++i) orbits += "nobody" + std::to_string(i) + " ";
  orbits += "749";
  extensions.set(users.get(f.picker, col_id).to_int(), col_orbits,
                 str(orbits.c_str()), false, false);
  ctrl_run_mutex.lock();
  for (auto _ : state)
    benchmark::DoNotOptimize(find_parked_call(f.picker, 0, str()));
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_find_parked_call_50);

void BM_park_call_ten_orbits(benchmark::State& state) {
  table_fixture f;
  std::string orbits;
  for (int i = 0; i < 10; ++i) {
    int orbit = f.extension(std::to_string(700 + i));
    orbits += std::to_string(700 + i) + " ";
    if (i == 9) continue;
    int r = f.call("held" + std::to_string(i) + "@h", "", "");
    calls.set(r, col_state, str("park"), false, false);
    calls.set(r, col_ivr_user, str(orbit, 1), false, false);
  }
  extensions.set(users.get(f.picker, col_id).to_int(), col_orbits,
                 str(orbits.c_str()), false, false);
  ctrl_run_mutex.lock();
  for (auto _ : state) {
    state.PauseTiming();
    int p = f.call("p@h", "", "connected");
    int l = f.call("l@h", "", "connected");
    calls.set(l, col_reference, str("p@h"), false, false);
    calls.set(l, col_extension, str(f.picker, 1), false, false);
    state.ResumeTiming();
    benchmark::DoNotOptimize(park_call(f.picker, 0, str()));
    state.PauseTiming();
    calls.delete_row(p);
    drop_posted();
    state.ResumeTiming();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_park_call_ten_orbits);

}  // namespace

BENCHMARK_MAIN();

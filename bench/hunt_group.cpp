// Hunt groups: one call through three stages of ten members each (every
// member with one phone), with 300 other calls rows in the table, so that
// the member-leg lookups by reference work among them (the legs a stage
// ends write their extension's avail stamp to its row file, as every
// hang-up does); and the From rule of
// the member legs for each kind of rule. What the group posts to the core
// is dropped unread.
#include "features/hunt_group.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "features/hunt_call_variable.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "pbx_fixture.h"
#include "services/entries.h"

namespace {

struct group_fixture : pbx_fixture {
  int group = 0;
  group_fixture() : pbx_fixture("hunt", "d1.example") {
    std::string stage[3];
    for (int i = 0; i < 30; ++i) {
      std::string name = std::to_string(400 + i);
      int e = extensions.new_row(false);
      int u = add_account(t_extensions, name, e);
      int r = registrations.new_row(false);
      registrations.set(r, col_tuser, str(u, 1), false, false);
      registrations.set(r, col_contact,
                        str(("<sip:" + name + "@127.0.0.1:5070>").c_str()),
                        false, false);
      stage[i / 10] += name + " ";
    }
    int h = hunts.new_row(false);
    hunts.set(h, col_st1_ext, str(stage[0].c_str()), false, false);
    hunts.set(h, col_st2_ext, str(stage[1].c_str()), false, false);
    hunts.set(h, col_st3_ext, str(stage[2].c_str()), false, false);
    hunts.set(h, col_from_header, str("$g: $f"), false, false);
    hunts.set(h, col_display, str("Sales"), false, false);
    group = add_account(t_hunts, "300", h);
    for (int i = 0; i < 300; ++i) {
      int r = calls.new_row(false);
      calls.set(r, col_id, str(("other" + std::to_string(i) + "@h").c_str()),
                false, false);
      calls.set(r, col_reference, str(("p" + std::to_string(i) + "@h").c_str()),
                false, false);
    }
  }
  int call() {
    int r = calls.new_row(false);
    calls.set(r, col_id, str("h@bench#1"), false, false);
    calls.set(r, col_from, str("\"Bob\" <sip:205@d1.example>;tag=1"), false,
              false);
    calls.set(r, col_to, str("<sip:300@d1.example>"), false, false);
    calls.set(r, col_ivr_user, str(group, 1), false, false);
    calls.set(r, col_type, str("hunt"), false, false);
    return r;
  }
};

void BM_hunt_three_stages(benchmark::State& state) {
  group_fixture f;
  ctrl_run_mutex.lock();
  str key("h@bench#1");
  for (auto _ : state) {
    int r = f.call();
    hunt_group(key).start();
    hunt_group(key).on_timeout(str("next_hunt"));
    hunt_group(key).on_timeout(str("next_hunt"));
    state.PauseTiming();
    hangup_call_tree(r);
    drop_posted();
    state.ResumeTiming();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_hunt_three_stages);

void BM_hunt_call_variable(benchmark::State& state) {
  group_fixture f;
  int r = f.call();
  calls.set(r, col_cmc, str("4711"), false, false);
  static const char* const rules[] = {"display", "name", "cmc1", "id",
                                      "$g: $f ($c) $$"};
  str rule(rules[state.range(0)]);
  str display("Sales");
  for (auto _ : state)
    benchmark::DoNotOptimize(hunt_call_variable(r, display, rule));
}
BENCHMARK(BM_hunt_call_variable)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();

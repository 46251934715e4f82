// Dial plans and outbound placement under the application lock: the
// evaluation of a 100-entry plan (short notation, raw patterns, "-", "+"
// and "*" mixed) whose match is the last entry, with every verdict already
// known; a failover chain of five trunks; the entry check of one accepted
// and one refused entry; extcall::start for a trunk leg (StartDialog built,
// row created, a CO line taken among 100 lines of the trunk); and
// co_line_allocate with the first free line last.
#include "callcontrol/dial_plan.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_tables.h"
#include "bus/queues.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/extcall.h"
#include "callcontrol/global_number.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"

namespace {

struct plan_fixture : bench_tables {
  int caller = 0, plan = 0, row = 0;
  int trunk[6] = {};
  plan_fixture() : bench_tables("dial_plan") {
    global_number_formatter = format_global_number;
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("d1.example"), false, false);
    domains.set(domain, col_country_code, str("1"), false, false);
    domains.set(domain, col_area_code, str("212"), true, false);
    int alias = user_alias.new_row(false);
    caller = users.new_row(false);
    users.set(caller, col_type, t_extensions, false, false);
    users.set(caller, col_domain, str(domain, 1), false, false);
    users.set(caller, col_alias, str(alias, 1), true, false);
    user_alias.set(alias, col_user, str(caller, 1), false, false);
    user_alias.set(alias, col_domain, str(domain, 1), false, false);
    user_alias.set(alias, col_name, str("201"), true, false);
    for (int i = 1; i <= 5; i++) {
      trunk[i] = trunks.new_row(false);
      trunks.set(trunk[i], col_name, str::format("T%d", i), false, false);
      trunks.set(trunk[i], col_domain, str(domain, 1), false, false);
      trunks.set(trunk[i], col_reg_registrar, str("gw.example"), false, false);
      trunks.set(trunk[i], col_failover, str("always"), true, false);
    }
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, str("office"), true, false);
    domains.set(domain, col_default_dialplan, str(plan, 1), true, false);
    // 95 entries that do not match 955..., then five trunk entries that do.
    const char* fillers[][3] = {{"-", "91900*", ""},
                                {"+", "2xx", "\\1"},
                                {"*", "9212555*", "+1212555*"},
                                {"1", "8*", ""},
                                {"1", "^(00|011)([0-9]+)@.*", "sip:\\2@\\r"}};
    for (int i = 0; i < 95; i++) {
      const char** f = fillers[i % 5];
      add_dial_plan_entry(plan, i + 1, f[0], f[1], f[2]);
    }
    for (int i = 1; i <= 5; i++)
      add_dial_plan_entry(plan, 100 + i, std::to_string(trunk[i]).c_str(),
                          "955*", "");
    check_dial_plan_entries();
    row = calls.new_row(false);
    calls.set(row, col_id, str("a@h#1"), false, false);
    calls.set(row, col_domain, str(domain, 1), false, false);
    calls.set(row, col_from, str("<sip:201@d1.example>;tag=1"), true, false);
  }
};

uri destination() {
  uri u;
  u.set_scheme("sip");
  u.set_user("9551234");
  u.set_host("d1.example");
  return u;
}

void BM_evaluate_100_entries_match_last(benchmark::State& state) {
  plan_fixture f;
  uri u = destination();
  for (auto _ : state) {
    dial_plan_match m = evaluate_dial_plan(f.caller, u, 0, INT_MIN);
    benchmark::DoNotOptimize(m.trunk);
  }
}
BENCHMARK(BM_evaluate_100_entries_match_last);

void BM_failover_chain_of_five(benchmark::State& state) {
  plan_fixture f;
  uri u = destination();
  for (auto _ : state) {
    int preference = INT_MIN;
    for (int i = 0; i < 5; i++)
      preference = evaluate_dial_plan(f.caller, u, 0, preference).preference;
    benchmark::DoNotOptimize(preference);
  }
}
BENCHMARK(BM_failover_chain_of_five);

void BM_entry_check(benchmark::State& state) {
  bool refused = state.range(0) != 0;
  str pattern(refused ? "^.*.*.*.*.*.*1@" : "1xxx|2[0-4]x");
  for (auto _ : state) {
    str reason = dial_entry_refusal(str("1"), pattern, str());
    benchmark::DoNotOptimize(reason);
  }
  state.SetLabel(refused ? "refused" : "accepted");
}
BENCHMARK(BM_entry_check)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void add_lines(plan_fixture& f, int trunk, int n, bool last_free) {
  for (int i = 0; i < n; i++) {
    int l = colines.new_row(false);
    colines.set(l, col_trunk, str(trunk, 1), false, false);
    if (!(last_free && i == n - 1))
      colines.set(l, col_call, str(1000 + i, 1), false, false);
  }
  (void)f;
}

void BM_co_line_allocate_first_free_last(benchmark::State& state) {
  plan_fixture f;
  add_lines(f, f.trunk[5], 100, true);
  int line = 0;
  for (auto _ : state) {
    bool ok = co_line_allocate(f.trunk[5], str("i"), line, f.caller);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_co_line_allocate_first_free_last);

void BM_extcall_start_trunk_leg(benchmark::State& state) {
  plan_fixture f;
  add_lines(f, f.trunk[1], 100, true);
  str dialled("sip:9551234@d1.example");
  for (auto _ : state) {
    int matched = 0;
    int result =
        extcall::start(f.row, f.caller, dialled, str(), INT_MIN, matched);
    state.PauseTiming();
    if (result != 0) std::abort();
    // The new leg goes, its line is free again.
    for (int r :
         calls.select(col_reference, str("a@h#1"), table::all, 0, false)) {
      release_co_line(r);
      calls.delete_row(r);
    }
    drop_posted();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_extcall_start_trunk_leg);

}  // namespace

BENCHMARK_MAIN();

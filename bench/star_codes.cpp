// The star-code call on a domain with every code: the dispatch of a number
// that matches the first row (trace), the last (credit) and none; one key
// of a forwarding entry (the object built from the row, the key, the
// write-back); the whole start of "*78" to do-not-disturb with its setting
// written. The commands posted to the core are dropped unread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "bench_tables.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"

namespace {

struct code_fixture : bench_tables {
  int caller = 0, row = 0;
  code_fixture() : bench_tables("star_codes") {
    fill_feature_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("d1.example"), false, false);
    const str* columns[] = {
        &col_code_trace,        &col_code_white,    &col_code_black,
        &col_code_bcide,        &col_code_bcidd,    &col_code_cfr,
        &col_code_cfad,         &col_code_cfbd,     &col_code_cfnd,
        &col_code_dndd,         &col_code_dnde,     &col_code_agent_login,
        &col_code_agent_logout, &col_code_intercom, &col_code_clrvm,
        &col_code_govm,         &col_code_rec,      &col_code_banoe,
        &col_code_banod,        &col_code_vme,      &col_code_vmd,
        &col_code_cfaa,         &col_code_cfae,     &col_code_cfbe,
        &col_code_cfne,         &col_code_park,     &col_code_retrieve,
        &col_code_transfer,     &col_code_barge,    &col_code_teach,
        &col_code_listen,       &col_code_wakeup,   &col_code_credit};
    int n = 10;
    for (const str* c : columns) {
      std::string code = "*" + std::to_string(n++);
      domains.set(domain, *c, str(code.c_str()), false, false);
    }
    domains.set(domain, col_code_dnde, str("*19"), false, false);
    caller = add_account(t_extensions, "201", extensions.new_row(false));
    row = calls.new_row(false);
    calls.set(row, col_id, str("s@h"), false, false);
    calls.set(row, col_type, c_type_starcode, false, false);
    calls.set(row, col_ivr_user, str(caller, 1), false, false);
    calls.set(row, col_extension, str(caller, 1), false, false);
  }
};

void dispatch(benchmark::State& state, const char* number) {
  code_fixture f;
  ctrl_run_mutex.lock();
  starcode_call call(str("s@h"));
  str n(number);
  for (auto _ : state) benchmark::DoNotOptimize(call.dispatch_code(n, false));
  call.row = 0;
  ctrl_run_mutex.unlock();
}
// "*10" is code_trace: the voicemail stand-in finds no record.
void BM_dispatch_first_row(benchmark::State& state) { dispatch(state, "*10"); }
void BM_dispatch_last_row(benchmark::State& state) { dispatch(state, "*42"); }
void BM_dispatch_no_code(benchmark::State& state) { dispatch(state, "#555"); }
BENCHMARK(BM_dispatch_first_row);
BENCHMARK(BM_dispatch_last_row);
BENCHMARK(BM_dispatch_no_code);

void BM_forwarding_key(benchmark::State& state) {
  code_fixture f;
  ctrl_run_mutex.lock();
  calls.set(f.row, col_ivr_state, str("cfae1"), false, false);
  int i = 0;
  for (auto _ : state) {
    if (++i % 16 == 0) calls.set(f.row, col_ivr_var1, str(), false, false);
    starcode_call(str("s@h")).on_dtmf(str("5"));
  }
  drop_posted();
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_forwarding_key);

void BM_start_dnd_on(benchmark::State& state) {
  code_fixture f;
  ctrl_run_mutex.lock();
  int x = users.get(f.caller, col_id).to_int();
  for (auto _ : state) {
    state.PauseTiming();
    extensions.set(x, col_dnd, str("false"), false, false);
    calls.set(f.row, col_ivr_state, str(), false, false);
    drop_posted();
    state.ResumeTiming();
    starcode_call(str("s@h")).start(str("*19"), false);
  }
  drop_posted();
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_start_dnd_on);

}  // namespace

BENCHMARK_MAIN();

// Ending legs and dispatching call events on a busy calls table:
// hangup_call with 512 rows (its sweep of stale rows included);
// hangup_referencing_calls with a bare Call-ID (a scan of every row) and with
// a key (the index); handle_call_response for a 180 and for a 200 that ends
// nine of ten forks; a burst of 1,000 DTMF digits through handle_dtmf, the
// time the bus drain would hold ctrl_run_mutex for it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/queues.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/log.h"

namespace {

constexpr int table_rows = 512;

struct work_dir {
  std::string path, old;
  work_dir() {
    char t[] = "/tmp/bench_call_events_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    domains.set(domains.new_row(false), col_name, str("example.com"), false,
                false);
  }
  ~work_dir() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

// The commands posted for the core are dropped: nothing drains them here.
void drop_commands() {
  srv_queue.clear();
  srv_queue_timeout.clear();
}

int add_leg(const str& id, const str& reference, const str& start) {
  int row = calls.new_row(false);
  calls.set(row, col_id, id, false, false);
  calls.set(row, col_reference, reference, false, false);
  calls.set(row, col_start, start, false, false);
  calls.set(row, col_domain, str("1"), false, false);
  calls.set(row, col_from, str("<sip:101@example.com>"), false, false);
  calls.set(row, col_to, str("<sip:102@example.com>"), false, false);
  return row;
}

// 256 calls of two legs each: a full table of live calls.
void fill_table(const str& start) {
  for (int i = 0; i < table_rows / 2; ++i) {
    str primary = str::format("c%d@pbx#1", i);
    add_leg(primary, str::null, start);
    add_leg(str::format("c%d@pbx#2", i), primary, start);
  }
}

void BM_HangupWith512Rows(benchmark::State& state) {
  work_dir dir;
  str start = time_ms_to_text(time_ms_now());
  fill_table(start);
  str extra("x@pbx#1");
  for (auto _ : state) {
    int row = add_leg(extra, str::null, start);
    hangup_call(row, 487, str("Request Terminated"));
    drop_commands();
  }
}
BENCHMARK(BM_HangupWith512Rows);

void BM_HangupReferencing(benchmark::State& state) {
  work_dir dir;
  str start = time_ms_to_text(time_ms_now());
  fill_table(start);
  bool bare = state.range(0) == 0;
  str target("c7@pbx#1");
  for (auto _ : state) {
    add_leg(str("r@pbx#5"), target, start);
    hangup_referencing_calls(bare ? str("c7@pbx") : target);
    drop_commands();
    // The call's own secondary leg went too: put it back.
    state.PauseTiming();
    if (!calls.find(col_id, str("c7@pbx#2")))
      add_leg(str("c7@pbx#2"), target, start);
    state.ResumeTiming();
  }
  state.SetLabel(bare ? "bare Call-ID (scan)" : "key (index)");
}
BENCHMARK(BM_HangupReferencing)->Arg(0)->Arg(1);

// A call without a service ringing ten forks.
void make_forked_call(const str& start) {
  add_leg(str("f@pbx#0"), str::null, start);
  for (int i = 1; i <= 10; ++i)
    add_leg(str::format("f@pbx#%d", i), str("f@pbx#0"), start);
}

void BM_ResponseOnTenForks(benchmark::State& state) {
  work_dir dir;
  str start = time_ms_to_text(time_ms_now());
  fill_table(start);
  int code = state.range(0);
  call_event event;
  event.call_id = str("f@pbx#3");
  event.code = code;
  event.explanation = str(code == 180 ? "Ringing" : "OK");
  make_forked_call(start);
  for (auto _ : state) {
    handle_call_response(event);
    drop_commands();
    if (code >= 200) {
      state.PauseTiming();
      row_set left =
          calls.select(col_reference, str("f@pbx#0"), table::all, 0, false);
      for (int row : left) calls.delete_row(row);
      calls.delete_row(calls.find(col_id, str("f@pbx#0")));
      make_forked_call(start);
      state.ResumeTiming();
    }
  }
  state.SetLabel(code == 180 ? "180, ringback" : "200, nine forks ended");
}
BENCHMARK(BM_ResponseOnTenForks)->Arg(180)->Arg(200);

void BM_DtmfBurst(benchmark::State& state) {
  work_dir dir;
  str start = time_ms_to_text(time_ms_now());
  fill_table(start);
  domains.set(1, col_record_start, str("*1"), false, false);
  int row = add_leg(str("d@pbx#1"), str::null, start);
  calls.set(row, col_extension, str("1"), false, false);
  calls.set(row, col_type, str("conference"), false, false);
  dtmf_info digits[12];
  const char* keys = "0123456789*#";
  for (int i = 0; i < 12; ++i) {
    digits[i].call_id = str("d@pbx#1");
    digits[i].dtmf = str(keys + i, 1);
  }
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) handle_dtmf(digits[i % 12]);
    drop_commands();
  }
  state.SetLabel("time per burst of 1,000 digits");
}
BENCHMARK(BM_DtmfBurst)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

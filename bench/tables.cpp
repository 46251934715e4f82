// Table lookups and stores: get/set on calls with 512 rows, find by the
// indexed Call-ID, get_row of a whole calls row, find and select on
// user_alias with 10k accounts (indexed user, unindexed name), save_row of a
// registrations row, and opening a table of 10k row files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/schema.h"

namespace {

// Runs in a temporary working directory holding the schema's tables.
struct work_dir {
  std::string path, old;
  work_dir() {
    char t[] = "/tmp/bench_tables_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
  }
  ~work_dir() {
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

str call_id(int i) {
  return str("a84b4c76e66710-") + str(i, 0) + str("@192.0.2.4");
}

void fill_calls() {
  calls.clear();
  for (int i = 0; i < 512; i++) {
    int r = calls.new_row(false);
    calls.set(r, col_id, call_id(i), false, false);
    calls.set(r, col_state, str("connected"), false, false);
    calls.set(r, col_type, str("attendant"), false, false);
    calls.set(r, col_from,
              str("\"Alice\" <sip:41@pbx.example.com>;tag=1928301774"), false,
              false);
  }
}

void calls_get(benchmark::State& state) {
  work_dir w;
  fill_calls();
  int r = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calls.get(r, col_from));
    r = r % 512 + 1;
  }
}
BENCHMARK(calls_get);

void calls_set_indexed(benchmark::State& state) {
  work_dir w;
  fill_calls();
  int r = 1;
  const str states[2] = {str("connected"), str("onhold")};
  int k = 0;
  for (auto _ : state) {
    calls.set(r, col_state, states[k], false, false);
    r = r % 512 + 1;
    if (r == 1) k ^= 1;
  }
}
BENCHMARK(calls_set_indexed);

void calls_set_plain(benchmark::State& state) {
  work_dir w;
  fill_calls();
  int r = 1;
  const str v("12345");
  for (auto _ : state) {
    calls.set(r, col_ivr_var1, v, false, false);
    r = r % 512 + 1;
  }
}
BENCHMARK(calls_set_plain);

void calls_find_by_id(benchmark::State& state) {
  work_dir w;
  fill_calls();
  str ids[512];
  for (int i = 0; i < 512; i++) ids[i] = call_id(i);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calls.find(col_id, ids[i]));
    i = (i + 1) % 512;
  }
}
BENCHMARK(calls_find_by_id);

void calls_get_row(benchmark::State& state) {
  work_dir w;
  fill_calls();
  row_values values;
  int r = 1;
  for (auto _ : state) {
    calls.get_row(r, values);
    benchmark::DoNotOptimize(values.size());
    r = r % 512 + 1;
  }
}
BENCHMARK(calls_get_row);

void fill_aliases() {
  user_alias.clear();
  for (int i = 0; i < 10000; i++) {
    int r = user_alias.new_row(false);
    user_alias.set(r, col_user, str(i + 1, 0), false, false);
    user_alias.set(r, col_domain, str(1 + i % 10, 0), false, false);
    user_alias.set(r, col_name, str(10000 + i, 0), false, false);
  }
}

void alias_find_by_user(benchmark::State& state) {
  work_dir w;
  fill_aliases();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(user_alias.find(col_user, str(i % 10000 + 1, 0)));
    i += 7;
  }
}
BENCHMARK(alias_find_by_user);

void alias_find_by_name_scan(benchmark::State& state) {
  work_dir w;
  fill_aliases();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(user_alias.find2(
        col_name, str(10000 + i % 10000, 0), col_domain, str(1 + i % 10, 0)));
    i += 7;
  }
}
BENCHMARK(alias_find_by_name_scan);

void alias_select_by_user(benchmark::State& state) {
  work_dir w;
  fill_aliases();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(user_alias.select(col_user, str(i % 10000 + 1, 0),
                                               table::all, 0, false));
    i += 7;
  }
}
BENCHMARK(alias_select_by_user);

void alias_select_by_name_scan(benchmark::State& state) {
  work_dir w;
  fill_aliases();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(user_alias.select(
        col_name, str(10000 + i % 10000, 0), table::all, 0, false));
    i += 7;
  }
}
BENCHMARK(alias_select_by_name_scan);

void registrations_save_row(benchmark::State& state) {
  work_dir w;
  int r = registrations.new_row(false);
  registrations.set(r, col_from, str("<sip:41@pbx.example.com>"), false, false);
  registrations.set(r, col_contact,
                    str("<sip:41@192.0.2.10:5060;transport=udp>;expires=3600"),
                    false, false);
  registrations.set(r, col_user_agent, str("Phone/1.0"), false, false);
  int k = 0;
  for (auto _ : state) {
    registrations.set(r, col_date, str(1700000000 + k++, 0), false, false);
    registrations.save_row(r, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(registrations_save_row)->Unit(benchmark::kMicrosecond);

void open_10k_rows(benchmark::State& state) {
  work_dir w;
  for (int i = 0; i < 10000; i++) {
    int r = user_alias.new_row(false);
    user_alias.set(r, col_user, str(i + 1, 0), false, false);
    user_alias.set(r, col_domain, str("1"), false, false);
    user_alias.set(r, col_name, str(10000 + i, 0), true, false);
  }
  for (auto _ : state) {
    user_alias.open(t_user_alias);
    benchmark::DoNotOptimize(user_alias.size());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(open_10k_rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

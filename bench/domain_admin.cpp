// The administration's domain and account operations at size:
//  - find_domain, find_account and find_account_by_uri over 100 domains and
//    50,000 aliases (index lookups, no table copy);
//  - rebuild_domain_index of a domain of 5,000 aliases; create_account of
//    the 5,001st account (it rebuilds the index and re-links the buttons);
//    N create_account calls into an empty domain (N = 500 ... 5,000: each
//    rebuilds the index, so the curve grows with the square);
//  - delete_domain of a domain of 5,000 accounts;
//  - save_trunk_form with its SetupTrunk for a domain of 5,000 "+" numbers.
// The tables are in memory and on disk in a folder of /tmp, as in a run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "config/name_lookups.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"
#include "webadmin/domain_index.h"
#include "webadmin/domains.h"
#include "webadmin/trunk_saves.h"
#include "webadmin/trunks.h"

namespace {

// A domains row with its name as host name.
int add_domain(const std::string& name) {
  int d = domains.new_row(false);
  domains.set(d, col_name, str(name.c_str()), true, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str(name.c_str()), true, false);
  return d;
}

// Accounts named prefix + number, one alias each, in memory only (the
// set-up would otherwise write 2 files per account).
void add_accounts(bench_tables& t, int domain, int count,
                  const std::string& prefix) {
  t.domain = domain;
  for (int i = 0; i < count; i++)
    t.add_account(t_hunts, prefix + std::to_string(100000 + i), 0, false);
}

http_session admin_of(int domain) {
  http_session s;
  s.level = level_system_admin;
  s.variables[str("domain")] = str(domain, 1);
  return s;
}

void BM_lookups(benchmark::State& state) {
  bench_tables t("lookups");
  std::vector<int> all;
  for (int d = 0; d < 100; d++) {
    int row = add_domain("d" + std::to_string(d) + ".example");
    add_accounts(t, row, 500, "");
    all.push_back(row);
  }
  int i = 0;
  for (auto _ : state) {
    int d = all[i % 100];
    std::string host = "d" + std::to_string(i % 100) + ".example";
    std::string user = std::to_string(100000 + (i * 7) % 500);
    benchmark::DoNotOptimize(find_domain(str(host.c_str())));
    benchmark::DoNotOptimize(find_account(d, str(user.c_str()), false));
    int account = 0, domain = 0;
    std::string uri = "<sip:" + user + "@" + host + ">";
    benchmark::DoNotOptimize(
        find_account_by_uri(str(uri.c_str()), account, domain));
    i++;
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_lookups);

void BM_rebuild_domain_index(benchmark::State& state) {
  bench_tables t("index");
  int d = add_domain("pbx.example");
  add_accounts(t, d, 5000, "");
  for (auto _ : state) rebuild_domain_index(d);
}
BENCHMARK(BM_rebuild_domain_index)->Unit(benchmark::kMillisecond);

void BM_create_account_5001st(benchmark::State& state) {
  bench_tables t("create_one");
  int d = add_domain("pbx.example");
  add_accounts(t, d, 5000, "");
  rebuild_domain_indexes();
  http_session s = admin_of(d);
  int n = 0;
  for (auto _ : state) {
    std::string name = "9" + std::to_string(n++);
    int u = create_account(s, {str(name.c_str())}, t_hunts);
    state.PauseTiming();
    delete_account(u);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_create_account_5001st)->Unit(benchmark::kMillisecond);

void BM_create_accounts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      bench_tables t("create_many");
      int d = add_domain("pbx.example");
      http_session s = admin_of(d);
      state.ResumeTiming();
      for (int i = 0; i < state.range(0); i++) {
        std::string name = std::to_string(100000 + i);
        create_account(s, {str(name.c_str())}, t_hunts);
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_create_accounts)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_delete_domain(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      bench_tables t("delete_domain");
      int d = add_domain("pbx.example");
      add_accounts(t, d, 5000, "");
      rebuild_domain_indexes();
      state.ResumeTiming();
      delete_domain(d);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_delete_domain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_save_trunk_form(benchmark::State& state) {
  bench_tables t("trunk_save");
  int d = add_domain("pbx.example");
  domains.set(d, col_country_code, str("1"), true, false);
  add_accounts(t, d, 5000, "+1212");
  http_session s = admin_of(d);
  std::map<str, str> fields{{str("name"), str("Carrier")},
                            {str("reg_registrar"), str("sip.example")}};
  save_trunk_form(s, fields);  // the new trunk; then each save pushes it
  for (auto _ : state) {
    save_trunk_form(s, fields);
    setup_trunk(fields[str("trunk")].to_int());
    state.PauseTiming();
    drop_posted();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_save_trunk_form)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

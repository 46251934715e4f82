// Account lookups per call: trunk_caller_number over a three-entry ani list
// and user_name_addr of an extension, on a domain of 2,000 accounts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/account_lookups.h"
#include "config/schema.h"

namespace {

struct fixture {
  std::string path, old;
  int domain = 0, trunk = 0, account = 0;
  fixture() {
    char t[] = "/tmp/bench_accounts_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("pbx.example.com"), false, false);
    domains.set(domain, col_country_code, str("1"), false, false);
    domains.set(domain, col_area_code, str("212"), true, false);
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_name, str("Carrier"), true, false);
    for (int i = 0; i < 2000; i++) {
      int e = extensions.new_row(false);
      extensions.set(e, col_first_name, str("First"), false, false);
      extensions.set(e, col_display_name, str("Last"), false, false);
      int u = users.new_row(false);
      int a = user_alias.new_row(false);
      users.set(u, col_type, t_extensions, false, false);
      users.set(u, col_id, str(e, 1), false, false);
      users.set(u, col_alias, str(a, 1), false, false);
      users.set(u, col_domain, str(domain, 1), false, false);
      users.set(u, col_ani, str("t1:2125550100 2125550101 carrier:2125550102"),
                false, false);
      user_alias.set(a, col_user, str(u, 1), false, false);
      user_alias.set(a, col_domain, str(domain, 1), false, false);
      user_alias.set(a, col_name, str(1000 + i, 1), false, false);
      account = u;
    }
  }
  ~fixture() {
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

fixture& setup() {
  static fixture f;
  return f;
}

void trunk_caller_number_per_call(benchmark::State& state) {
  fixture& f = setup();
  str requested("2125550101");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        trunk_caller_number(f.account, f.trunk, false, requested));
}
BENCHMARK(trunk_caller_number_per_call);

void user_name_addr_per_call(benchmark::State& state) {
  fixture& f = setup();
  for (auto _ : state)
    benchmark::DoNotOptimize(user_name_addr(f.account, str::null));
}
BENCHMARK(user_name_addr_per_call);

void user_at_domain_per_call(benchmark::State& state) {
  fixture& f = setup();
  for (auto _ : state) benchmark::DoNotOptimize(user_at_domain(f.account));
}
BENCHMARK(user_at_domain_per_call);

}  // namespace

BENCHMARK_MAIN();

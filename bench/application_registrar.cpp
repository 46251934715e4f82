// The application's share of one new registration: the policy answer and
// the decision that writes a new registrations row, on one domain of 100
// and of 5,000 extensions (the account lookups run per request); and the
// rows-per-second of new registrations of a stored table (its counter
// file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/queues.h"
#include "callcontrol/registrar.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"

namespace {

struct fixture {
  std::string path, old;
  int accounts = 0;
  explicit fixture(int n) : accounts(n) {
    char t[] = "/tmp/bench_registrar_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    log_up = false;
    settings_assign_defaults();
    config_tables_setup();
    int dom = domains.new_row(false);
    domains.set(dom, col_name, str("localhost"), false, false);
    int da = domain_alias.new_row(false);
    domain_alias.set(da, col_domain, str(dom, 1), false, false);
    domain_alias.set(da, col_name, str("localhost"), false, false);
    for (int i = 0; i < n; i++) {
      int e = extensions.new_row(false);
      extensions.set(e, col_password, str("secret"), false, false);
      int u = users.new_row(false);
      int al = user_alias.new_row(false);
      users.set(u, col_type, t_extensions, false, false);
      users.set(u, col_id, str(e, 1), false, false);
      users.set(u, col_alias, str(al, 1), false, false);
      users.set(u, col_domain, str(dom, 1), false, false);
      user_alias.set(al, col_user, str(u, 1), false, false);
      user_alias.set(al, col_domain, str(dom, 1), false, false);
      user_alias.set(al, col_name, str(10000 + i, 1), false, false);
    }
  }
  ~fixture() {
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

void drop_commands() {
  srv_queue.clear();
  srv_queue_timeout.clear();
}

str address(int account) {
  return str::format("<sip:%d@localhost>", 10000 + account);
}

void BM_register_policy(benchmark::State& state) {
  fixture f(static_cast<int>(state.range(0)));
  register_policy_info q;
  q.transport = str("udp:127.0.0.1:5061");
  int i = 0;
  for (auto _ : state) {
    int account = (i * 7919) % f.accounts;
    q.call_id = str::format("%d@bench", i++);
    q.from = address(account) + ";tag=1";
    q.to = address(account);
    register_policy(q);
    if (srv_queue.size() > 1000) drop_commands();
  }
  drop_commands();
}
BENCHMARK(BM_register_policy)->Arg(100)->Arg(5000);

// Each account registers one new contact per round; the rows go between
// rounds (not timed).
void BM_register_new_row(benchmark::State& state) {
  fixture f(static_cast<int>(state.range(0)));
  register_request_info q;
  q.transport = str("udp:127.0.0.1:5061");
  q.expires = str("3600");
  q.cseq = 2;
  int i = 0;
  for (auto _ : state) {
    int account = i % f.accounts;
    q.call_id = str::format("%d@bench", i++);
    q.from = address(account) + ";tag=1";
    q.to = address(account) + ";tag=2";
    q.contact = str::format("<sip:%d@127.0.0.1:5061>", 10000 + account);
    register_account(q);
    if (i == 1 && !registrations.find(col_callid, q.call_id)) {
      state.SkipWithError("the registration wrote no row");
      break;
    }
    if (srv_queue.size() > 1000) drop_commands();
    if (account == f.accounts - 1) {
      state.PauseTiming();
      registrations.clear();
      state.ResumeTiming();
    }
  }
  drop_commands();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_register_new_row)->Arg(100)->Arg(5000);

// The table's share of a new registration: a new registrations row, whose
// counter stays in memory (no write of index.txt); the row itself is not
// stored. Items are rows per second.
void BM_registrations_new_row_counter(benchmark::State& state) {
  fixture f(1);
  int made = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registrations.new_row(false));
    if (++made == 1000) {
      state.PauseTiming();
      registrations.clear();
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_registrations_new_row_counter);

}  // namespace

BENCHMARK_MAIN();

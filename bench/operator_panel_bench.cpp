// The operator panel's costs:
//  - ajax_pacusers of a panel of 20 extensions over a calls table of 1,
//    256 and 2,000 legs of the domain (each watched extension scans the
//    domain's legs once, so the cost grows with both);
//  - notify_state_change with 0, 200 and 2,000 polls waiting on other
//    accounts (the notifier walks the whole list under its leaf lock);
//  - html_cdr_list of the newest 10,000 of 100,000 call records.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <set>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "provisioning/web_waits.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/cdr_lists.h"

namespace {

void BM_PacusersOverLegs(benchmark::State& state) {
  bench_tables t("operator_panel");
  int d = domains.new_row(false);
  t.domain = d;
  std::string list;
  int own = 0;
  for (int i = 0; i < 21; ++i) {
    int x = extensions.new_row(false);
    int u = t.add_account(t_extensions, std::to_string(100 + i), x);
    if (i == 0)
      own = u;
    else
      list += std::to_string(100 + i) + " ";
  }
  extensions.set(users.get(own, col_id).to_int(), col_pacusers,
                 str(list.c_str()), false, false);
  for (int i = 0; i < state.range(0); ++i) {
    int c = calls.new_row(false);
    calls.set(c, col_domain, str(d, 1), false, false);
    std::string from = "<sip:" + std::to_string(101 + i % 40) + "@x>";
    calls.set(c, col_from, str(from.c_str()), false, false);
    calls.set(c, col_to, str("<sip:555@x>"), false, false);
    calls.set(c, col_state, str("connected"), false, false);
  }
  str domain(d, 1), token("12");
  for (auto _ : state)
    benchmark::DoNotOptimize(ajax_pacusers(own, domain, token));
}
BENCHMARK(BM_PacusersOverLegs)->Arg(1)->Arg(256)->Arg(2000);

constexpr int watched_account = 1, changed_account = 2;

void* waiting_poll(void*) {
  static const std::set<int> watched{watched_account};
  ctrl_run_mutex.lock();
  web_wait_client client;
  wait_for_state_change(600000, watched, state_change_token(), client);
  ctrl_run_mutex.unlock();
  return nullptr;
}

void BM_NotifyWithWaiters(benchmark::State& state) {
  single_thread_mode.store(false);
  int n = int(state.range(0));
  std::vector<pthread_t> threads(n);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 128 * 1024);
  for (pthread_t& p : threads)
    pthread_create(&p, &small, waiting_poll, nullptr);
  pthread_attr_destroy(&small);
  while (web_waiter_count() < n) {
  }
  for (auto _ : state) notify_state_change(changed_account);
  notify_state_change(watched_account);  // they answer and end
  for (pthread_t& p : threads) pthread_join(p, nullptr);
}
BENCHMARK(BM_NotifyWithWaiters)->Arg(0)->Arg(200)->Arg(2000);

void BM_CdrListOfTenThousand(benchmark::State& state) {
  bench_tables t("cdr_list");
  int d = domains.new_row(false);
  domains.set(d, col_name, str("d.example"), false, false);
  for (int i = 0; i < 100000; ++i) {
    int r = cdr.new_row(false);
    cdr.set(r, col_d, str(d, 1), false, false);
    cdr.set(r, col_f, str("\"Caller\" <sip:201@d.example>"), false, false);
    cdr.set(r, col_t, str("<sip:202@d.example>"), false, false);
    cdr.set(r, col_ts, str(1700000000 + i, 1), false, false);
    cdr.set(r, col_dt, str(i % 300, 1), false, false);
  }
  str count, total;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        html_cdr_list(false, d, 0, false, 10000, count, total, false));
}
BENCHMARK(BM_CdrListOfTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The line event of one state change of a bound leg: tapi_call_state with
// 0, 1 and 100 x-tapi subscriptions of the bound account among 10,000
// registrations rows (plain registrations of 2,000 other accounts and
// x-tapi subscriptions of others), each event posted to the core and
// dropped unread.
#include <benchmark/benchmark.h>

#include "bench_tables.h"
#include "soap/tapi.h"

namespace {

constexpr int all_rows = 10000;

struct tapi_fixture {
  bench_tables tables{"tapi"};
  int leg = 0;
  str binding;

  explicit tapi_fixture(int subscriptions) {
    int account = 7;
    for (int i = 0; i < all_rows - subscriptions; ++i) {
      int r = registrations.new_row(false);
      int other = 100 + i % 2000;
      registrations.set(r, col_fuser, str(other, 1), false, false);
      registrations.set(r, col_event, i % 3 ? str() : str("x-tapi"), false,
                        false);
      registrations.set(r, col_callid, str::format("r%d", r), false, false);
      registrations.set(r, col_contact, str("<sip:x@127.0.0.1:5099>"), false,
                        false);
    }
    for (int i = 0; i < subscriptions; ++i) {
      int r = registrations.new_row(false);
      registrations.set(r, col_fuser, str(account, 1), false, false);
      registrations.set(r, col_event, str("x-tapi"), false, false);
      registrations.set(r, col_callid, str::format("t%d", r), false, false);
      registrations.set(r, col_contact, str("<sip:t@127.0.0.1:5098>"), false,
                        false);
    }
    leg = calls.new_row(false);
    calls.set(leg, col_id, str("leg"), false, false);
    calls.set(leg, col_state, str("connected"), false, false);
    binding = str::format("%d 2", account);
  }
};

void tapi_call_state_change(benchmark::State& state) {
  tapi_fixture f(int(state.range(0)));
  for (auto _ : state) {
    tapi_call_state(f.leg, f.binding);
    drop_posted();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(tapi_call_state_change)->Arg(0)->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();

// A key of an attendant call runs on the application event thread with
// ctrl_run_mutex held, so every other call waits for it: the digit
// evaluation per key in match mode and with a completion of 4 digits, over
// 10, 1,000 and 10,000 aliases of the domain; a dial-by-name step per key
// over 100, 1,000 and 10,000 named extensions, and the name search alone;
// and a whole key event in "wait_digits" (call control's dispatch, the
// object built and destroyed, the commands posted and taken off the queue)
// on calls tables of 1 and 512 rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bus/queues.h"
#include "callcontrol/call_events.h"
#include "config/schema.h"
#include "features/entries.h"
#include "services/attendant.h"
#include "services/attendant_name_search.h"
#include "services/entries.h"

namespace {

struct fixture {
  std::string path, old;
  int domain = 0, account = 0, config = 0;
  fixture() {
    char t[] = "/tmp/bench_keys_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    fill_service_entries();
    fill_feature_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("pbx.example.com"), true, false);
    config = attendants.new_row(false);
    attendants.set(config, col_input_1, str("1#"), false, false);
    attendants.set(config, col_code_1, str("500"), false, false);
    attendants.set(config, col_name_trigger, str("0"), true, false);
    account = add(t_attendants, "100", config);
  }
  int add(const str& type, const char* name, int id) {
    int u = users.new_row(false);
    users.set(u, col_type, type, false, false);
    users.set(u, col_id, str(id, 1), false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), false, false);
    users.set(u, col_alias, str(a, 1), false, false);
    return u;
  }
  // Extensions 20000, 20001, ... so that the domain has n of them, each
  // named by its number spelled in letters ("ea..." for 20...).
  std::vector<int> made;  // users rows, in order
  void extensions_of(int n) {
    while (static_cast<int>(made.size()) > n) {
      int u = made.back();
      made.pop_back();
      extensions.delete_row(users.get(u, col_id).to_int());
      user_alias.delete_row(users.get(u, col_alias).to_int());
      users.delete_row(u);
    }
    while (static_cast<int>(made.size()) < n) {
      int e = extensions.new_row(false);
      std::string first, number = std::to_string(20000 + made.size());
      for (char c : number) first += static_cast<char>('a' + (c - '0') * 2);
      extensions.set(e, col_first_name, str(first.c_str()), false, false);
      extensions.set(e, col_display_name, str("Smith"), false, false);
      made.push_back(add(t_extensions, number.c_str(), e));
    }
  }
  // Keeps exactly n calls rows; the last one is "bench-<n>", in state.
  str calls_of(int n, const char* state) {
    calls.clear();
    str id;
    for (int i = 1; i <= n; ++i) {
      int r = calls.new_row(false);
      id = str::format("bench-%d", i);
      calls.set(r, col_id, id, false, false);
      calls.set(r, col_type, str("attendant"), false, false);
      calls.set(r, col_ivr_user, str(account, 1), false, false);
      calls.set(r, col_ivr_state, str(state), false, false);
      calls.set(r, col_state, str("connected"), false, false);
      calls.set(r, col_lang, str("en"), false, false);
    }
    return id;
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

void drain_queue() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  srv_queue_timeout.clear();
}

// Keys 2, 0, 0, 1 of an alias that exists, the evaluation after each.
void evaluate(benchmark::State& state, const char* completion) {
  fixture& f = setup();
  f.extensions_of(static_cast<int>(state.range(0)));
  attendants.set(f.config, col_completion, str(completion), false, false);
  str id = f.calls_of(1, "wait_digits");
  attendant a(id);
  const str keys[] = {str("2"), str("0"), str("0"), str("1")};
  for (auto _ : state) {
    a.digits = str::null;
    for (const str& k : keys) {
      a.digits += k;
      benchmark::DoNotOptimize(a.evaluate_digits(k));
    }
  }
  a.row = 0;
  state.SetItemsProcessed(state.iterations() * 4);
}
void BM_evaluate_digits_match(benchmark::State& state) { evaluate(state, ""); }
void BM_evaluate_digits_count4(benchmark::State& state) {
  evaluate(state, "4");
}
BENCHMARK(BM_evaluate_digits_match)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_evaluate_digits_count4)->Arg(10)->Arg(1000)->Arg(10000);

// One dial-by-name step for the keys 3 2 6: the names "eam..." and "eao..."
// (the numbers 2006x and 2007x, 21060 .. 21079 and so on), about one in 25.
void BM_name_search_step(benchmark::State& state) {
  fixture& f = setup();
  f.extensions_of(static_cast<int>(state.range(0)));
  str id = f.calls_of(1, "search_name");
  attendant a(id);
  for (auto _ : state) {
    a.name_digits = str("326");
    benchmark::DoNotOptimize(a.name_search_step());
  }
  a.row = 0;
}
BENCHMARK(BM_name_search_step)->Arg(100)->Arg(1000)->Arg(10000);

void BM_attendant_name_search(benchmark::State& state) {
  fixture& f = setup();
  f.extensions_of(static_cast<int>(state.range(0)));
  const str keys("326");
  for (auto _ : state)
    benchmark::DoNotOptimize(attendant_name_search(f.config, f.domain, keys));
}
BENCHMARK(BM_attendant_name_search)->Arg(100)->Arg(1000)->Arg(10000);

// A whole key in "wait_digits": call control's dispatch of the DTMF event
// to the attendant of the call, the object loaded, the digit evaluated and
// its commands posted, the row written back; the queue emptied.
void BM_key_event(benchmark::State& state) {
  fixture& f = setup();
  f.extensions_of(1000);
  attendants.set(f.config, col_completion, str("5"), false, false);
  str id = f.calls_of(static_cast<int>(state.range(0)), "wait_digits");
  int row = calls.find(col_id, id);
  dtmf_info key;
  key.call_id = id;
  key.dtmf = str("2");
  for (auto _ : state) {
    calls.set(row, col_ivr_var1, str("0 2"), false, false);
    handle_dtmf(key);
    drain_queue();
  }
}
BENCHMARK(BM_key_event)->Arg(1)->Arg(512);

}  // namespace

BENCHMARK_MAIN();

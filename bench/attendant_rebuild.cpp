// The attendant object is rebuilt for every event of every attendant call:
// construct and destroy on calls tables of 1, 256 and 512 rows, unchanged
// and with one changed column; the main menu's prompt list with ten keys,
// the name trigger and the operator hint; and sending it as a dialog state
// through the bus builder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/queues.h"
#include "config/schema.h"
#include "services/attendant.h"

namespace {

constexpr int most_calls = 512;

struct fixture {
  std::string path, old;
  int domain = 0, account = 0, config = 0;
  fixture() {
    char t[] = "/tmp/bench_attendant_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("pbx.example.com"), true, false);
    config = attendants.new_row(false);
    const str* inputs[] = {
        &col_input_0, &col_input_1, &col_input_2, &col_input_3, &col_input_4,
        &col_input_5, &col_input_6, &col_input_7, &col_input_8, &col_input_9};
    const str* prompts[] = {&col_prompt_0, &col_prompt_1, &col_prompt_2,
                            &col_prompt_3, &col_prompt_4, &col_prompt_5,
                            &col_prompt_6, &col_prompt_7, &col_prompt_8,
                            &col_prompt_9};
    for (int k = 0; k < 10; ++k) {
      attendants.set(config, *inputs[k], str::format("%d#", k), false, false);
      attendants.set(config, *prompts[k], str::format("menu_%d", k), false,
                     false);
    }
    attendants.set(config, col_name_trigger, str("*5"), false, false);
    attendants.set(config, col_timeout, str("20"), false, false);
    attendants.set(config, col_operator, str("201"), true, false);
    account = users.new_row(false);
    users.set(account, col_type, t_attendants, false, false);
    users.set(account, col_id, str(config, 1), false, false);
    users.set(account, col_domain, str(domain, 1), true, false);
  }
  // Keeps exactly n calls rows; the last one is "bench-<n>".
  str calls_of(int n) {
    calls.clear();
    str id;
    for (int i = 1; i <= n; ++i) {
      int r = calls.new_row(false);
      id = str::format("bench-%d", i);
      calls.set(r, col_id, id, false, false);
      calls.set(r, col_ivr_user, str(account, 1), false, false);
      calls.set(r, col_ivr_state, str("ask_extension"), false, false);
      calls.set(r, col_ivr_var1, str("0 12"), false, false);
      calls.set(r, col_ivr_var5, str("0"), false, false);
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

void drain_commands() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  srv_queue_timeout.clear();
}

void attendant_unchanged(benchmark::State& state) {
  str id = setup().calls_of(int(state.range(0)));
  for (auto _ : state) {
    attendant a(id);
    benchmark::DoNotOptimize(a.row);
  }
}
BENCHMARK(attendant_unchanged)->Arg(1)->Arg(256)->Arg(most_calls);

void attendant_one_changed_column(benchmark::State& state) {
  str id = setup().calls_of(int(state.range(0)));
  const str digits[2] = {str("12"), str("123")};
  int i = 0;
  for (auto _ : state) {
    attendant a(id);
    a.digits = digits[++i & 1];
  }
}
BENCHMARK(attendant_one_changed_column)->Arg(1)->Arg(256)->Arg(most_calls);

void main_menu_prompt_list(benchmark::State& state) {
  str id = setup().calls_of(1);
  attendant a(id);
  for (auto _ : state) benchmark::DoNotOptimize(a.prompt_files());
}
BENCHMARK(main_menu_prompt_list);

void main_menu_sent_as_dialog_state(benchmark::State& state) {
  str id = setup().calls_of(1);
  attendant a(id);
  str list = a.prompt_files();
  for (auto _ : state) {
    a.send_prompts(list);
    drain_commands();
  }
}
BENCHMARK(main_menu_sent_as_dialog_state);

}  // namespace

BENCHMARK_MAIN();

// Prepaid calls: the money operations (against reading the texts as
// doubles and writing the sum back, what a quick implementation would do),
// the credit test with 0, 100 and 256 live reservations in one pool, the
// rate lookup among 10,000 rates of one trunk for a 15-digit number, one
// charging period (debit, row save, SendAOC, SetDialogTimeout) across 256
// charged calls, and the calling-card bodies and reply parser.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/queues.h"
#include "callcontrol/calling_card_client.h"
#include "callcontrol/charging.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "records/credit.h"
#include "records/entries.h"
#include "records/money.h"
#include "records/rates.h"
#include "records/soap_requests.h"

namespace {

struct work_dir {
  std::string path, old;
  int domain = 0, account = 0;
  work_dir() {
    log_up = false;
    char t[] = "/tmp/bench_prepaid_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    fill_record_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("example.com"), true, false);
    domains.set(domain, col_credit, str("1000000.00"), true, false);
    account = new_account();
  }
  int new_account() {
    int u = users.new_row(false);
    users.set(u, col_domain, str(domain, 1), true, false);
    return u;
  }
  ~work_dir() {
    credit_reservations_clear();
    config_tables_clear();
    srv_queue.clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

void money_add(benchmark::State& state) {
  str a("1234.50"), b("0.125");
  for (auto _ : state) benchmark::DoNotOptimize(decimal_add(a, b));
}
BENCHMARK(money_add);

void money_sub(benchmark::State& state) {
  str a("1234.50"), b("0.125");
  for (auto _ : state) benchmark::DoNotOptimize(decimal_sub(a, b));
}
BENCHMARK(money_sub);

// The peer: strtod of both texts, the sum written with three places.
void double_text_add(benchmark::State& state) {
  const char *a = "1234.50", *b = "0.125";
  char out[64];
  for (auto _ : state) {
    double s = strtod(a, nullptr) + strtod(b, nullptr);
    snprintf(out, sizeof out, "%.3f", s);
    benchmark::DoNotOptimize(str(out));
  }
}
BENCHMARK(double_text_add);

// Argument: live reservations in the pool.
void credit_test(benchmark::State& state) {
  work_dir w;
  for (int i = 0; i < state.range(0); i++) {
    std::string key = "leg" + std::to_string(i) + "@h";
    int r = calls.new_row(false);
    calls.set(r, col_id, str(key.c_str()), false, false);
    credit_reserve(w.new_account(), str(key.c_str()), str("c@h"), str("0.25"));
  }
  str amount("0.30");
  for (auto _ : state)
    benchmark::DoNotOptimize(credit_sufficient(w.account, amount));
}
BENCHMARK(credit_test)->Arg(0)->Arg(100)->Arg(256);

void rate_of_number(benchmark::State& state) {
  work_dir w;
  std::string csv;
  for (int i = 0; i < 10000; i++)
    csv += "r" + std::to_string(i) + "," + std::to_string(4900000 + i) +
           ",0.0" + std::to_string(i % 10) + "\r\n";
  csv += "default,*,0.50\r\n";
  rates_import_csv(1, str(csv.c_str()));
  str number("491701234567890");
  for (auto _ : state) benchmark::DoNotOptimize(rate_lookup(1, number));
}
BENCHMARK(rate_of_number);

// One period of one of 256 connected charged calls; items per second is
// the periods the application thread sustains (256 calls with 2-s periods
// need 128 a second).
void charging_period(benchmark::State& state) {
  work_dir w;
  constexpr int n = 256;
  std::vector<int> rows;
  std::vector<str> keys;
  for (int i = 0; i < n; i++) {
    int payer = w.new_account();
    users.set(payer, col_credit, str("100000000.00"), true, false);
    std::string key = "p" + std::to_string(i) + "@h";
    int p = calls.new_row(false);
    calls.set_row(p, {{col_id, str(key.c_str())},
                      {col_extension, str(payer, 1)},
                      {col_domain, str(w.domain, 1)},
                      {col_rc, str(payer, 1)},
                      {col_rp, str("0.10")},
                      {col_rd, str("2")},
                      {col_cost, str("0.05")}});
    int leg = calls.new_row(false);
    calls.set_row(leg, {{col_id, str(("l" + key).c_str())},
                        {col_reference, str(key.c_str())}});
    rows.push_back(p);
    keys.push_back(str(key.c_str()));
  }
  int i = 0;
  for (auto _ : state) {
    charge_call(rows[i], keys[i], str::null, false);
    if (++i == n) {
      i = 0;
      srv_queue.clear();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(charging_period)->Unit(benchmark::kMicrosecond);

void card_bodies(benchmark::State& state) {
  str id("a84b4c76e66710@pbx#1"), from("\"Ann\" <sip:201@example.com>;tag=1"),
      to("<sip:800@example.com>");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        soap_calling_card_login(id, id, str("1234@example.com"), from, to));
    benchmark::DoNotOptimize(soap_calling_card_credit(
        id, id, str("1234@example.com"), str("912125551234"), from, to,
        str("p1"), str(), str()));
    benchmark::DoNotOptimize(soap_calling_card_cdr(id, id, str("912125551234"),
                                                   from, to, str("65")));
  }
  state.SetItemsProcessed(3 * state.iterations());
}
BENCHMARK(card_bodies);

void card_reply_parse(benchmark::State& state) {
  str body(
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas."
      "xmlsoap.org/soap/envelope/\"><soap:Body><CallingCardLogin><CallID>"
      "a84b4c76e66710@pbx#1</CallID><Found>true</Found><Credit>25.10</Credit>"
      "<PIN>9876</PIN><From></From></CallingCardLogin></soap:Body>"
      "</soap:Envelope>");
  for (auto _ : state) {
    benchmark::DoNotOptimize(calling_card_reply_parse(body));
    benchmark::DoNotOptimize(calling_card_mask_pins(body));
  }
}
BENCHMARK(card_reply_parse);

}  // namespace

BENCHMARK_MAIN();

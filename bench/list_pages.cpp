// The administration's list pages at size:
//  - html_account_list of a page at positions 0, 2,500 and 4,975 of a
//    domain of 5,000 extensions with registrations for 1,000 of them,
//    beside the first page of a domain of 50 (the ratio shows whether a
//    page's cost depends on the domain's size);
//  - html_page_links over 5,000 aliases; html_domain_list of 1,000 domains;
//  - ajax_suggest_extension of "1" over 5,000 extensions (every one
//    matches; the reply size is a counter);
//  - html_call_list and xml_call_list of 500 calls.
#include "webadmin/list_pages.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench_tables.h"
#include "web/http_session.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/call_list.h"
#include "webadmin/domain_index.h"

namespace {

int add_domain(const std::string& name) {
  int d = domains.new_row(false);
  domains.set(d, col_name, str(name.c_str()), false, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str(name.c_str()), false, false);
  return d;
}

// count extensions named 10000...; the first `registered` with one
// registration each.
void add_extensions(bench_tables& t, int domain, int count, int registered) {
  t.domain = domain;
  for (int i = 0; i < count; i++) {
    int x = extensions.new_row(false);
    extensions.set(x, col_first_name, str("First"), false, false);
    extensions.set(x, col_display_name, str("Last"), false, false);
    int u = t.add_account(t_extensions, std::to_string(10000 + i), x);
    if (i < registered) {
      int r = registrations.new_row(false);
      registrations.set(r, col_tuser, str(u, 1), false, false);
      registrations.set(r, col_www, str("http://10.0.0.1/"), false, false);
    }
  }
  rebuild_domain_index(domain);
}

struct two_domains {
  bench_tables t{"list_pages"};
  int big = add_domain("big.example");
  int small = add_domain("small.example");
  two_domains() {
    add_extensions(t, big, 5000, 1000);
    add_extensions(t, small, 50, 10);
  }
};

two_domains& fixture() {
  static two_domains f;
  return f;
}

void BM_account_page(benchmark::State& state) {
  two_domains& f = fixture();
  bool big = state.range(0) >= 0;
  int skip = big ? static_cast<int>(state.range(0)) : 0;
  http_session s;
  s.level = level_system_admin;
  s.variables[str("domain")] = str(big ? f.big : f.small, 1);
  s.variables[str("skip")] = str(skip, 1);
  list_word_map edit{{t_extensions, str("e.htm")}}, labels;
  size_t bytes = 0;
  for (auto _ : state) {
    str page = html_account_list(s, str("p.htm"), edit, labels);
    bytes = page.length();
    benchmark::DoNotOptimize(page);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
// -1: the 50-alias domain's first page.
BENCHMARK(BM_account_page)->Arg(0)->Arg(2500)->Arg(4975)->Arg(-1);

void BM_page_links(benchmark::State& state) {
  two_domains& f = fixture();
  http_session s;
  s.variables[str("domain")] = str(f.big, 1);
  for (auto _ : state) benchmark::DoNotOptimize(html_page_links(s, str("p")));
}
BENCHMARK(BM_page_links);

void BM_suggest_extension(benchmark::State& state) {
  two_domains& f = fixture();
  str domain(f.big, 1);
  size_t bytes = 0;
  for (auto _ : state) {
    str reply = ajax_suggest_extension(str("1"), domain);
    bytes = reply.length();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_suggest_extension);

void BM_domain_list(benchmark::State& state) {
  bench_tables t("domain_list");
  for (int i = 0; i < 1000; i++)
    add_domain("d" + std::to_string(i) + ".example");
  for (auto _ : state)
    benchmark::DoNotOptimize(html_domain_list(str("p"), str("g"), str("e")));
}
BENCHMARK(BM_domain_list);

void BM_call_lists(benchmark::State& state) {
  bench_tables t("call_list");
  int d = add_domain("calls.example");
  for (int i = 0; i < 500; i++) {
    int c = calls.new_row(false);
    calls.set(c, col_domain, str(d, 1), false, false);
    calls.set(c, col_from, str("\"A\" <sip:201@calls.example>"), false, false);
    calls.set(c, col_to, str("<sip:5551234@calls.example>"), false, false);
    calls.set(c, col_start, str("1236262029.500"), false, false);
    calls.set(c, col_state, str("connected"), false, false);
    calls.set(c, col_stat0, str("x 2048"), false, false);
  }
  bool xml = state.range(0) != 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(xml ? xml_call_list(false, str(), d)
                                 : html_call_list(false, str("p"), d));
}
// 0: the HTML rows, 1: the XML list.
BENCHMARK(BM_call_lists)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

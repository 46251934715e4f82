// Call detail records: write_cdr with delivery for each destination form
// (file, TCP queue, SQL stand-in, SOAP queue) with an empty table, with
// 100,000 existing rows and with 25 rows to prune per record, a burst of 256
// records; template expansion in the three modes; storage blocks of a row
// built from one joined text against 24 separate values.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "records/cdr_destinations.h"
#include "records/cdr_record.h"
#include "records/http_client.h"

namespace {

constexpr int setting_cdr_keep = 97;
constexpr int setting_soap_cdr_adr = 121;
constexpr int setting_cdr_file_name = 148;
constexpr int setting_cdr_format = 155;

struct work_dir {
  std::string path, old;
  work_dir() {
    char t[] = "/tmp/bench_records_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    config_tables_setup();
    int d = domains.new_row(false);
    domains.set(d, col_name, str("example.com"), false, false);
    int u = users.new_row(false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(d, 1), false, false);
    user_alias.set(a, col_name, str("101"), false, false);
    users.set(u, col_alias, str(a, 1), false, false);
    users.set(u, col_domain, str(d, 1), false, false);
  }
  ~work_dir() {
    config_tables_clear();
    web_requests.clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

const char *destinations[] = {"file", "cdr:127.0.0.1:12000",
                              "sql:127.0.0.1:3306", "http://127.0.0.1/cdr"};

void one_record(const str &ts) {
  write_cdr(str("a84b4c76e66710@pbx"), str("extcall"), str("1"), str("en"),
            str("\"Alice\" <sip:101@example.com>;tag=1928301774"),
            str("<sip:5551234@example.com>"), ts, str("1200"), str("3400"),
            str("65000"), str("0"), str("1"), str::null, str::null, str::null,
            str("1"), str::null, str::null, str::null, str("loss=0 jitter=2"),
            str("loss=0 jitter=3"), str::null, str::null, str::null,
            str("192.0.2.7:5060"));
}

void fill_rows(int n, const str &ts) {
  for (int i = 0; i < n; ++i) {
    int r = cdr.new_row(false);
    cdr.set(r, col_ts, ts, false, false);
  }
}

// Arguments: destination form, existing rows, rows to prune per record.
void write_cdr_delivery(benchmark::State &state) {
  work_dir w;
  set_setting_raw(setting_soap_cdr_adr, str(destinations[state.range(0)]));
  set_setting_raw(setting_cdr_file_name, str("cdr/out.csv"));
  str now(static_cast<int>(now_seconds()), 1);
  str old(static_cast<int>(now_seconds()) - 30 * 86400, 1);
  int prune = static_cast<int>(state.range(2));
  if (prune) fill_rows(prune, old);
  fill_rows(static_cast<int>(state.range(1)), now);
  for (auto _ : state) {
    if (prune) {
      state.PauseTiming();
      // Old rows must be the lowest numbers: rebuild the table in order.
      cdr.clear();
      fill_rows(prune, old);
      fill_rows(static_cast<int>(state.range(1)), now);
      state.ResumeTiming();
    }
    one_record(now);
    if (web_requests.size() > 4096) web_requests.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_cdr_delivery)
    ->ArgNames({"form", "rows", "prune"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0});
// Filling 100,000 rows takes long: one run of fixed length each.
BENCHMARK(write_cdr_delivery)
    ->ArgNames({"form", "rows", "prune"})
    ->Args({0, 100000, 0})
    ->Args({1, 100000, 0})
    ->Args({2, 100000, 0})
    ->Args({3, 100000, 0})
    ->Args({1, 0, 25})
    ->Args({1, 1000, 25})
    ->Iterations(300);

// A conference ends: 256 records at once (TCP form).
void write_cdr_burst_256(benchmark::State &state) {
  work_dir w;
  set_setting_raw(setting_soap_cdr_adr, str(destinations[1]));
  str now(static_cast<int>(now_seconds()), 1);
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) one_record(now);
    web_requests.clear();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(write_cdr_burst_256)->Unit(benchmark::kMillisecond)->Iterations(5);

const char *twenty_fields = "$w$i$v$m$l$f$t$F$T$I$x$y$R$r$S$C$A$E$e$c";

cdr_values sample_values() {
  cdr_values v;
  v.call_id = "a84b4c76e66710@pbx";
  v.type = "extcall";
  v.domain = "1";
  v.lang = "en";
  v.from = "\"Alice\" <sip:101@example.com>;tag=1928301774";
  v.to = "<sip:5551234@example.com>";
  v.account = "1";
  v.other_trunk = "1";
  v.timestamp = "1766745600";
  v.wait = "1";
  v.ring = "3";
  v.talk = "65";
  v.hold = "0";
  return v;
}

// Arguments: mode (0 text, 1 file, 2 SQL), template (0 default, 1 twenty).
void template_expansion(benchmark::State &state) {
  work_dir w;
  str format = state.range(1) ? str(twenty_fields) : str("$w$5e$10c$5d");
  cdr_values v = sample_values();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(cdr_expand_line(format, v)); break;
      case 1:
        benchmark::DoNotOptimize(cdr_expand_fields(format, str(","), v));
        break;
      default: benchmark::DoNotOptimize(cdr_sql_insert(format, str("cdr"), v));
    }
  }
}
BENCHMARK(template_expansion)
    ->ArgNames({"mode", "fields20"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1});

// Storage blocks per stored row: write_cdr's joined text against setting
// the 24 values one by one (each a text of its own, as a caller builds them).
void row_blocks(benchmark::State &state) {
  work_dir w;
  set_setting_raw(setting_soap_cdr_adr, str::null);
  str now(static_cast<int>(now_seconds()), 1);
  const str *columns[] = {&col_y,  &col_f,   &col_t,   &col_fu, &col_tu,
                          &col_iu, &col_d,   &col_ts,  &col_dw, &col_dr,
                          &col_dt, &col_dh,  &col_cn,  &col_ca, &col_cc,
                          &col_cs, &col_tt,  &col_ft,  &col_l,  &col_sf,
                          &col_sr, &col_cmc, &col_rec, &col_src};
  int last = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      one_record(now);
      last = cdr.first_row() ? cdr.row_map.rbegin()->first : 0;
    } else {
      last = cdr.new_row(false);
      for (const str *c : columns) {
        std::string text = "value-of-" + std::string(c->data(), c->length());
        cdr.set(last, *c, str(text.c_str()), false, false);
      }
      cdr.save_row(last, true);
    }
    if (cdr.size() > 20000) {
      state.PauseTiming();
      cdr.clear();
      state.ResumeTiming();
    }
  }
  std::set<const void *> blocks;
  for (const str *c : columns) {
    str value = cdr.get(last, *c);
    if (value.block) blocks.insert(value.block);
  }
  state.counters["blocks_per_row"] = static_cast<double>(blocks.size());
}
BENCHMARK(row_blocks)->ArgNames({"separate"})->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

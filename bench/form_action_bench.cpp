// The form action dispatcher and the delimited-text readers:
//  - form_action of a field map of 40 entries whose action is the last of
//    the test order ("delete_call", naming no call), and of one that names
//    no action (the page is served from a disk file either way);
//  - csv_next_line and csv_next_field over 5,000 account lines;
//  - csv_quote of a cell that needs nothing and of one that is quoted.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_tables.h"
#include "config/csv.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/http_session.h"
#include "webadmin/form_actions.h"

namespace {

// 39 fields that name no action, and the 40th.
form_fields field_map(bool with_action) {
  form_fields f;
  for (int i = 0; i < 39; i++)
    f[str(("field" + std::to_string(i)).c_str())] = str("value");
  if (with_action) f[str("delete_call")] = str("0");
  return f;
}

void dispatch(benchmark::State& state, bool with_action) {
  bench_tables t("form_action");
  std::filesystem::create_directories("html");
  std::ofstream("html/page.htm") << "<html>page</html>";
  str saved = web_directory;
  set_web_directory(str("html/"));
  http_session& s = http_sessions[str("benchsession01234567")];
  s.level = level_system_admin;
  s.variables[str("domain")] = str("1");
  str sent;
  for (auto _ : state) {
    form_fields f = field_map(with_action);
    http_request r;
    r.capture = &sent;
    r.request_text = str("POST /page.htm HTTP/1.1\r\nHost: a\r\n\r\n");
    r.session = http_sessions.find(str("benchsession01234567"));
    form_action(r, str("page.htm"), f);
    sent.clear();
  }
  http_sessions.clear();
  web_directory = saved;
}

void BM_dispatch_last_action(benchmark::State& state) { dispatch(state, true); }
void BM_dispatch_no_action(benchmark::State& state) { dispatch(state, false); }

void BM_csv_read_accounts(benchmark::State& state) {
  std::string text = "type;alias;first_name;email_address;password\r\n";
  for (int i = 0; i < 5000; i++)
    text += "extensions;" + std::to_string(10000 + i) + ";\"Name; " +
            std::to_string(i) + "\";u" + std::to_string(i) +
            "@example.com;secret" + std::to_string(i) + "\r\n";
  str all(text.c_str());
  int fields = 0;
  for (auto _ : state) {
    str buffer = all;
    fields = 0;
    while (!buffer.empty()) {
      str record = csv_next_line(buffer, ';');
      while (!record.empty()) {
        benchmark::DoNotOptimize(csv_next_field(record, ';'));
        ++fields;
      }
    }
  }
  state.counters["fields"] = fields;
}

void BM_csv_quote(benchmark::State& state) {
  str cell(state.range(0) ? "Ann \"The Boss\"; Lee" : "Ann Lee");
  for (auto _ : state) benchmark::DoNotOptimize(csv_quote(cell, ';'));
}

}  // namespace

BENCHMARK(BM_dispatch_last_action);
BENCHMARK(BM_dispatch_no_action);
BENCHMARK(BM_csv_read_accounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_csv_quote)->Arg(0)->Arg(1);
BENCHMARK_MAIN();

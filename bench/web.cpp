// The web server's hot paths on a request object without a socket: cutting
// 100 pipelined requests, the dispatch of a static-file request of a
// logged-in session, parse_query_string and html_escape on 64 KB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/request_decoding.h"

namespace {

struct fixture {
  fixture() {
    char t[] = "/tmp/bench_web_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    std::filesystem::create_directories("html");
    std::ofstream("html/style.css") << std::string(4000, 'c');
    settings_assign_defaults();
    config_tables_setup();
    set_web_directory(str("html/"));
    http_sessions[str("abcdefghij0123456789")].level = level_system_admin;
  }
};

fixture& setup() {
  static fixture f;
  return f;
}

const std::string file_request =
    "GET /style.css HTTP/1.1\r\nHost: pbx\r\nUser-Agent: bench\r\n"
    "Cookie: session=abcdefghij0123456789\r\nAccept: */*\r\n\r\n";

void cut_pipelined(benchmark::State& state) {
  setup();
  std::string many;
  for (int i = 0; i < 100; ++i) many += file_request;
  str bytes(many.data(), int(many.size()));
  ctrl_run_mutex.lock();
  for (auto _ : state) {
    str sent;
    http_request r;
    r.capture = &sent;
    r.receive(bytes);
    benchmark::DoNotOptimize(sent.length());
  }
  ctrl_run_mutex.unlock();
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(cut_pipelined);

void static_file_dispatch(benchmark::State& state) {
  setup();
  str message(file_request.data(), int(file_request.size()));
  ctrl_run_mutex.lock();
  str sent;
  http_request r;
  r.capture = &sent;
  for (auto _ : state) {
    sent.clear();
    r.process_request(message);
    benchmark::DoNotOptimize(sent.length());
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(static_file_dispatch);

void query_string_64k(benchmark::State& state) {
  std::string q;
  while (q.size() < 65536)
    q += "name_" + std::to_string(q.size()) + "=a+b%41c&";
  str text(q.data(), int(q.size()));
  for (auto _ : state) {
    std::map<str, str> args;
    parse_query_string(text, args);
    benchmark::DoNotOptimize(args.size());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(q.size()));
}
BENCHMARK(query_string_64k);

void html_escape_64k(benchmark::State& state) {
  std::string t;
  while (t.size() < 65536) t += "  Line <b>&amp; text</b>\r\n";
  str text(t.data(), int(t.size()));
  for (auto _ : state) benchmark::DoNotOptimize(html_escape(text).length());
  state.SetBytesProcessed(state.iterations() * int64_t(t.size()));
}
BENCHMARK(html_escape_64k);

}  // namespace

BENCHMARK_MAIN();

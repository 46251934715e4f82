// The SQL client. Google Benchmark: sql_enqueue with the client idle and
// with the client retrying against a server that refuses connections (it
// must not slow down), and mysql_auth_packet (three SHA-1). With
// "--statements N FILE" the program writes N INSERT statements as
// cdr_sql_insert makes them; with "--deliver FILE ADDRESS" it queues the
// file's statements (one a line) and runs the client until all are
// committed, printing the rate; with "--latency RATE COUNT ADDRESS" it
// queues COUNT statements at RATE a second and prints the median and 99th
// percentile time from sql_enqueue to the commit. bench/sql_vs_mariadb.sh
// runs the last two against MariaDB beside its own client.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/mutex.h"
#include "records/cdr_templates.h"
#include "records/sql_auth.h"
#include "records/sql_client.h"

namespace {

using clock_type = std::chrono::steady_clock;

str statement_text(int i) {
  cdr_values v;
  v.call_id = str::format("bench-%d@127.0.0.1", i);
  v.from = "\"O'Brien\" <sip:201@localhost>;tag=1";
  v.to = "<sip:202@localhost>";
  v.timestamp = "1766745600";
  v.talk = "60";
  return cdr_sql_insert(str("$w$e$c$d$i$f$t"), str("cdr"), v);
}

// No client thread takes the statements; the locks are real.
void enqueue_idle(benchmark::State& state) {
  single_thread_mode = false;
  str address("127.0.0.1:3306");
  str s = statement_text(1);
  int n = 0;
  for (auto _ : state) {
    sql_enqueue(str::null, address, s);
    if (++n == sql_queue_limit - 1) {
      state.PauseTiming();
      sql_client_reset();
      n = 0;
      state.ResumeTiming();
    }
  }
  sql_client_reset();
}
BENCHMARK(enqueue_idle);

// The client thread retries against port 9 of loopback, which refuses.
void enqueue_retrying(benchmark::State& state) {
  single_thread_mode = false;
  std::atomic<bool> stop{false};
  sql_times.backoff_first_ms = 1;
  sql_times.backoff_max_ms = 5;
  std::thread client([&] {
    while (!stop) sql_client_turn(5);
  });
  str address("127.0.0.1:9");
  str s = statement_text(1);
  // 50,000 iterations stay under the queue's bound.
  for (auto _ : state) sql_enqueue(str::null, address, s);
  stop = true;
  client.join();
  sql_client_reset();
}
BENCHMARK(enqueue_retrying)->Iterations(50000);

void auth_packet(benchmark::State& state) {
  mysql_greeting g;
  g.scramble = "ABCDEFGHIJKLMNOPQRST";
  for (auto _ : state)
    benchmark::DoNotOptimize(mysql_auth_packet(g, "cdr", "s3cret"));
}
BENCHMARK(auth_packet);

void login_from_environment() {
  auto set = [](int n, const char* name, const char* fallback) {
    const char* v = getenv(name);
    set_setting_raw(n, str(v ? v : fallback));
  };
  set(setting_mysql_user_name, "SQL_USER", "cdr");
  set(setting_mysql_password, "SQL_PASSWORD", "s3cret");
  set(setting_mysql_db_name, "SQL_DB", "cdrdb");
}

int write_statements(int n, const char* path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < n; ++i) {
    str s = statement_text(i);
    out.write(s.data(), s.length());
    out << ";\n";
  }
  return out ? 0 : 1;
}

int deliver(const char* path, const char* address) {
  login_from_environment();
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == ';') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  auto start = clock_type::now();
  for (const std::string& l : lines)
    sql_enqueue(str::null, str(address),
                str(l.data(), static_cast<int>(l.size())));
  while (sql_undelivered() > 0) sql_client_turn(100);
  double s = std::chrono::duration<double>(clock_type::now() - start).count();
  std::printf("%zu statements in %.3f s: %.0f per second\n", lines.size(), s,
              lines.size() / s);
  return 0;
}

int latency(int rate, int count, const char* address) {
  login_from_environment();
  single_thread_mode = false;
  std::atomic<bool> stop{false};
  std::thread client([&] {
    while (!stop) sql_client_turn(20);
  });
  std::vector<clock_type::time_point> queued(count), stored(count);
  auto start = clock_type::now();
  int sent = 0, done = 0;
  while (done < count) {
    auto now = clock_type::now();
    int due = static_cast<int>(
                  std::chrono::duration<double>(now - start).count() * rate) +
              1;
    while (sent < count && sent < due) {
      queued[sent] = clock_type::now();
      sql_enqueue(str::null, str(address), statement_text(1000000 + sent));
      ++sent;
    }
    // Statements are committed in queue order.
    int delivered = sent - sql_undelivered();
    now = clock_type::now();
    while (done < delivered) stored[done++] = now;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  stop = true;
  client.join();
  std::vector<double> ms;
  for (int i = 0; i < count; ++i)
    ms.push_back(
        std::chrono::duration<double, std::milli>(stored[i] - queued[i])
            .count());
  std::sort(ms.begin(), ms.end());
  std::printf(
      "rate %d/s, %d records: enqueue to commit p50 %.2f ms, p99 "
      "%.2f ms\n",
      rate, count, ms[count / 2], ms[count * 99 / 100]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--statements"))
    return write_statements(std::atoi(argv[2]), argv[3]);
  if (argc == 4 && !std::strcmp(argv[1], "--deliver"))
    return deliver(argv[2], argv[3]);
  if (argc == 5 && !std::strcmp(argv[1], "--latency"))
    return latency(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The HTTP client: requests against a small epoll responder inside the
// program (a fixed 200 with Content-Length on each of 8 ports), to one
// destination (one exchange at a time) and across 8; the client thread's
// CPU time per request, memory taken from the C library per request once
// warm, and the latency from queueing to filing of a lone request. The
// response parser: a 1 KB Content-Length reply, and chunked replies of 1, 4
// and 16 MB arriving in 32 KB reads (the cost per byte should stay flat).
#include "records/http_client.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/run_locks.h"
#include "records/http_response.h"

namespace {

constexpr int responder_ports = 8;
constexpr int first_port = 18931;

// Answers every request head with the same 200; one thread, epoll.
struct responder {
  std::thread thread;
  std::atomic<bool> stop{false};
  int listeners[responder_ports] = {};
  bool ok = true;

  responder() {
    for (int i = 0; i < responder_ports; ++i) {
      int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      int one = 1;
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(first_port + i);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          listen(s, 1024) != 0)
        ok = false;
      listeners[i] = s;
    }
    thread = std::thread([this] { run(); });
  }
  ~responder() {
    stop = true;
    thread.join();
    for (int s : listeners) close(s);
  }
  void run() {
    static const char reply[] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
        "27\r\n\r\n<ok>fixed reply body</ok>\r\n";
    int ep = epoll_create1(0);
    for (int s : listeners) {
      epoll_event e = {};
      e.events = EPOLLIN;
      e.data.fd = s;
      epoll_ctl(ep, EPOLL_CTL_ADD, s, &e);
    }
    std::map<int, std::string> heads;
    epoll_event events[64];
    while (!stop) {
      int n = epoll_wait(ep, events, 64, 50);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (std::find(std::begin(listeners), std::end(listeners), fd) !=
            std::end(listeners)) {
          for (;;) {
            int c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
            if (c < 0) break;
            epoll_event e = {};
            e.events = EPOLLIN;
            e.data.fd = c;
            epoll_ctl(ep, EPOLL_CTL_ADD, c, &e);
          }
          continue;
        }
        char buf[4096];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) {
          heads.erase(fd);
          close(fd);
          continue;
        }
        std::string& h = heads[fd];
        h.append(buf, got);
        if (h.find("\r\n\r\n") != std::string::npos) {
          if (write(fd, reply, sizeof reply - 1) < 0) {
          }
          heads.erase(fd);
          close(fd);
        }
      }
    }
    close(ep);
  }
};

responder& the_responder() {
  static responder r;
  return r;
}

void ignore(const str&, const str&, const str&, int, const str&, const str&) {}

double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Queues `count` requests over `destinations` ports and serves them.
void run_requests(int count, int destinations) {
  ctrl_run_mutex.lock();
  for (int i = 0; i < count; ++i) {
    str address = str::format("127.0.0.1:%d", first_port + i % destinations);
    http_client_request(
        str("b"), str("http"), address, str("/x"), str("POST"), str("<q/>"),
        str("SOAPAction: X\r\nContent-Type: text/xml\r\n"), ignore);
  }
  web_client_serve_queue();
  process_web(0);
  ctrl_run_mutex.unlock();
}

void client_requests(benchmark::State& state) {
  if (!the_responder().ok) {
    state.SkipWithError("the responder's ports are taken");
    return;
  }
  int destinations = static_cast<int>(state.range(0));
  const int batch = 64;
  run_requests(batch, destinations);  // warm
  uint64_t taken = str::allocated_size;
  double cpu = 0;
  for (auto _ : state) {
    double before = thread_cpu_seconds();
    run_requests(batch, destinations);
    cpu += thread_cpu_seconds() - before;
  }
  double requests = static_cast<double>(state.iterations()) * batch;
  state.SetItemsProcessed(static_cast<int64_t>(requests));
  state.counters["cpu_us_per_request"] = cpu / requests * 1e6;
  state.counters["bytes_taken_per_request"] =
      static_cast<double>(str::allocated_size - taken) / requests;
}
BENCHMARK(client_requests)
    ->ArgNames({"destinations"})
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void client_latency(benchmark::State& state) {
  if (!the_responder().ok) {
    state.SkipWithError("the responder's ports are taken");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    run_requests(1, 1);
    us.push_back(std::chrono::duration<double, std::micro>(
                     std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(client_latency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void parse_length_1k(benchmark::State& state) {
  std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
      "Content-Length: 1024\r\n\r\n" +
      std::string(1024, 'x');
  for (auto _ : state) {
    web_response_parser p;
    auto r = p.add(reply.data(), reply.size(), false);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(parse_length_1k);

void parse_chunked(benchmark::State& state) {
  const int64_t size = state.range(0) << 20;
  std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const int chunk = 4096;
  char hex[16];
  snprintf(hex, sizeof hex, "%x\r\n", chunk);
  for (int64_t sent = 0; sent < size; sent += chunk)
    reply += hex + std::string(chunk, 'y') + "\r\n";
  reply += "0\r\n\r\n";
  const size_t read_size = 32768;
  for (auto _ : state) {
    web_response_parser p(web_large_body_limit + 1);
    web_response_parser::result r = web_response_parser::incomplete;
    for (size_t at = 0; at < reply.size(); at += read_size)
      r = p.add(reply.data() + at, std::min(read_size, reply.size() - at),
                false);
    if (r != web_response_parser::complete) state.SkipWithError("incomplete");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(parse_chunked)
    ->ArgNames({"MB"})
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

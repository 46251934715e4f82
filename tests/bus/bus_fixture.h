// Shared pieces of the bus tests: handlers that record what reaches them,
// a saved copy of both dispatch tables, and a worker thread that serves one
// of the real timer queues under its half's big lock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bus/dispatch.h"
#include "bus/queues.h"
#include "foundation/mutex.h"
#include "foundation/timeout.h"

namespace bus_test {

inline std::string s(const str& t) { return std::string(t.data(), t.length()); }

// What the recording handlers saw, in call order. Written by the handler
// (under the big lock of the serving half) and read by the test once the
// drain is over.
inline std::vector<std::string> seen;

inline void record(const str& content) { seen.push_back(s(content)); }

// Restores both tables and empties both queues and their timeouts after
// each test.
class BusTables : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_srv, srv_soap_routes, sizeof saved_srv);
    std::memcpy(saved_ctrl, ctrl_soap_routes, sizeof saved_ctrl);
    seen.clear();
  }
  void TearDown() override {
    std::memcpy(srv_soap_routes, saved_srv, sizeof saved_srv);
    std::memcpy(ctrl_soap_routes, saved_ctrl, sizeof saved_ctrl);
    srv_queue_timeout.clear();
    srv_pacing_timeout.clear();
    srv_pacer.clear();
    ctrl_queue_timeout.clear();
    srv_queue.clear();
    ctrl_queue.clear();
  }
  // Points every route of the table at the recorder.
  static void record_all(soap_route* routes, int n) {
    for (int i = 0; i < n; ++i) routes[i].handler = record;
  }
  static void route(soap_route* routes, int n, const char* name,
                    soap_handler h) {
    for (int i = 0; i < n; ++i)
      if (std::strcmp(routes[i].name, name) == 0) routes[i].handler = h;
  }

  soap_route saved_srv[srv_soap_route_count];
  soap_route saved_ctrl[ctrl_soap_route_count];
};

// Serves one timer queue on a thread of its own, as the half's worker
// thread does, until the fixture stops it.
class queue_worker {
 public:
  queue_worker(timeout_queue& q, mutex& big) : q_(q), big_(big) {
    thread_ = std::thread([this] {
      semaphore sema;
      big_.lock();
      while (!stop_.load()) q_.serve_one(big_, sema);
      big_.unlock();
    });
  }
  ~queue_worker() {
    stop_.store(true);
    timeout poke;
    poke.set(q_, rtimestamp(0), callback());
    thread_.join();
    poke.clear();
  }

 private:
  timeout_queue& q_;
  mutex& big_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Waits (taking big for each look) until pred holds or 5 s pass.
template <class F>
bool wait_for(mutex& big, F pred) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    big.lock();
    bool ok = pred();
    big.unlock();
    if (ok || std::chrono::steady_clock::now() > end) return ok;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace bus_test

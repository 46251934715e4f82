// The waits under load (also built with ThreadSanitizer by
// scripts/sanitize-stress.sh): 50 polls of the three kinds wait again and
// again while one thread changes account and call states about 1,000 times
// a second and another delivers messages. Nothing may be lost: every poll
// answers well before its limit, since its account changes all the time.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "provisioning/web_waits.h"

namespace {

constexpr int poll_limit = 3000;
constexpr int answer_delay_min = 1000;

int stress_seconds() {
  const char* s = std::getenv("DERAVUD_WAIT_STRESS_SECONDS");
  return s ? std::atoi(s) : 2;
}

TEST(WebWaitsStress, NoWakeUpIsLostUnderChanges) {
  single_thread_mode.store(false);
  constexpr int state_polls = 30, call_polls = 10, im_polls = 10;
  constexpr int accounts = 10;
  std::atomic<bool> running{true}, changing{true};
  std::atomic<int> answers{0}, late{0};
  auto poll_loop = [&](int kind, int account) {
    std::set<int> watched{account};
    while (running.load()) {
      ctrl_run_mutex.lock();
      rtimestamp from = rtimestamp::now();
      web_wait_client client;
      if (kind == 0) {
        wait_for_state_change(poll_limit, watched, state_change_token(),
                              client);
      } else if (kind == 1) {
        wait_for_call_state_change(poll_limit, call_state_change_token(),
                                   client);
      } else {
        wait_for_im(poll_limit, account, client);
      }
      int64_t took = (rtimestamp::now() - from).value / 1000000;
      ctrl_run_mutex.unlock();
      ++answers;
      // A lost wake-up waits the whole limit and then the delay.
      if (took >= poll_limit + answer_delay_min) ++late;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < state_polls; ++i)
    threads.emplace_back(poll_loop, 0, 1 + i % accounts);
  for (int i = 0; i < call_polls; ++i) threads.emplace_back(poll_loop, 1, 0);
  for (int i = 0; i < im_polls; ++i)
    threads.emplace_back(poll_loop, 2, 1 + i % accounts);
  std::thread notifier([&] {
    for (int n = 0; changing.load(); ++n) {
      ctrl_run_mutex.lock();
      notify_state_change(1 + n % accounts);
      notify_call_state_change();
      ctrl_run_mutex.unlock();
      ::poll(nullptr, 0, 1);
    }
  });
  std::thread deliverer([&] {
    for (int n = 0; changing.load(); ++n) {
      ctrl_run_mutex.lock();
      deliver_instant_message(1 + n % accounts, str("message"));
      ctrl_run_mutex.unlock();
      ::poll(nullptr, 0, 2);
    }
  });
  ::poll(nullptr, 0, stress_seconds() * 1000);
  running.store(false);
  for (std::thread& t : threads) t.join();  // still woken meanwhile
  changing.store(false);
  notifier.join();
  deliverer.join();
  EXPECT_EQ(late.load(), 0);
  EXPECT_GE(answers.load(), state_polls + call_polls + im_polls);
  EXPECT_EQ(web_waiter_count(), 0);
}

}  // namespace

// The long polls' waits against real threads, with measured times: every
// answer comes 1000 to 1499 ms after its wake-up (a change, a message or
// the limit), here with 100 ms on top for the machine.
#include "provisioning/web_waits.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"

namespace {

constexpr int delay_min = 1000, delay_max = 1499, margin = 100;
constexpr int limit = 2000;

std::string text(const str& t) { return std::string(t.data(), t.length()); }

// The calling thread owns the recursive mutex.
bool owns(mutex& m) {
  return m.m.__data.__owner == int(syscall(SYS_gettid)) && m.depth == 1;
}

void sleep_ms(int ms) { ::poll(nullptr, 0, ms); }

// Waits until the lists hold n records; false after 10 s.
bool waiters_reach(int n) {
  for (int i = 0; i < 10000; ++i) {
    if (web_waiter_count() == n) return true;
    sleep_ms(1);
  }
  return false;
}

int64_t ms_since(rtimestamp from, rtimestamp to) {
  return (to - from).value / 1000000;
}

// One poll on a thread of its own, as a web connection thread runs it.
struct poll_run {
  str result;
  rtimestamp ended;
  bool held_on_return = false;
  std::thread thread;

  void start(std::function<str()> wait) {
    thread = std::thread([this, wait] {
      ctrl_run_mutex.lock();
      result = wait();
      held_on_return = owns(ctrl_run_mutex);
      ended = rtimestamp::now();
      ctrl_run_mutex.unlock();
    });
  }
  void join() { thread.join(); }
};

// What the notifying side does while the poll waits (holding the lock, as
// the application event thread does).
void locked(const std::function<void()>& f) {
  ctrl_run_mutex.lock();
  f();
  ctrl_run_mutex.unlock();
}

class WebWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    single_thread_mode.store(false);
    web_waits_reset_for_test();
    web_waits_set_registered_hook(nullptr);
  }
  void TearDown() override {
    web_waits_set_registered_hook(nullptr);
    EXPECT_EQ(web_waiter_count(), 0);
  }
};

TEST_F(WebWaits, TokensCountTheirOwnChanges) {
  EXPECT_EQ(text(state_change_token()), "0");
  EXPECT_EQ(text(call_state_change_token()), "0");
  locked([] { notify_state_change(7); });
  EXPECT_EQ(text(state_change_token()), "1");
  locked([] {
    for (int i = 0; i < 4; ++i) notify_state_change(8);
  });
  EXPECT_EQ(text(state_change_token()), "5");
  EXPECT_EQ(text(call_state_change_token()), "0");
  locked([] { notify_call_state_change(); });
  EXPECT_EQ(text(call_state_change_token()), "1");
  EXPECT_EQ(text(state_change_token()), "5");
}

// One case: a poll starts, the action runs once it waits, and its answer
// must come between low and high ms after the action (or after the start
// when there is no action).
struct wait_case {
  const char* name;
  std::function<str()> poll;
  std::function<void()> action;  // null: nothing happens meanwhile
  int low, high;
  std::function<std::string()> expected;
  bool from_start = false;  // bounds from the start even with an action
};

std::string current_state() { return text(state_change_token()); }

TEST_F(WebWaits, AnswersComeAfterTheDelay) {
  static const std::set<int> watched{41};
  auto state_poll = [](const std::set<int>& w, bool current) {
    return [&w, current] {
      web_wait_client client;
      str token = current ? state_change_token() : str("stale");
      return wait_for_state_change(limit, w, token, client);
    };
  };
  const wait_case cases[] = {
      {"stale token: the delay only", state_poll(watched, false), nullptr,
       delay_min, delay_max + margin, current_state},
      {"watched account changes", state_poll(watched, true),
       [] { notify_state_change(41); }, delay_min, delay_max + margin,
       current_state},
      {"nothing changes: the limit", state_poll(watched, true), nullptr,
       limit + delay_min, limit + delay_max + margin, current_state},
      {"another account changes", state_poll(watched, true),
       [] { notify_state_change(42); }, limit + delay_min,
       limit + delay_max + margin, current_state, true},
      {"names that name no account",
       [] {
         web_wait_client client;
         return wait_for_state_change(limit, 0, str(" nobody  ghost "),
                                      state_change_token(), client);
       },
       [] { notify_state_change(41); }, limit + delay_min,
       limit + delay_max + margin, current_state, true},
      {"a call state changes",
       [] {
         web_wait_client client;
         return wait_for_call_state_change(limit, call_state_change_token(),
                                           client);
       },
       [] { notify_call_state_change(); }, delay_min, delay_max + margin,
       [] { return text(call_state_change_token()); }},
      {"two messages: the later one",
       [] {
         web_wait_client client;
         return wait_for_im(limit, 41, client);
       },
       [] {
         deliver_instant_message(41, str("first"));
         deliver_instant_message(42, str("not for 41"));
         deliver_instant_message(41, str("second <&>"));
       },
       delay_min, delay_max + margin, [] { return std::string("second <&>"); }},
      {"a message before the poll is lost",
       [] {
         deliver_instant_message(41, str("too early"));  // lock held
         web_wait_client client;
         return wait_for_im(limit, 41, client);
       },
       nullptr, limit + delay_min, limit + delay_max + margin,
       [] { return std::string(); }},
  };
  for (const wait_case& c : cases) {
    SCOPED_TRACE(c.name);
    poll_run run;
    rtimestamp from = rtimestamp::now();
    run.start(c.poll);
    ASSERT_TRUE(!c.action || waiters_reach(1));
    if (c.action) {
      sleep_ms(300);  // the poll really waits
      if (!c.from_start) from = rtimestamp::now();
      locked(c.action);
    }
    run.join();
    int64_t took = ms_since(from, run.ended);
    std::printf("  %-36s %5lld ms (bounds %d..%d)\n", c.name,
                static_cast<long long>(took), c.low, c.high);
    EXPECT_GE(took, c.low);
    EXPECT_LE(took, c.high);
    EXPECT_EQ(text(run.result), c.expected());
    EXPECT_TRUE(run.held_on_return);
  }
}

TEST_F(WebWaits, OneChangeWakesEveryPollWatchingIt) {
  static const std::set<int> a{41}, ab{41, 42};
  poll_run one, two;
  str token = state_change_token();
  for (poll_run* r : {&one, &two}) {
    const std::set<int>& w = r == &one ? a : ab;
    r->start([&w, token] {
      web_wait_client client;
      return wait_for_state_change(5000, w, token, client);
    });
  }
  ASSERT_TRUE(waiters_reach(2));
  rtimestamp from = rtimestamp::now();
  locked([] { notify_state_change(41); });
  one.join();
  two.join();
  for (poll_run* r : {&one, &two}) {
    EXPECT_LE(ms_since(from, r->ended), delay_max + margin);
    EXPECT_EQ(text(r->result), "1");
  }
}

TEST_F(WebWaits, TwoPollsOfOneUserBothGetTheMessage) {
  poll_run one, two;
  for (poll_run* r : {&one, &two})
    r->start([] {
      web_wait_client client;
      return wait_for_im(5000, 41, client);
    });
  ASSERT_TRUE(waiters_reach(2));
  rtimestamp from = rtimestamp::now();
  locked([] { deliver_instant_message(41, str("hello")); });
  one.join();
  two.join();
  for (poll_run* r : {&one, &two}) {
    EXPECT_LE(ms_since(from, r->ended), delay_max + margin);
    EXPECT_EQ(text(r->result), "hello");
  }
}

TEST_F(WebWaits, ChangeBetweenRegistrationAndWaitEndsTheWaitAtOnce) {
  // The change comes after the waiter is listed and before its wait starts.
  web_waits_set_registered_hook(
      [] { locked([] { notify_state_change(41); }); });
  static const std::set<int> watched{41};
  ctrl_run_mutex.lock();
  rtimestamp from = rtimestamp::now();
  web_wait_client client;
  str result = wait_for_state_change(10000, watched, str("0"), client);
  int64_t took = ms_since(from, rtimestamp::now());
  EXPECT_TRUE(owns(ctrl_run_mutex));
  ctrl_run_mutex.unlock();
  EXPECT_GE(took, delay_min);
  EXPECT_LE(took, delay_max + margin);
  EXPECT_EQ(text(result), "1");
}

TEST_F(WebWaits, ClosedClientEndsTheWaitWithoutAnswer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  static const std::set<int> watched{41};
  web_wait_client client{pair[0], false};
  poll_run run;
  run.start([&client] {
    return wait_for_state_change(30000, watched, state_change_token(), client);
  });
  ASSERT_TRUE(waiters_reach(1));
  rtimestamp from = rtimestamp::now();
  ::close(pair[1]);
  run.join();
  // Looked at once a second, then no answer delay.
  EXPECT_LE(ms_since(from, run.ended), 1000 + margin);
  EXPECT_TRUE(client.gone);
  ::close(pair[0]);
}

TEST_F(WebWaits, WaitersReleaseTheApplicationLock) {
  constexpr int n = 50;
  std::vector<std::unique_ptr<poll_run>> runs;
  static const std::set<int> watched{41};
  str token = state_change_token();
  for (int i = 0; i < n; ++i) {
    runs.push_back(std::make_unique<poll_run>());
    runs.back()->start([token] {
      web_wait_client client;
      return wait_for_state_change(60000, watched, token, client);
    });
  }
  ASSERT_TRUE(waiters_reach(n));
  // Every poll has entered its wait, so the lock is free to take.
  ctrl_run_mutex.lock();
  EXPECT_EQ(web_waiter_count(), n);
  notify_state_change(41);
  ctrl_run_mutex.unlock();
  for (auto& r : runs) {
    r->join();
    EXPECT_TRUE(r->held_on_return);
    EXPECT_EQ(text(r->result), "1");
  }
}

}  // namespace

#include "provisioning/web_waits.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <list>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"

namespace {

// A waiting request's record; the semaphore and the watched set belong to
// the request, which takes the record out of its list before they go.
struct state_waiter {
  semaphore* wake;
  const std::set<int>* watched;
};
struct call_state_waiter {
  semaphore* wake;
};
// Copied into the list; the deliverer writes the message.
struct im_waiter {
  semaphore* wake;
  std::set<int> accounts;
  str message;
};

// One family's token: "0" until the first change, then the count.
struct change_token {
  str text = str("0");
  int count = 1;
  void advance() { text = str(count++, 1); }
};

mutex state_mutex;
std::list<state_waiter> state_waiters;
change_token state_token;

mutex call_state_mutex;
std::list<call_state_waiter> call_state_waiters;
change_token call_state_token;

mutex im_mutex;
std::list<im_waiter> im_waiters;

void no_hook() {}
void (*registered_hook)() = no_hook;

// The delay before every answer; drawn under the family's leaf lock.
int answer_delay_ms() { return 1000 + std::rand() % 500; }

// Whole milliseconds until end, rounded up (0 once it has passed).
int64_t ms_until(rtimestamp end) {
  int64_t ns = (end - rtimestamp::now()).value;
  return ns <= 0 ? 0 : (ns + 999999) / 1000000;
}

// Sleeps ms without any lock (poll without descriptors, to the end).
void sleep_ms(int ms) {
  rtimestamp end = rtimestamp::now();
  end += rtimestamp::from_ms(ms);
  for (;;) {
    int64_t left = ms_until(end);
    if (left <= 0) return;
    ::poll(nullptr, 0, int(left));
  }
}

// True when the client has closed (or lost) its connection.
bool client_closed(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits for a signal up to limit_ms, looking at the client at least once a
// second. False (client.gone set) when the client closed meanwhile.
bool wait_watching(semaphore& wake, int limit_ms, web_wait_client& client) {
  rtimestamp end = rtimestamp::now();
  end += rtimestamp::from_ms(std::max(limit_ms, 0));
  for (;;) {
    if (client_closed(client.fd)) {
      client.gone = true;
      return false;
    }
    int64_t left = ms_until(end);
    if (left <= 0) return true;
    if (client.fd >= 0) left = std::min<int64_t>(left, 1000);
    if (wake.wait(int(left)) == 2) return true;
  }
}

// The common road of the two token families: waits when the client's token
// is current, then the delay; returns the token of that moment.
template <typename waiter>
str wait_for_token(mutex& leaf, std::list<waiter>& list,
                   const change_token& token, const str& client_token,
                   waiter record, int limit_ms, web_wait_client& client) {
  ctrl_run_mutex.unlock();
  leaf.lock();
  int delay = answer_delay_ms();
  str result;
  if (token.text == client_token) {
    semaphore wake;
    record.wake = &wake;
    auto it = list.insert(list.begin(), record);
    leaf.unlock();
    registered_hook();
    if (wait_watching(wake, limit_ms, client)) sleep_ms(delay);
    leaf.lock();
    result = token.text;
    list.erase(it);
  } else {
    leaf.unlock();
    sleep_ms(delay);
    leaf.lock();
    result = token.text;
  }
  leaf.unlock();
  ctrl_run_mutex.lock();
  return result;
}

}  // namespace

str wait_for_state_change(int limit_ms, const std::set<int>& watched,
                          const str& token, web_wait_client& client) {
  assert_locked(ctrl_run_mutex, "wait_for_state_change");
  return wait_for_token(state_mutex, state_waiters, state_token, token,
                        state_waiter{nullptr, &watched}, limit_ms, client);
}

void notify_state_change(int account) {
  assert_locked(ctrl_run_mutex, "notify_state_change");
  state_mutex.lock();
  for (const state_waiter& w : state_waiters)
    if (w.watched->count(account)) w.wake->signal();
  state_token.advance();
  state_mutex.unlock();
}

str wait_for_call_state_change(int limit_ms, const str& token,
                               web_wait_client& client) {
  assert_locked(ctrl_run_mutex, "wait_for_call_state_change");
  return wait_for_token(call_state_mutex, call_state_waiters, call_state_token,
                        token, call_state_waiter{nullptr}, limit_ms, client);
}

void notify_call_state_change() {
  assert_locked(ctrl_run_mutex, "notify_call_state_change");
  call_state_mutex.lock();
  for (const call_state_waiter& w : call_state_waiters) w.wake->signal();
  call_state_token.advance();
  call_state_mutex.unlock();
}

str wait_for_im(int limit_ms, int account, web_wait_client& client) {
  assert_locked(ctrl_run_mutex, "wait_for_im");
  ctrl_run_mutex.unlock();
  semaphore wake;
  im_waiter record{&wake, {account}, str()};
  im_mutex.lock();
  int delay = answer_delay_ms();
  auto it = im_waiters.insert(im_waiters.begin(), record);
  im_mutex.unlock();
  registered_hook();
  if (wait_watching(wake, limit_ms, client)) sleep_ms(delay);
  im_mutex.lock();
  str result = it->message;
  im_waiters.erase(it);
  im_mutex.unlock();
  ctrl_run_mutex.lock();
  return result;
}

void deliver_instant_message(int account, const str& text) {
  assert_locked(ctrl_run_mutex, "deliver_instant_message");
  im_mutex.lock();
  for (im_waiter& w : im_waiters) {
    if (!w.accounts.count(account)) continue;
    w.message = text;
    w.wake->signal();
  }
  im_mutex.unlock();
}

str state_change_token() {
  state_mutex.lock();
  str t = state_token.text;
  state_mutex.unlock();
  return t;
}

str call_state_change_token() {
  call_state_mutex.lock();
  str t = call_state_token.text;
  call_state_mutex.unlock();
  return t;
}

int web_waiter_count() {
  int n = 0;
  state_mutex.lock();
  n += int(state_waiters.size());
  state_mutex.unlock();
  call_state_mutex.lock();
  n += int(call_state_waiters.size());
  call_state_mutex.unlock();
  im_mutex.lock();
  n += int(im_waiters.size());
  im_mutex.unlock();
  return n;
}

void web_waits_set_registered_hook(void (*hook)()) {
  registered_hook = hook ? hook : no_hook;
}

void web_waits_reset_for_test() {
  state_mutex.lock();
  state_token = change_token();
  state_mutex.unlock();
  call_state_mutex.lock();
  call_state_token = change_token();
  call_state_mutex.unlock();
}

#include "foundation/guess_wait.h"

#include "foundation/clock.h"

namespace {

// Guards a lock for one scope.
struct held {
  mutex& m;
  explicit held(mutex& x) : m(x) { m.lock(); }
  ~held() { m.unlock(); }
};

}  // namespace

int64_t guess_clock_ms() { return rtimestamp::now().value / 1000000; }

guess_waits::entry* guess_waits::find_live(const str& key, int64_t now_ms) {
  auto it = keys.find(key);
  if (it == keys.end()) return nullptr;
  if (now_ms - it->second.last_ms >= rule.forget_ms) {
    forget(it);
    return nullptr;
  }
  return &it->second;
}

void guess_waits::forget(std::map<str, entry>::iterator it) {
  by_age.erase(it->second.age);
  keys.erase(it);
}

int64_t guess_waits::wait_after(int failures) const {
  if (failures < rule.free_failures) return 0;
  int64_t wait = rule.first_ms;
  for (int i = rule.free_failures; i < failures && wait < rule.cap_ms; ++i)
    wait *= 2;
  return wait > rule.cap_ms ? rule.cap_ms : wait;
}

int64_t guess_waits::wait_ms(const str& key, int64_t now_ms) {
  held h(lock);
  entry* e = find_live(key, now_ms);
  if (!e) return 0;
  int64_t wait = wait_after(e->failures);
  if (wait == 0) return 0;
  int64_t left = e->last_ms + wait - now_ms;
  return left > 0 ? left : 0;
}

int64_t guess_waits::next_wait_ms(const str& key, int64_t now_ms) {
  held h(lock);
  entry* e = find_live(key, now_ms);
  return wait_after(e ? e->failures + 1 : 1);
}

void guess_waits::failed(const str& key, int64_t now_ms) {
  held h(lock);
  entry* e = find_live(key, now_ms);
  if (!e) {
    if (static_cast<int>(keys.size()) >= rule.max_keys && !by_age.empty())
      forget(keys.find(by_age.front()));
    by_age.push_back(key);
    entry fresh;
    fresh.age = std::prev(by_age.end());
    e = &keys.emplace(key, fresh).first->second;
  } else {
    by_age.splice(by_age.end(), by_age, e->age);
  }
  ++e->failures;
  e->last_ms = now_ms;
}

void guess_waits::succeeded(const str& key) {
  held h(lock);
  auto it = keys.find(key);
  if (it != keys.end()) forget(it);
}

int guess_waits::failures(const str& key, int64_t now_ms) {
  held h(lock);
  entry* e = find_live(key, now_ms);
  return e ? e->failures : 0;
}

void guess_waits::clear() {
  held h(lock);
  keys.clear();
  by_age.clear();
}

int guess_waits::size() {
  held h(lock);
  return static_cast<int>(keys.size());
}

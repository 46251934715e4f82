/*
 * Counts failed logins per address and blocks an address that reaches the limit. Records are found
 * by address in a map, while a list keeps the addresses in order of creation for eviction; both
 * must change together, which forget ensures for a single address. login_refused drops a record
 * whose block has ended, so counting then starts afresh.
 */
#include "web/login_guard.h"

#include <list>
#include <map>

#include "foundation/clock.h"
#include "foundation/log.h"

namespace {

struct address_record {
  int failures = 0;
  rtimestamp first;          // first failure of the current window
  rtimestamp blocked_until;  // 0 while not blocked
  // The address's own place in by_age, so forget needs no search.
  std::list<str>::iterator age;
};

std::map<str, address_record> records;
std::list<str> by_age;  // oldest first

void forget(std::map<str, address_record>::iterator it) {
  // Goes first, because the iterator lives in the record erased next.
  by_age.erase(it->second.age);
  records.erase(it);
}

// The table is full: the oldest address not blocked now goes, else the
// one whose block ends first.
void make_room(rtimestamp now) {
  auto soonest = records.end();
  for (const str& address : by_age) {
    auto it = records.find(address);
    rtimestamp until = it->second.blocked_until;
    // Returns at once, since forget erases the list element the loop stands on.
    if (until.value == 0 || now >= until) return forget(it);
    if (soonest == records.end() || until < soonest->second.blocked_until)
      soonest = it;
  }
  if (soonest != records.end()) forget(soonest);
}

}  // namespace

bool login_refused(const str& address) {
  auto it = records.find(address);
  if (it == records.end() || it->second.blocked_until.value == 0) return false;
  rtimestamp now = rtimestamp::now();
  if (now >= it->second.blocked_until) {
    forget(it);
    return false;
  }
  int left = int(rtimestamp::to_s(it->second.blocked_until - now));
  if (log_enabled(log_web, 3))
    log_write(
        log_web, 3,
        str::format("Login attempts from %s refused for %d s", &address, left),
        str::null);
  return true;
}

void login_failed(const str& address) {
  rtimestamp now = rtimestamp::now();
  auto it = records.find(address);
  // The window runs from the first failure and does not slide: failures at 0 s and 899 s count
  // together, one at 900 s starts a new record.
  if (it != records.end() && it->second.blocked_until.value == 0 &&
      now - it->second.first >= rtimestamp::from_s(login_guard_seconds)) {
    forget(it);
    it = records.end();
  }
  if (it == records.end()) {
    if (int(records.size()) >= login_guard_addresses) make_room(now);
    by_age.push_back(address);
    address_record r;
    r.first = now;
    r.age = std::prev(by_age.end());
    it = records.emplace(address, r).first;
  }
  address_record& r = it->second;
  // Failures during a block are counted but do not extend it.
  if (++r.failures >= login_guard_failures && r.blocked_until.value == 0) {
    r.blocked_until = now;
    r.blocked_until += rtimestamp::from_s(login_guard_seconds);
  }
}

void login_guard_clear() {
  records.clear();
  by_age.clear();
}

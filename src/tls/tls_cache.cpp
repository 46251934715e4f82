// The session cache: a map by id and the ids in order of making.
#include "tls/tls_cache.h"

#include <chrono>
#include <deque>
#include <map>

#include "foundation/mutex.h"
#include "tls/tls_random.h"

namespace {

// Keeps resumable sessions in a map and their making times in a queue, both guarded by
// tls_sessions_mutex. A session is added incomplete, becomes visible to tls_cache_find once
// tls_cache_complete has stored its master secret, and leaves through expire, which works from the
// front of the queue.
struct entry {
  tls_cached_session session;
  int64_t made_ms;
};

mutex tls_sessions_mutex{"tls_sessions"};
std::map<str, entry> tls_sessions;
std::deque<std::pair<int64_t, str>> made_order;  // oldest first
int lifetime_ms = tls_session_lifetime * 1000;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Caller holds tls_sessions_mutex.
void expire(int64_t now) {
  while (!made_order.empty() &&
         (now - made_order.front().first >= lifetime_ms ||
          int(made_order.size()) > tls_cache_limit)) {
    auto it = tls_sessions.find(made_order.front().second);
    if (it != tls_sessions.end() &&
        it->second.made_ms == made_order.front().first)
      tls_sessions.erase(it);
    made_order.pop_front();
  }
}

}  // namespace

str tls_cache_add(int suite, bool extended_master) {
  str id = random_session_id(8);
  int64_t now = now_ms();
  tls_sessions_mutex.lock();
  entry& e = tls_sessions[id];
  // Clears whatever an entry under the same id held, so it starts incomplete.
  e.session = tls_cached_session();
  e.session.suite = suite;
  e.session.extended_master = extended_master;
  e.made_ms = now;
  made_order.emplace_back(now, id);
  // Runs after the insertion so that the new entry counts: the 10001st pushes out the oldest.
  expire(now);
  tls_sessions_mutex.unlock();
  return id;
}

bool tls_cache_find(const str& id, tls_cached_session& out) {
  bool found = false;
  int64_t now = now_ms();
  tls_sessions_mutex.lock();
  expire(now);
  auto it = tls_sessions.find(id);
  if (it != tls_sessions.end() && it->second.session.complete) {
    out = it->second.session;
    found = true;
  }
  tls_sessions_mutex.unlock();
  return found;
}

void tls_cache_complete(const str& id, const str& master_secret) {
  tls_sessions_mutex.lock();
  auto it = tls_sessions.find(id);
  if (it != tls_sessions.end()) {
    it->second.session.master_secret = master_secret;
    it->second.session.complete = true;
  }
  tls_sessions_mutex.unlock();
}

int tls_session_count() {
  tls_sessions_mutex.lock();
  expire(now_ms());
  int n = int(tls_sessions.size());
  tls_sessions_mutex.unlock();
  return n;
}

void tls_sessions_clear() {
  tls_sessions_mutex.lock();
  tls_sessions.clear();
  made_order.clear();
  tls_sessions_mutex.unlock();
}

void set_tls_session_lifetime(int seconds) {
  tls_sessions_mutex.lock();
  // Applies to entries already cached too, since expire compares their age with the current value.
  lifetime_ms = seconds * 1000;
  tls_sessions_mutex.unlock();
}

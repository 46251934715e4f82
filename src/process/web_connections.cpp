#include "process/web_connections.h"

#include <sys/socket.h>

#include <deque>
#include <map>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"

namespace {

// Addresses whose pace is remembered before the ones that are done go.
constexpr size_t paced_addresses_kept = 1024;

struct slot {
  int fd = -1;
  str address;
  rtimestamp waiting_since;  // without a complete head since then
  rtimestamp serve_after;    // its turn under the address's pace
  bool answering = false;
};

std::map<int, slot> slots;
std::map<str, int> per_address;
int next_slot = 1;

// Per address, the times its latest connections are served from.
std::map<str, std::deque<rtimestamp>> serve_times;

rtimestamp next_serve_time(const str& address, rtimestamp now) {
  int rate = get_setting(setting_http_rate).to_int();
  if (rate <= 0) return now;
  const rtimestamp second = rtimestamp::from_s(1);
  if (serve_times.size() > paced_addresses_kept) {
    for (auto it = serve_times.begin(); it != serve_times.end();)
      if (it->second.empty() || now - it->second.back() >= second)
        it = serve_times.erase(it);
      else
        ++it;
  }
  std::deque<rtimestamp>& times = serve_times[address];
  while (!times.empty() && now - times.front() >= second) times.pop_front();
  rtimestamp at = now;
  if (int(times.size()) >= rate) {
    at = times[times.size() - rate];
    at += second;
  }
  times.push_back(at);
  return at;
}

void log_limit(const char* format, int count, const str& address) {
  if (!log_enabled(log_general, 3)) return;
  str from = ip_to_text(address, 0);
  log_write(log_general, 3, str::format(format, count, &from), str::null);
}

int table_size() {
  int cap = get_setting(setting_tcpcon_web).to_int();
  return cap > web_connection_table ? cap : web_connection_table;
}

void forget(std::map<int, slot>::iterator it) {
  auto a = per_address.find(it->second.address);
  if (a != per_address.end() && --a->second <= 0) per_address.erase(a);
  slots.erase(it);
}

// Whether a should go before b to make room: one whose turn has not come
// (its address opens more than its pace) first, then the longest waiting.
bool goes_first(const slot& a, const slot& b, rtimestamp now) {
  bool a_early = a.serve_after > now, b_early = b.serve_after > now;
  if (a_early != b_early) return a_early;
  return a.waiting_since < b.waiting_since;
}

// Closes the connection that has waited longest for a head, one held back
// by its address's pace first; false when every one is answering.
bool make_room(rtimestamp now) {
  auto victim = slots.end();
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    if (it->second.answering) continue;
    if (victim == slots.end() || goes_first(it->second, victim->second, now))
      victim = it;
  }
  if (victim == slots.end()) return false;
  log_limit("Web: %d connections, closing the one from %s that waited longest",
            int(slots.size()), victim->second.address);
  // Its thread wakes up, sees the end and leaves.
  shutdown(victim->second.fd, SHUT_RDWR);
  forget(victim);
  return true;
}

}  // namespace

int web_connection_enter(const tcp_connection& connection, rtimestamp now,
                         rtimestamp& serve_after) {
  str address = connection.remote_address().address;
  auto a = per_address.find(address);
  int from_address = a == per_address.end() ? 0 : a->second;
  if (from_address >= web_connections_per_address) {
    log_limit("Web: %d connections from %s, closing the new one", from_address,
              address);
    return 0;
  }
  if (int(slots.size()) >= table_size() && !make_room(now)) {
    log_limit("Web: %d connections, closing the one from %s", int(slots.size()),
              address);
    return 0;
  }
  int number = next_slot++;
  if (next_slot <= 0) next_slot = 1;
  slot& s = slots[number];
  s.fd = connection.fd();
  s.address = address;
  serve_after = next_serve_time(address, now);
  s.serve_after = serve_after;
  s.waiting_since = now;
  ++per_address[address];
  return number;
}

void web_connection_state(int number, bool answering, bool head_done) {
  auto it = slots.find(number);
  if (it == slots.end()) return;
  it->second.answering = answering;
  if (head_done) it->second.waiting_since = rtimestamp::now();
}

bool web_connection_live(int number) { return slots.count(number) != 0; }

void web_connection_leave(int number) {
  auto it = slots.find(number);
  if (it != slots.end()) forget(it);
}

int web_connection_count() { return int(slots.size()); }

int web_connections_from(const str& address) {
  auto a = per_address.find(address);
  return a == per_address.end() ? 0 : a->second;
}

void web_connections_clear() {
  slots.clear();
  per_address.clear();
  serve_times.clear();
}

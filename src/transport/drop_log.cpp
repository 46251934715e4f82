#include "transport/drop_log.h"

#include <mutex>
#include <unordered_map>

namespace {

struct drop_window {
  rtimestamp start;
  int count = 0;
};

struct str_hash {
  size_t operator()(const str& s) const {
    size_t h = 1469598103934665603ull;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (int i = 0, n = s.length(); i < n; ++i)
      h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
};

std::mutex windows_mutex;
std::unordered_map<str, drop_window, str_hash> windows;

const rtimestamp window_length = rtimestamp::from_s(drop_log_window_s);

void make_room(rtimestamp now) {
  for (auto it = windows.begin(); it != windows.end();) {
    if (now - it->second.start >= window_length)
      it = windows.erase(it);
    else
      ++it;
  }
  if (windows.size() >= size_t(drop_log_sources)) windows.clear();
}

}  // namespace

drop_log_verdict drop_log_check(const str& source_address, rtimestamp now) {
  std::lock_guard<std::mutex> hold(windows_mutex);
  auto it = windows.find(source_address);
  if (it == windows.end()) {
    if (windows.size() >= size_t(drop_log_sources)) make_room(now);
    it = windows.emplace(source_address, drop_window{now, 0}).first;
  }
  drop_window& w = it->second;
  if (now - w.start >= window_length) w = drop_window{now, 0};
  ++w.count;
  if (w.count <= drop_log_lines) return drop_log_write;
  return w.count == drop_log_lines + 1 ? drop_log_announce : drop_log_silent;
}

void drop_log_reset() {
  std::lock_guard<std::mutex> hold(windows_mutex);
  windows.clear();
}

#include "transport/request_limits.h"

#include <map>

namespace {

struct flood_window {
  rtimestamp start;
  int count = 0;
};

std::map<str, flood_window> flood_windows;
// When the map was last swept of windows that ended.
rtimestamp last_sweep;

const rtimestamp flood_window_length = rtimestamp::from_s(1);

}  // namespace

bool invite_flood_refused(const str& source_address, int limit,
                          rtimestamp now) {
  if (limit <= 0) return false;
  if (now - last_sweep >= flood_window_length) {
    for (auto it = flood_windows.begin(); it != flood_windows.end();) {
      if (now - it->second.start >= flood_window_length)
        it = flood_windows.erase(it);
      else
        ++it;
    }
    last_sweep = now;
  }
  flood_window& w = flood_windows[source_address];
  if (w.count == 0 || now - w.start >= flood_window_length) {
    w.start = now;
    w.count = 0;
  }
  ++w.count;
  return w.count > limit;
}

bool cpu_limit_refused(int load_percent, int limit) {
  if (limit <= 0 || limit >= 100) return false;
  return load_percent > limit;
}

void invite_flood_reset() {
  flood_windows.clear();
  last_sweep = rtimestamp();
}

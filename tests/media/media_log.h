// Log capture for the media tests: level 9, every category on, or only the
// one given (so a counted line proves its category too).
#pragma once

#include <string>
#include <vector>

#include "foundation/log.h"

namespace media_test {

inline void log_capture_start(int only_category = -1) {
  log_reset_state();
  log_up = true;
  set_log_level(9);
  set_log_length(-1);
  for (int c = 0; c < log_category_count; ++c)
    set_log_category(c, only_category < 0 || c == only_category);
}

inline void log_capture_stop() { log_reset_state(); }

inline std::string text_of(const str& s) {
  return std::string(s.data(), s.length());
}

// Number of entries with that text at that level.
inline int log_count(const std::string& text, int level) {
  int n = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (text_of(e.text) == text && e.level == level) ++n;
  log_mutex.unlock();
  return n;
}

inline std::vector<std::string> log_texts() {
  std::vector<std::string> out;
  log_mutex.lock();
  for (const log_entry& e : log_entries) out.push_back(text_of(e.text));
  log_mutex.unlock();
  return out;
}

}  // namespace media_test

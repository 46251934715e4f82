#include "foundation/log.h"

std::atomic<bool> log_up{false};
std::atomic<int> log_global_level{0};
std::atomic<bool> log_categories[log_category_count] = {
    true,  false, false, false, false, false, false,
    false, false, false, false, false, false, false};

mutex log_mutex;
std::deque<log_entry> log_entries;
std::deque<log_entry> log_pending;
semaphore log_sema;
int log_length = 100;
str log_filename_pattern;
bool log_stderr_copy = false;

namespace {

// Repetition state, under log_mutex.
str last_text;
str last_extra;
int repeat_count = 0;
int repeat_level = 0;

void append_entry(int level, const str& text, const str& extra) {
  assert_locked(log_mutex, "append_entry");
  log_entry e;
  e.level = level;
  e.time = time_ms_now();
  e.text = text;
  e.extra = extra;
  log_entries.push_back(e);
  if (log_length >= 0)
    while (log_entries.size() > static_cast<size_t>(log_length))
      log_entries.pop_front();
  log_pending.push_back(std::move(e));
  log_sema.signal();
}

const char hex_digits[] = "0123456789abcdef";

// Appends the escape of one byte (or the byte itself when printable).
void escape_byte(str& out, unsigned char c) {
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c >= 32 && c <= 126) {
    out += char(c);
    return;
  }
  out += "\\x";
  out += hex_digits[c >> 4];
  out += hex_digits[c & 15];
}

bool has_control_byte(const str& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (int i = 0, n = text.length(); i < n; ++i)
    if (p[i] < 32 || p[i] > 126) return true;
  return false;
}

// The text with its control bytes and bytes above 126 escaped, every other
// byte as it is.
str escape_controls(const str& text) {
  str out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (int i = 0, n = text.length(); i < n; ++i) {
    if (p[i] < 32 || p[i] > 126)
      escape_byte(out, p[i]);
    else
      out += char(p[i]);
  }
  return out;
}

}  // namespace

str log_escape(const str& text, int max_bytes) {
  int n = text.length();
  int kept = max_bytes >= 0 && n > max_bytes ? max_bytes : n;
  str out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (int i = 0; i < kept; ++i) escape_byte(out, p[i]);
  if (kept < n) out += str::format("... (%d bytes)", n);
  return out;
}

void log_write(int category, int level, const str& text_in, const str& extra) {
  str text = has_control_byte(text_in) ? escape_controls(text_in) : text_in;
  log_mutex.lock();
  if (text == last_text && extra == last_extra) {
    ++repeat_count;
    repeat_level = level;
    log_mutex.unlock();
    return;
  }
  last_text = text;
  last_extra = extra;
  if (repeat_count > 0) {
    append_entry(
        repeat_level,
        str::format("Last message repeated %d times", repeat_count + 1),
        str::null);
    repeat_count = 0;
  }
  append_entry(level, text, extra);
  log_mutex.unlock();
}

void set_log_level(int level) {
  log_global_level.store(level, std::memory_order_relaxed);
}

void set_log_length(int length) {
  log_mutex.lock();
  log_length = length;
  log_mutex.unlock();
}

void set_log_stderr(bool on) {
  log_mutex.lock();
  log_stderr_copy = on;
  log_mutex.unlock();
}

void set_log_category(int category, bool on) {
  if (category < 0 || category >= log_category_count) return;
  log_categories[category].store(on, std::memory_order_relaxed);
}

void set_log_filename(const str& pattern) {
  log_mutex.lock();
  log_filename_pattern = pattern;
  log_mutex.unlock();
}

int log_entry_count() {
  log_mutex.lock();
  int n = static_cast<int>(log_entries.size());
  log_mutex.unlock();
  return n;
}

void log_reset_state() {
  log_up.store(false);
  log_global_level.store(0);
  for (int i = 0; i < log_category_count; ++i) log_categories[i].store(i == 0);
  log_mutex.lock();
  log_entries.clear();
  log_pending.clear();
  log_length = 100;
  log_filename_pattern = str::null;
  log_stderr_copy = false;
  last_text = str::null;
  last_extra = str::null;
  repeat_count = 0;
  repeat_level = 0;
  log_mutex.unlock();
}

void log_clock_precision() {
  if (log_enabled(log_general, 8))
    log_write(
        log_general, 8,
        str::format("Scheduler precision is %d us", rtimestamp::cpu_offset_us),
        str::null);
}

// The log: filter by category and level, folding of repeated messages, the
// in-memory list of the latest entries and the queue that the log writer
// thread drains into the log file and the error stream.
//
// Call sites test log_enabled first and build their text only when it says
// yes:
//   if (log_enabled(log_sip, 3))
//     log_write(log_sip, 3, str::format("x %s", &a), str::null);
#pragma once

#include <atomic>
#include <deque>

#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

// One accepted message.
struct log_entry {
  int level = 0;  // 0 most important .. 9 most detailed
  time_ms time;   // wall clock when the entry was made
  str text;
  str extra;  // attached block (a whole SIP message, ...); empty if none
};

// Number of category switches; a category outside 0 .. log_category_count-1
// is always on.
constexpr int log_category_count = 14;

// The categories. Each is switched by its setting log_event_<name>; the
// HTTP client by log_event_web.
constexpr int log_general = 0;
constexpr int log_sip = 1;
constexpr int log_media = 2;
constexpr int log_app = 3;  // call control and the call services
constexpr int log_email = 4;
constexpr int log_web = 5;
constexpr int log_register = 6;
constexpr int log_snmp = 7;
constexpr int log_trunk = 8;
constexpr int log_soap = 9;
constexpr int log_tftp = 10;
constexpr int log_http_client = 11;
constexpr int log_pstn = 12;
constexpr int log_sql = 13;

// Set by the start-up once the process is a daemon and the clocks are set up;
// nothing is logged while it is false. Read without a lock.
extern std::atomic<bool> log_up;
// The global level: messages above it are dropped. 0 at program start.
// Read it with log_level(), set it with set_log_level.
extern std::atomic<int> log_global_level;
// The category switches; only category 0 is on at program start.
extern std::atomic<bool> log_categories[log_category_count];

// Guards everything below (and the repetition state inside log.cpp). Leaf
// lock: while it is held only the allocator locks and the semaphore's own mutex
// are taken (the writer also reads settings; see the writer).
extern mutex log_mutex;
// The latest entries, oldest first, at most log_length of them.
extern std::deque<log_entry> log_entries;
// Entries not yet written by the writer thread, oldest first, no limit. Only
// the writer removes entries from it.
extern std::deque<log_entry> log_pending;
// Signalled once per entry appended to log_pending; wakes the writer.
extern semaphore log_sema;
// Most entries log_entries keeps (negative: no limit). 100 at program start.
extern int log_length;
// File name pattern of the log file ("$" is replaced by the date); empty
// means no file. The writer reads it with each entry.
extern str log_filename_pattern;
// Copy every entry to the error stream (foreground mode).
extern bool log_stderr_copy;

// The global level.
inline int log_level() {
  return log_global_level.load(std::memory_order_relaxed);
}

// True when log_up is set, the category is on (or outside 0..13) and level
// is not above the global level. Takes no lock and allocates nothing.
inline bool log_enabled(int category, int level) {
  if (!log_up.load(std::memory_order_relaxed)) return false;
  if (level > log_global_level.load(std::memory_order_relaxed)) return false;
  if (category >= 0 && category < log_category_count &&
      !log_categories[category].load(std::memory_order_relaxed))
    return false;
  return true;
}

// Text from outside (a datagram, a header value, a name) made fit for the
// log: backslash, CR, LF and tab as "\\", "\r", "\n", "\t", every other
// byte below 32 or above 126 as "\xHH"; only the first max_bytes input bytes
// are kept, and a cut text ends in "... (N bytes)" with the whole length.
str log_escape(const str& text, int max_bytes);

// Longest outside text a log line or its extra carries.
constexpr int log_outside_text_bytes = 1024;

// Records a message (under log_mutex). A message equal in text and extra to
// the previous one is only counted; the next different message is preceded
// by "Last message repeated N times" at the level of the last repetition.
// Control bytes and bytes above 126 of the text (not of the extra) are
// written as log_escape writes them, so that one entry never spans lines
// and text from outside cannot pass for another byte sequence. Does not test
// log_enabled itself. Pass str::null as extra when there is
// none.
void log_write(int category, int level, const str& text, const str& extra);

// Setters of the global state; set_log_length, set_log_stderr and
// set_log_filename take log_mutex.
void set_log_level(int level);
void set_log_length(int length);
void set_log_stderr(bool on);
// Sets one category switch; a category outside 0..13 is ignored.
void set_log_category(int category, bool on);
void set_log_filename(const str& pattern);

// Number of entries in log_entries, counted under log_mutex.
int log_entry_count();

// Puts the whole log state back to what it is at program start: log_up
// false, level 0, only category 0 on, both lists and the repetition state
// empty, length 100, no file pattern, no error-stream copy. For tests.
void log_reset_state();

// Logs "Scheduler precision is %d us" (rtimestamp::cpu_offset_us) at category
// 0, level 8.
void log_clock_precision();

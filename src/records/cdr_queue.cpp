#include "records/cdr_queue.h"

#include <deque>

#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

constexpr int lost_log_interval_s = 60;

// A cdr row to store (file empty) or a line for a file destination.
struct waiting_record {
  int row = 0;
  str file;
  str line;
};

std::deque<waiting_record> waiting;
int lines_waiting = 0;
int lost_since_line = 0;
rtimestamp last_lost_line;

// Whether the row's file is stored (or there is nothing left to store).
bool store_row(int row, bool notify) {
  if (!cdr.row_exists(row)) return true;  // pruned meanwhile
  cdr.save_row(row, notify);
  auto it = cdr.row_map.find(row);
  return it == cdr.row_map.end() || !it->second.modified;
}

bool keep(waiting_record r) {
  if (int(waiting.size()) >= cdr_queue_limit) {
    ++lost_since_line;
    rtimestamp now = rtimestamp::now();
    if (last_lost_line.is_zero() ||
        now - last_lost_line >= rtimestamp::from_s(lost_log_interval_s)) {
      last_lost_line = now;
      if (log_enabled(log_general, 0))
        log_write(log_general, 0,
                  str::format("Call records: %d are waiting for the disk; %d "
                              "more could not be kept and are lost",
                              cdr_queue_limit, lost_since_line),
                  str::null);
      lost_since_line = 0;
    }
    return false;
  }
  if (!r.file.empty()) ++lines_waiting;
  waiting.push_back(std::move(r));
  return true;
}

}  // namespace

void cdr_queue_save_row(int row) {
  if (!waiting.empty()) cdr_queue_flush();
  if (store_row(row, true)) return;
  keep(waiting_record{row, str(), str()});
}

bool cdr_queue_append(const str& file, const str& line) {
  if (lines_waiting > 0) cdr_queue_flush();
  if (lines_waiting == 0 && append_file(line, file)) return true;
  return keep(waiting_record{0, file, line});
}

void cdr_queue_flush() {
  while (!waiting.empty()) {
    waiting_record& r = waiting.front();
    if (r.file.empty()) {
      if (!store_row(r.row, false)) return;
    } else {
      if (!append_file(r.line, r.file)) return;
      --lines_waiting;
    }
    waiting.pop_front();
  }
}

int cdr_queue_size() { return int(waiting.size()); }

void cdr_queue_clear() {
  waiting.clear();
  lines_waiting = 0;
  lost_since_line = 0;
  last_lost_line.clear();
}

#include "foundation/object_report.h"

#include <vector>

namespace {

struct report_line {
  const char* label;
  int (*count)();
};

std::vector<report_line>& report_lines() {
  static std::vector<report_line>* lines = new std::vector<report_line>;
  return *lines;
}

}  // namespace

void object_report_add(const char* label, int (*count)()) {
  report_lines().push_back({label, count});
}

void object_report_clear() { report_lines().clear(); }

str object_report() {
  str out;
  for (const report_line& line : report_lines())
    out += str::format("%S: %d\r\n", line.label, line.count());
  return out;
}

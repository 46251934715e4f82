#include "foundation/stand_in_log.h"

#include "foundation/log.h"

void log_stand_in(int category, const char* name,
                  std::initializer_list<str> args) {
  if (!log_enabled(category, 9)) return;
  str n(name), joined;
  bool first = true;
  for (const str& a : args) {
    if (!first) joined += '|';
    joined += a;
    first = false;
  }
  log_write(category, 9, str::format("Stand-in %s: %s", &n, &joined),
            str::null);
}

str stand_in_number(int v) { return str(v, 1); }
str stand_in_flag(bool v) { return v ? str::t : str::f; }

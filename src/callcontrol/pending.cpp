// Stand-ins until call control is built.
#include "callcontrol/co_lines.h"
#include "callcontrol/global_number.h"

// No CO line is ever seized.
void release_co_line(int) {}
void co_lines_expire_all() {}

// No number rules yet: numbers are left as dialled.
str format_global_number(const str&, const str&, const str& number) {
  return number;
}

/*
 * Compares each listed column with the value first read, so that a call whose columns are
 * unchanged costs no save.
 */
#include "callcontrol/call_columns.h"

#include "config/schema.h"

bool write_changed_call_columns(
    int row, std::initializer_list<call_column_value> columns, bool notify) {
  bool changed = false;
  for (const call_column_value& c : columns) {
    if (c.value == c.loaded) continue;
    calls.set(row, c.column, c.value, false, false);
    changed = true;
  }
  if (changed) calls.save_row(row, notify);
  return changed;
}

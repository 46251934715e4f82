// Writing back the columns of a call's row that an application object read
// when it was built and may have changed since: only the changed ones are
// set, and the row is saved once. Caller holds ctrl_run_mutex.
#pragma once

#include <initializer_list>

#include "foundation/str.h"

// One column of a calls row: its name, its value now and the value read.
// The references must outlive the call that takes the entry.
struct call_column_value {
  const str& column;
  const str& value;
  const str& loaded;
};

// Sets, without saving, every listed column whose value differs from the one
// read, in list order; then, when any was set, saves the row once
// (save_row(row, notify)). Returns whether it saved.
bool write_changed_call_columns(
    int row, std::initializer_list<call_column_value> columns, bool notify);

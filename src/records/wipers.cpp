#include "records/wipers.h"

#include "config/schema.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

const str context_record("record");

// Row values name the files: nothing outside the working folder is removed.
void remove_wiped_file(const str& name) {
  if (name.empty()) return;
  if (name[0] == '/' || path_has_parent_or_nul(name)) {
    if (log_enabled(log_general, 1))
      log_write(log_general, 1,
                str::format("Wiper: Refusing file name %s", &name), str::null);
    return;
  }
  remove_file(name);
}

}  // namespace

void wiper_add(const str& context, const str& file) {
  int row = wipers.find(col_name, file);
  if (!row) {
    row = wipers.new_row(false);
    if (!row) return;
    wipers.set(row, col_name, file, false, false);
  }
  wipers.set(row, col_context, context, true, false);
}

void wiper_delete_context(const str& context) {
  for (int row : wipers.select(col_context, context, table::all, 0, false)) {
    remove_wiped_file(wipers.get(row, col_name));
    wipers.delete_row(row);
  }
}

void wiper_run() {
  for (int row : wipers.rows(table::all, 0, false)) {
    if (wipers.get(row, col_context) != context_record)
      remove_wiped_file(wipers.get(row, col_name));
    wipers.delete_row(row);
  }
}

#include "web/table_reference.h"

#include "config/schema.h"
#include "foundation/constants.h"

str resolve_table_reference(http_session& session, const str& reference) {
  str table_name = reference.field(0, ':');
  str column = reference.field(1, ':');
  str row_variable = reference.field(2, ':');
  int row;
  if (row_variable.empty()) {
    int account = session.variable_int(c_id);
    if (account == 0) return str();
    row = users.get(account, col_id).to_int();
    table_name = users.get(account, col_type);
  } else {
    row = session.variable_int(row_variable);
  }
  if (row <= 0 || !config_table_exists(table_name)) return str();
  return config_table_by_name(table_name).get(row, column);
}

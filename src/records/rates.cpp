#include "records/rates.h"

#include "config/csv.h"
#include "config/schema.h"
#include "records/money.h"

namespace {

str trunk_text(int trunk) { return str(trunk, 1); }

bool valid_prefix(const str& prefix) {
  if (prefix == str("*")) return true;
  if (!prefix.empty() && prefix[0] == '+') return prefix.substr(1).is_number();
  return prefix.is_number();
}

// The export writes such a field unquoted: it would split the line.
bool has_line_break(const str& field) {
  for (int i = 0; i < field.length(); i++)
    if (field[i] == '\r' || field[i] == '\n') return true;
  return false;
}

}  // namespace

str rates_export_csv(int trunk) {
  str out;
  if (trunk <= 0) return out;
  for (int row :
       rates.select(col_trunk, trunk_text(trunk), table::all, 0, false)) {
    str period = rates.get(row, col_period);
    str upfront = rates.get(row, col_upfront);
    out += csv_quote(rates.get(row, col_name), ',');
    out += ',';
    out += csv_quote(rates.get(row, col_prefix), ',');
    out += ',';
    out += csv_quote(rates.get(row, col_price), ',');
    if (!period.empty() || !upfront.empty()) {
      out += ',';
      out += csv_quote(period, ',');
    }
    if (!upfront.empty()) {
      out += ',';
      out += csv_quote(upfront, ',');
    }
    out += str("\r\n");
  }
  return out;
}

void rates_clear(int trunk) {
  if (trunk > 0) rates.delete_rows(col_trunk, trunk_text(trunk));
}

void rates_import_csv(int trunk, const str& text) {
  if (trunk <= 0) return;
  str buffer = text;
  while (!buffer.empty()) {
    str line = csv_next_line(buffer, ',');
    str name = csv_next_field(line, ',');
    str prefix = csv_next_field(line, ',');
    str price = csv_next_field(line, ',');
    str period = csv_next_field(line, ',');
    str upfront = csv_next_field(line, ',');
    if (!valid_prefix(prefix) || !money_text_valid(price)) continue;
    if (has_line_break(name) || has_line_break(period)) continue;
    if (!upfront.empty() && !money_text_valid(upfront)) continue;
    int row = rates.new_row(false);
    if (row == 0) return;
    rates.set_row(row, {{col_trunk, trunk_text(trunk)},
                        {col_name, name},
                        {col_prefix, prefix},
                        {col_price, price},
                        {col_period, period},
                        {col_upfront, upfront}});
    rates.save_row(row, true);
  }
}

bool rates_enabled(int trunk) {
  return trunk > 0 && rates.count(col_trunk, trunk_text(trunk)) > 0;
}

int rate_lookup(int trunk, const str& number) {
  if (trunk <= 0) return 0;
  str t = trunk_text(trunk);
  for (int n = number.length(); n >= 1; n--) {
    int row = rates.find2(col_prefix, number.left(n), col_trunk, t);
    if (row) return row;
  }
  return rates.find2(col_prefix, str("*"), col_trunk, t);
}

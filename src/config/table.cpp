#include "config/table.h"

#include "foundation/log.h"
#include "foundation/run_locks.h"

void value_index::insert(const str& value, int row) {
  // A multimap inserts after the existing entries of an equal key.
  by_row[row] = by_value.insert(entries::value_type(value, row));
}

void value_index::remove(int row) {
  auto it = by_row.find(row);
  if (it == by_row.end()) return;
  by_value.erase(it->second);
  by_row.erase(it);
}

void value_index::update(int row, const str& value) {
  auto it = by_row.find(row);
  if (it == by_row.end()) {
    insert(value, row);
    return;
  }
  // Reuse the entry's node: it goes after the entries of its new value.
  auto node = by_value.extract(it->second);
  node.key() = value;
  it->second = by_value.insert(std::move(node));
}

void value_index::clear() {
  by_row.clear();
  by_value.clear();
}

void no_table_change(table&, int) {}

table::table(bool persistent, bool counter_in_memory)
    : persistent(persistent), counter_in_memory(counter_in_memory) {}

void table::add_column(const str& column, bool indexed) {
  if (column.empty()) return;
  auto it = column_map.find(column);
  if (it == column_map.end()) {
    int number = (int)column_map.size();
    column_map[column] = number;
    for (auto& r : row_map) r.second.values.resize(number + 1);
    if (indexed) build_index(number);
    return;
  }
  int number = it->second;
  bool has = indexes.count(number) != 0;
  if (indexed && !has)
    build_index(number);
  else if (!indexed && has)
    indexes.erase(number);
}

void table::build_index(int column) {
  value_index& idx = indexes[column];
  idx.clear();
  for (auto& r : row_map) idx.insert(r.second.values[column], r.first);
}

int table::column_index(const str& column) const {
  auto it = column_map.find(column);
  return it == column_map.end() ? -1 : it->second;
}

int table::first_row() const {
  return row_map.empty() ? 0 : row_map.begin()->first;
}

str table::debug_info() const {
  return str::format("idx=%d size=%d", next_row, size());
}

const value_index* table::index_of(int column) const {
  auto it = indexes.find(column);
  return it == indexes.end() ? nullptr : &it->second;
}

str table::get(int row, const str& column) const {
  assert_locked(ctrl_run_mutex, "table::get");
  auto r = row_map.find(row);
  if (r == row_map.end()) return str::null;
  int c = column_index(column);
  if (c < 0) return str::null;
  return r->second.values[c];
}

void table::get_row(int row, row_values& out) const {
  auto r = row_map.find(row);
  if (r == row_map.end()) {
    out.clear();
    return;
  }
  const std::vector<str>& values = r->second.values;
  // A map filled from this table before holds the same names: reuse it.
  bool same = out.size() == column_map.size();
  auto c = column_map.begin();
  for (auto o = out.begin(); same && o != out.end(); ++o, ++c)
    same = o->first == c->first;
  if (same) {
    auto o = out.begin();
    for (auto& col : column_map) (o++)->second = values[col.second];
    return;
  }
  out.clear();
  for (auto& col : column_map)
    out.emplace_hint(out.end(), col.first, values[col.second]);
}

table_row& table::create_row(int row) {
  table_row& r = row_map[row];
  r.modified = false;
  r.values.assign(column_map.size(), str::null);
  return r;
}

void table::set(int row, const str& column, const str& value, bool save,
                bool notify) {
  if (row <= 0) return;
  int c = column_index(column);
  if (c < 0) return;
  auto it = row_map.find(row);
  if (it != row_map.end()) {
    table_row& r = it->second;
    if (!r.modified && r.values[c] != value) r.modified = true;
    r.values[c] = value;
    auto idx = indexes.find(c);
    if (idx != indexes.end()) idx->second.update(row, value);
  } else if (auto_create) {
    // The highest number would leave no number for the next row.
    if (row == all) return;
    if (row >= next_row) {
      next_row = row + 1;
      write_counter();
    }
    table_row& r = create_row(row);
    r.modified = !value.empty();
    r.values[c] = value;
    for (auto& idx : indexes)
      idx.second.insert(idx.first == c ? value : str::null, row);
  } else {
    if (log_enabled(log_general, 2))
      log_write(log_general, 2,
                str("Writing to row that does not exist, ignoring request"),
                str::null);
    return;
  }
  if (save) save_row(row, notify);
}

void table::set_row(int row, const row_values& values) {
  for (auto& v : values)
    if (has_column(v.first)) set(row, v.first, v.second, false, false);
}

int table::new_row(bool save) {
  if (next_row >= all) {
    if (log_enabled(log_general, 0))
      log_write(log_general, 0,
                str::format("Table %s has no row number left", &name),
                str::null);
    return 0;
  }
  int row = next_row;
  next_row++;
  table_row& r = create_row(row);
  r.modified = save;
  write_counter();
  for (auto& idx : indexes) idx.second.insert(str::null, row);
  if (save) save_row(row, true);
  return row;
}

void table::clear_row(int row) {
  if (!row_exists(row)) return;
  for (auto& c : column_map) set(row, c.first, str::null, false, false);
  save_row(row, true);
}

void table::delete_row(int row) {
  auto it = row_map.find(row);
  if (it == row_map.end()) return;
  row_map.erase(it);
  for (auto& idx : indexes) idx.second.remove(row);
  save_row(row, true);
  write_counter();
}

void table::clear() {
  while (!row_map.empty()) {
    int row = row_map.begin()->first;
    row_map.erase(row_map.begin());
    // Index entries go with the row, so a callback never finds a removed row.
    for (auto& idx : indexes) idx.second.remove(row);
    save_row(row, true);
  }
  for (auto& idx : indexes) idx.second.clear();
  next_row = 1;
  saved_next_row = 0;
  write_counter();
}

bool table::resolve(const str* const* columns, const str* const* values, int n,
                    condition* out) const {
  for (int k = 0; k < n; k++) {
    out[k].column = column_index(*columns[k]);
    if (out[k].column < 0) return false;
    out[k].value = values[k];
  }
  return true;
}

bool table::matches(const table_row& r, const condition* conds, int n) const {
  for (int k = 0; k < n; k++)
    if (r.values[conds[k].column] != *conds[k].value) return false;
  return true;
}

template <typename F>
void table::walk(const condition* conds, int n, bool reverse, F visit) const {
  if (reverse) {
    for (auto it = row_map.rbegin(); it != row_map.rend(); ++it)
      if (matches(it->second, conds, n) && !visit(it->first)) return;
    return;
  }
  const value_index* idx = n > 0 ? index_of(conds[0].column) : nullptr;
  if (idx) {
    auto range = idx->by_value.equal_range(*conds[0].value);
    for (auto it = range.first; it != range.second; ++it) {
      if (n > 1) {
        auto r = row_map.find(it->second);
        if (r == row_map.end() || !matches(r->second, conds + 1, n - 1))
          continue;
      }
      if (!visit(it->second)) return;
    }
    return;
  }
  for (auto& r : row_map)
    if (matches(r.second, conds, n) && !visit(r.first)) return;
}

int table::find_n(const condition* conds, int n) const {
  int found = 0;
  walk(conds, n, false, [&](int row) {
    found = row;
    return false;
  });
  return found;
}

row_set table::limited(const condition* conds, int n, int max, int skip,
                       bool reverse) const {
  row_set result;
  if (max <= 0) return result;
  int skipped = 0;
  walk(conds, n, reverse, [&](int row) {
    if (skipped < skip) {
      skipped++;
      return true;
    }
    result.insert(row);
    return (int)result.size() < max;
  });
  return result;
}

int table::find(const str& column, const str& value) const {
  const str* c[] = {&column};
  const str* v[] = {&value};
  condition k[1];
  return resolve(c, v, 1, k) ? find_n(k, 1) : 0;
}

int table::find2(const str& c1, const str& v1, const str& c2,
                 const str& v2) const {
  const str* c[] = {&c1, &c2};
  const str* v[] = {&v1, &v2};
  condition k[2];
  return resolve(c, v, 2, k) ? find_n(k, 2) : 0;
}

int table::find3(const str& c1, const str& v1, const str& c2, const str& v2,
                 const str& c3, const str& v3) const {
  const str* c[] = {&c1, &c2, &c3};
  const str* v[] = {&v1, &v2, &v3};
  condition k[3];
  return resolve(c, v, 3, k) ? find_n(k, 3) : 0;
}

int table::count(const str& column, const str& value) const {
  int c = column_index(column);
  if (c < 0) return 0;
  if (const value_index* idx = index_of(c))
    return (int)idx->by_value.count(value);
  int n = 0;
  for (auto& r : row_map)
    if (r.second.values[c] == value) n++;
  return n;
}

int table::count2(const str& c1, const str& v1, const str& c2,
                  const str& v2) const {
  const str* c[] = {&c1, &c2};
  const str* v[] = {&v1, &v2};
  condition k[2];
  if (!resolve(c, v, 2, k)) return 0;
  int n = 0;
  walk(k, 2, false, [&](int) {
    n++;
    return true;
  });
  return n;
}

row_set table::rows(int max, int skip, bool reverse) const {
  return limited(nullptr, 0, max, skip, reverse);
}

row_set table::select(const str& column, const str& value, int max, int skip,
                      bool reverse) const {
  const str* c[] = {&column};
  const str* v[] = {&value};
  condition k[1];
  return resolve(c, v, 1, k) ? limited(k, 1, max, skip, reverse) : row_set();
}

row_set table::select2(const str& c1, const str& v1, const str& c2,
                       const str& v2, int max, int skip, bool reverse) const {
  const str* c[] = {&c1, &c2};
  const str* v[] = {&v1, &v2};
  condition k[2];
  return resolve(c, v, 2, k) ? limited(k, 2, max, skip, reverse) : row_set();
}

row_set table::select3(const str& c1, const str& v1, const str& c2,
                       const str& v2, const str& c3, const str& v3, int max,
                       int skip, bool reverse) const {
  const str* c[] = {&c1, &c2, &c3};
  const str* v[] = {&v1, &v2, &v3};
  condition k[3];
  return resolve(c, v, 3, k) ? limited(k, 3, max, skip, reverse) : row_set();
}

row_set table::select_not(const str& column, const str& value) const {
  row_set result;
  int c = column_index(column);
  if (c < 0) return result;
  for (auto& r : row_map)
    if (r.second.values[c] != value) result.insert(r.first);
  return result;
}

row_set table::select_ge(const str& c1, const str& v1, const str& c2,
                         const str& v2) const {
  row_set result;
  int a = column_index(c1), b = column_index(c2);
  if (a < 0 || b < 0) return result;
  if (const value_index* idx = index_of(a)) {
    for (auto it = idx->by_value.lower_bound(v1); it != idx->by_value.end();
         ++it) {
      auto r = row_map.find(it->second);
      if (r != row_map.end() && r->second.values[b] == v2)
        result.insert(it->second);
    }
    return result;
  }
  for (auto& r : row_map)
    if (r.second.values[a] >= v1 && r.second.values[b] == v2)
      result.insert(r.first);
  return result;
}

row_set table::select_head(const str& column, const str& head,
                           char separator) const {
  row_set out;
  int c = column_index(column);
  if (c < 0 || head.contains(separator)) return out;
  str from = head;
  from += separator;
  const value_index* idx = index_of(c);
  if (!idx || static_cast<unsigned char>(separator) == 0xff) {
    for (auto& r : row_map) {
      const str& v = r.second.values[c];
      if (v == head || v.left(from.length()) == from) out.insert(r.first);
    }
    return out;
  }
  auto same = idx->by_value.equal_range(head);
  for (auto it = same.first; it != same.second; ++it) out.insert(it->second);
  // Values that begin with head and the separator lie between head plus the
  // separator and head plus the next byte.
  str to = head;
  to += static_cast<char>(separator + 1);
  for (auto it = idx->by_value.lower_bound(from);
       it != idx->by_value.end() && it->first < to; ++it)
    out.insert(it->second);
  return out;
}

bool table::select_prefix(const str& c1, const str& v1, const str& c2,
                          const str& prefix) const {
  int a = column_index(c1), b = column_index(c2);
  if (a < 0 || b < 0) return false;
  auto has_prefix = [&](const str& v) {
    return v.left(prefix.length()) == prefix;
  };
  if (const value_index* idx = index_of(a)) {
    auto range = idx->by_value.equal_range(v1);
    for (auto it = range.first; it != range.second; ++it) {
      auto r = row_map.find(it->second);
      if (r != row_map.end() && has_prefix(r->second.values[b])) return true;
    }
    return false;
  }
  for (auto& r : row_map)
    if (r.second.values[a] == v1 && has_prefix(r.second.values[b])) return true;
  return false;
}

void table::delete_matching(const condition* conds, int n) {
  std::vector<int> doomed;
  walk(conds, n, false, [&](int row) {
    doomed.push_back(row);
    return true;
  });
  for (int row : doomed) delete_row(row);
}

void table::delete_rows(const str& column, const str& value) {
  const str* c[] = {&column};
  const str* v[] = {&value};
  condition k[1];
  if (resolve(c, v, 1, k)) delete_matching(k, 1);
}

void table::delete_rows2(const str& c1, const str& v1, const str& c2,
                         const str& v2) {
  const str* c[] = {&c1, &c2};
  const str* v[] = {&v1, &v2};
  condition k[2];
  if (resolve(c, v, 2, k)) delete_matching(k, 2);
}

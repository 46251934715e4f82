// The in-memory table: rows of str values addressed by positive row numbers
// (row 0 stands for none), columns addressed by name, optional value indexes
// per column, exact-match lookups and selections, a change callback and, for a
// stored table, one XML file per row plus a counter file (table_file.cpp).
//
// A table has no lock: only the application half uses tables, always under
// ctrl_run_mutex. Values are compared bytewise and case-sensitively. A column
// name the table lacks makes reads give str::null / 0 / an empty set and
// writes do nothing.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "foundation/str.h"

class table;

// Change callback of a stored table: runs at the end of save_row with notify.
typedef void (*table_callback)(table& t, int row);
// The default change callback: nothing.
void no_table_change(table& t, int row);

// Sets of row numbers, always ascending.
typedef std::set<int> row_set;

// Column name to value, ordered by name (get_row, set_row).
typedef std::map<str, str> row_values;

struct table_row {
  bool modified = false;    // changed since it was last stored
  std::vector<str> values;  // one per column, by column number
};

// Value index of one column: every row has exactly one entry, its current
// value. Entries of equal value keep the order in which they were added.
struct value_index {
  typedef std::multimap<str, int> entries;
  entries by_value;
  std::map<int, entries::iterator> by_row;

  // Adds the row's entry after the existing entries of that value (the row
  // must have none).
  void insert(const str& value, int row);
  // Erases the row's entry; nothing when it has none.
  void remove(int row);
  // Moves the row's entry to the value, after its existing entries
  // (remove then insert, reusing the entry).
  void update(int row, const str& value);
  void clear();
};

class table {
 public:
  static constexpr int all = 2147483647;  // "max" meaning every row

  // Row numbers a stored table reserves with one write of its counter file.
  static constexpr int row_number_block = 16;

  // persistent: rows are stored as files. counter_in_memory: the counter
  // file is read at open but never written (a table whose rows are kept in
  // memory, even when some are stored).
  explicit table(bool persistent, bool counter_in_memory = false);

  // Set-up.
  // Adds a column (numbered in the order of adding; every row grows by an
  // empty value) or, for a known name, builds or drops its index to match.
  void add_column(const str& name, bool indexed);
  // Empties rows and indexes, sets the name (also the directory), reads the
  // counter and, for a stored table, loads every row file and raises the
  // counter above the highest row file number (loaded or not).
  void open(const str& directory);
  // Sets the change callback; null puts the default back.
  void set_callback(table_callback cb) { callback = cb ? cb : no_table_change; }
  // A set() on a missing row then logs and does nothing.
  void disable_auto_create() { auto_create = false; }

  int column_index(const str& column) const;  // -1 when unknown
  bool has_column(const str& column) const { return column_index(column) >= 0; }
  bool row_exists(int row) const { return row_map.count(row) != 0; }
  int size() const { return (int)row_map.size(); }
  int row_count() const { return size(); }
  // Row files the last open found damaged (set aside, not loaded).
  int damaged_rows() const { return damaged_at_open; }
  int first_row() const;   // 0 when empty
  str debug_info() const;  // "idx=<next_row> size=<rows>"
  // The number the next new row gets (1 for a table that never had a row).
  int next_row_number() const { return next_row; }

  // Reading and writing.
  // The value; str::null for a missing row or column. Caller holds
  // ctrl_run_mutex.
  str get(int row, const str& column) const;
  // Clears out; for a known row fills it with every column.
  void get_row(int row, row_values& out) const;
  // Writes one value. An existing row becomes modified when the value
  // changes; an indexed column is re-indexed even for the same value (the row
  // moves last among that value's rows). A missing row is created when
  // auto-create is on (modified only for a non-empty value; the counter is
  // raised above it; the row number `all` is never created), else the write
  // is logged and ignored. With save, ends with save_row(row, notify).
  void set(int row, const str& column, const str& value, bool save,
           bool notify);
  // set() with save and notify false for every entry naming a column.
  void set_row(int row, const row_values& values);
  // Creates the row numbered next_row, all empty; with save it is marked
  // modified and stored (notify true). Returns the number, or 0 (logged)
  // when the numbers have run out.
  int new_row(bool save);
  // Stores a modified row or removes the file of a deleted one, then runs
  // the callback when notify. Nothing at all for row 0 or an unstored table.
  void save_row(int row, bool notify);
  // Empties every column of an existing row, then save_row(row, true).
  void clear_row(int row);
  // Removes the row, its index entries and its file; numbers are not reused.
  void delete_row(int row);
  // Removes every row (files and callbacks included); numbering restarts at 1.
  void clear();
  void delete_rows(const str& column, const str& value);
  void delete_rows2(const str& c1, const str& v1, const str& c2, const str& v2);

  // Lookups. Only the first column's index is used; without one, rows are
  // scanned in ascending order.
  // With an index: the row that wrote the value least recently; without one:
  // the smallest matching row. 0 when none.
  int find(const str& column, const str& value) const;
  int find2(const str& c1, const str& v1, const str& c2, const str& v2) const;
  int find3(const str& c1, const str& v1, const str& c2, const str& v2,
            const str& c3, const str& v3) const;
  int count(const str& column, const str& value) const;
  int count2(const str& c1, const str& v1, const str& c2, const str& v2) const;

  // Selections: matching rows are visited (reverse: from the highest row
  // down; else in index order of the first column, or ascending), the first
  // skip passed over, then up to max taken. The set is ascending whatever
  // the visit order.
  row_set rows(int max, int skip, bool reverse) const;
  row_set select(const str& column, const str& value, int max, int skip,
                 bool reverse) const;
  row_set select2(const str& c1, const str& v1, const str& c2, const str& v2,
                  int max, int skip, bool reverse) const;
  row_set select3(const str& c1, const str& v1, const str& c2, const str& v2,
                  const str& c3, const str& v3, int max, int skip,
                  bool reverse) const;
  // Every row whose column differs from the value.
  row_set select_not(const str& column, const str& value) const;
  // Every row whose c1 is not less than v1 (byte order) and whose c2 equals v2.
  row_set select_ge(const str& c1, const str& v1, const str& c2,
                    const str& v2) const;
  // Every row whose value is head itself or head, the separator and more
  // (the value cut at its first separator equals head); nothing for a head
  // that holds the separator. Two ranges of the column's index when it has
  // one, else a scan.
  row_set select_head(const str& column, const str& head, char separator) const;
  // Whether some row has c1 equal to v1 and c2 beginning with prefix.
  bool select_prefix(const str& c1, const str& v1, const str& c2,
                     const str& prefix) const;

  // The table's DeleteTable element and one SetEntry per row, as the
  // configuration document writes them (defined with the export).
  str dump() const;

  // Files (table_file.cpp).
  void read_counter();
  // Keeps index.txt ahead of next_row: when next_row has passed the number
  // it holds, writes the end of a new block of row_number_block numbers
  // (next_row - 1 + row_number_block), so every number handed out stays
  // below the file's after a crash. Nothing for an unstored table or one
  // with counter_in_memory.
  void write_counter();
  // Reads one row file into the table.
  void load_row(int row);
  // The bytes of a row's file.
  str row_file_text(int row) const;

  str name;
  int next_row = 1;
  int damaged_at_open = 0;
  int saved_next_row = 0;  // what index.txt holds; 0 when unknown

  std::map<str, int> column_map;
  std::map<int, table_row> row_map;
  const bool persistent;
  const bool counter_in_memory;
  bool auto_create = true;
  table_callback callback = no_table_change;
  std::map<int, value_index> indexes;  // by column number

 private:
  struct condition {
    int column;
    const str* value;
  };
  void build_index(int column);
  table_row& create_row(int row);
  const value_index* index_of(int column) const;
  bool matches(const table_row& r, const condition* conds, int n) const;
  // Visits matching rows in lookup order; visit returns false to stop.
  template <typename F>
  void walk(const condition* conds, int n, bool reverse, F visit) const;
  row_set limited(const condition* conds, int n, int max, int skip,
                  bool reverse) const;
  int find_n(const condition* conds, int n) const;
  bool resolve(const str* const* columns, const str* const* values, int n,
               condition* out) const;
  void delete_matching(const condition* conds, int n);
};

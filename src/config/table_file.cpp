// Files of a stored table: the directory named after the table holds
// index.txt (a row number no row has reached yet, in decimal, no line end:
// the end of the block of numbers reserved last) and one file per
// row, <row>.xml: the XML declaration line, then <row> with one child per
// non-empty column in column-name order, or <row/> when every value is empty.
// str::write_file replaces a file through a temporary file and a rename.
// A row file that cannot be read or parsed is moved aside as <row>.xml.bad
// and its row does not exist.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "config/table.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

// Names tried for a damaged file: <file>.bad, then .bad.1 to .bad.99.
constexpr int kept_name_tries = 100;

str counter_path(const str& name) { return name + str("/index.txt"); }

str row_path(const str& name, int row) {
  str path = name;
  path += '/';
  path += str(row, 0);
  path += ".xml";
  return path;
}

// Why the row file's text cannot be a row; null when it can. The writer
// always gives the declaration and a whole <row> element.
const char* row_text_fault(const str& text) {
  if (text.empty()) return "is empty";
  xml_element root(text, true);
  if (!(root.name() == "row")) return "has no row element";
  str end = trim_right(text, str::lws);
  bool closed = end.length() >= 6 && end.substr(end.length() - 6) == "</row>";
  if (!closed && root.raw_content().empty())
    closed = end.length() >= 2 && end.substr(end.length() - 2) == "/>";
  return closed ? nullptr : "is cut off";
}

// Moves what stands at path to the first free name of "<path>.bad",
// "<path>.bad.1", ...; the name it now has, empty when it could not move.
str keep_damaged(const str& path) {
  str from = to_slashes(path);
  for (int i = 0; i < kept_name_tries; ++i) {
    str backup = from + str(".bad");
    if (i > 0) backup += str::format(".%d", i);
    struct stat st;
    if (::lstat(backup.c_str(), &st) == 0 || errno != ENOENT) continue;
    if (::rename(from.c_str(), backup.c_str()) == 0) return backup;
    break;
  }
  return str();
}

void log_damaged_row(const str& table_name, int row, const char* reason,
                     const str& kept) {
  if (!log_enabled(log_general, 0)) return;
  str number(row, 0);
  if (kept.empty())
    log_write(log_general, 0,
              str::format("Table %s row %s: the file %S and cannot be moved "
                          "aside; the row is not loaded",
                          &table_name, &number, reason),
              str::null);
  else
    log_write(log_general, 0,
              str::format("Table %s row %s: the file %S, kept as %s; the row "
                          "is not loaded",
                          &table_name, &number, reason, &kept),
              str::null);
}

}  // namespace

void table::open(const str& directory) {
  row_map.clear();
  for (auto& idx : indexes) idx.second.clear();
  next_row = 1;
  damaged_at_open = 0;
  name = directory;
  read_counter();
  if (!persistent) return;

  struct stat st;
  if (::stat(to_slashes(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (log_enabled(log_general, 0))
      log_write(
          log_general, 0,
          str::format("Table %s: not a folder; the table is empty", &name),
          str::null);
    return;
  }
  int highest = 0;
  str listing = list_directory(name, false);
  while (!listing.empty()) {
    str entry = listing.pop_line();
    str number = entry.field(0, '.');
    if (!number.is_number() || entry != number + str(".xml")) continue;
    int row = number.to_int();
    if (row <= 0) continue;
    load_row(row);
    if (row > highest) highest = row;
  }
  // A stale or missing counter must never hand out the number of a row
  // file, loaded or not: a new row would be written over it.
  if (next_row <= highest) next_row = highest + 1;
}

void table::read_counter() {
  str text = read_file(counter_path(name), true);
  next_row = text.empty() ? 1 : text.to_int();
  // Row 0 stands for none and numbers are positive: a counter without
  // digits (or below 1) restarts at 1.
  if (next_row < 1) next_row = 1;
  saved_next_row = text.empty() ? 0 : next_row;
}

void table::write_counter() {
  if (!persistent || counter_in_memory || name.empty()) return;
  if (next_row <= saved_next_row) return;
  int end =
      next_row > all - row_number_block ? all : next_row - 1 + row_number_block;
  // A failed write is logged by write_file and retried with the next row.
  if (write_file(str(end, 0), counter_path(name))) saved_next_row = end;
}

void table::load_row(int row) {
  str path = row_path(name, row);
  struct stat st;
  const char* fault = nullptr;
  str text;
  if (::lstat(to_slashes(path).c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    fault = "cannot be read";
  } else if (!S_ISREG(st.st_mode)) {
    fault = "is not a plain file";
  } else {
    text = read_file(path, false);
    fault = text.empty() && st.st_size > 0 ? "cannot be read"
                                           : row_text_fault(text);
  }
  if (fault) {
    ++damaged_at_open;
    log_damaged_row(name, row, fault, keep_damaged(path));
    return;
  }
  xml_element root(text, true);
  auto it = row_map.find(row);
  table_row& r = it != row_map.end() ? it->second : create_row(row);
  r.values.resize(column_map.size());
  str rest = root.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    if (child.name().empty()) continue;
    int c = column_index(child.name());
    if (c >= 0) r.values[c] = child.content();
  }
  // A row loaded twice (5.xml and 05.xml) keeps one entry per index.
  for (auto& idx : indexes) {
    idx.second.remove(row);
    idx.second.insert(r.values[idx.first], row);
  }
}

str table::row_file_text(int row) const {
  xml_element element(str("row"), str::null);
  auto it = row_map.find(row);
  if (it != row_map.end()) {
    for (auto& c : column_map) {
      const str& value = it->second.values[c.second];
      if (!value.empty()) element.add_child(xml_element(c.first, value));
    }
  }
  return element.to_string(true);
}

void table::save_row(int row, bool notify) {
  if (row <= 0 || !persistent || name.empty()) return;
  auto it = row_map.find(row);
  if (it == row_map.end()) {
    remove_file(row_path(name, row), true);
  } else if (it->second.modified) {
    // A failed write (logged by write_file) leaves the row modified, so
    // the next save retries it.
    if (write_file(row_file_text(row), row_path(name, row)))
      it->second.modified = false;
  }
  if (notify) callback(*this, row);
}

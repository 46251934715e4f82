#include "webadmin/account_csv.h"

#include <map>
#include <thread>
#include <vector>

#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/csv.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "webadmin/accounts.h"
#include "webadmin/list_pages.h"
#include "webadmin/refusals.h"

std::atomic<int> users_csv_progress{0};

namespace {

const int max_record_bytes = 1 << 20;
const int max_header_columns = 1000;

bool harmless_after_sign(unsigned char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '(' ||
         c == ')' || c == '/';
}

bool runs_in_spreadsheet(const str& cell) {
  if (cell.empty()) return false;
  unsigned char c = cell[0];
  if (c == '=' || c == '@' || c == '\t' || c == '\r') return true;
  if (c != '+' && c != '-') return false;
  for (int i = 1; i < cell.length(); i++)
    if (!harmless_after_sign(cell[i])) return true;
  return false;
}

// A name cell: csv_quote, or a defused cell always in quotes.
str name_cell(const str& text) {
  str cell = text;
  if (!csv_defuse_cell(cell)) return csv_quote(cell, ';');
  str out("\"");
  for (int i = 0; i < cell.length(); i++) {
    if (cell[i] == '"') out += '"';
    out += static_cast<char>(cell[i]);
  }
  out += '"';
  return out;
}

str quoted_cell(const str& text) {
  str cell = text;
  csv_defuse_cell(cell);
  return str("\"") + cell + str("\"");
}

// One export line of the account, or empty when it is gone from the domain.
str account_line(int u, const str& domain, const list_word_map& labels,
                 str& key) {
  if (!users.row_exists(u) || users.get(u, col_domain) != domain) return str();
  str alias = user_alias_name(u);
  str display = user_display_name(u);
  str type = users.get(u, col_type);
  auto label = labels.find(type);
  str type_label = label == labels.end() ? str() : label->second;
  str mac, epid;
  if (type == t_extensions) {
    mac = get_extension_setting(u, col_mac);
    epid = users.get(u, col_epid);
  }
  key = str();
  for (int i = alias.length(); i < 10; i++) key += ' ';
  key += alias;
  return name_cell(alias) + str(";") + name_cell(display) + str(";") +
         type_label + str(";") + quoted_cell(mac) + str(";") +
         quoted_cell(epid) + str("\r\n");
}

}  // namespace

bool csv_defuse_cell(str& cell) {
  if (!runs_in_spreadsheet(cell)) return false;
  cell = str("'") + cell;
  return true;
}

str csv_restore_cell(const str& cell) {
  if (cell.empty() || cell[0] != '\'') return cell;
  str rest = cell.substr(1);
  return runs_in_spreadsheet(rest) ? rest : cell;
}

str get_users_csv(int domain, const list_word_map& labels) {
  str domain_text(domain, 1);
  // Row numbers only: rows may go while the lock is given up.
  row_set selected =
      users.select(col_domain, domain_text, table::all, 0, false);
  std::vector<int> accounts(selected.begin(), selected.end());
  std::map<str, str> lines;
  users_csv_progress = 0;
  for (int u : accounts) {
    ctrl_run_mutex.unlock();
    std::this_thread::yield();  // a waiting thread's turn
    ctrl_run_mutex.lock();
    str key;
    str line = account_line(u, domain_text, labels, key);
    if (line.empty()) continue;
    lines[key] = line;
    users_csv_progress.fetch_add(1);
  }
  str out;
  for (const auto& entry : lines) out += entry.second;
  return out;
}

namespace {

// Whether the header column may be written by an import at the session's
// level.
bool writable_column(http_session& session, const str& column, const str& value,
                     int account) {
  if (column == col_domain || column == col_type || column == col_id ||
      column == col_alias ||
      (column == col_admin && session.level != level_system_admin)) {
    if (!value.empty()) refuse_column(session, column);  // empty: no write
    return false;
  }
  if (column == col_epid) {
    int holder = value.empty() ? 0 : users.find(col_epid, value);
    if (holder != 0 && holder != account) {
      refuse_column(session, column);
      return false;
    }
  }
  return true;
}

// Writes the record's other columns to the new account and its row.
void write_columns(http_session& session, int u, const str& type, int row,
                   const std::vector<str>& header,
                   const std::vector<str>& values) {
  table& own = config_table_by_name(type);
  for (size_t i = 0; i < header.size(); i++) {
    const str& column = header[i];
    if (column == str("type") || column == str("alias")) continue;
    str value = csv_restore_cell(values[i]);
    if (!writable_column(session, column, value, u)) continue;
    if (users.has_column(column))
      users.set(u, column, value, true, true);
    else if (own.has_column(column) && type == t_extensions)
      set_extension_setting(u, column, value);
    else if (own.has_column(column))
      own.set(row, column, value, true, true);
  }
}

// Creates the record's account; false when it was skipped.
bool import_record(http_session& session, const std::vector<str>& header,
                   const std::vector<str>& values, int type_at, int alias_at) {
  str type = type_at < 0 ? str() : csv_restore_cell(values[type_at]);
  str aliases = alias_at < 0 ? str() : csv_restore_cell(values[alias_at]);
  std::vector<str> names;
  for (int i = 0;; ++i) {
    str name = aliases.word(i, str::lws);
    if (name.empty()) break;
    names.push_back(name);
  }
  if (type.empty() || names.empty()) return false;
  bool table_type = config_table_exists(type);
  if (table_type && !account_table_type(type)) return false;
  int u = create_account_in_batch(session, names, type);
  if (u == 0) return false;
  if (!table_type) return true;
  int row = config_table_by_name(type).new_row(true);
  if (type == t_extensions)
    users.set(u, col_epid, generate_epid(), false, false);
  users.set(u, col_id, str(row, 1), true, true);
  write_columns(session, u, type, row, header, values);
  return true;
}

void line_too_long(http_session& session, int line) {
  if (log_enabled(log_app, 2))
    log_write(log_app, 2, str::format("CSV import: line %d too long", line),
              str::null);
  note_refusal(session, "line", str(line, 1));
}

}  // namespace

void import_accounts_csv(const str& csv, http_session& session) {
  str text = csv;
  if (text.left(3) == str("\xEF\xBB\xBF")) text = text.substr(3);
  char separator = csv_detect_separator(text);
  str head = csv_next_line(text, separator);
  std::vector<str> header;
  int type_at = -1, alias_at = -1;
  while (!head.empty() && (int)header.size() <= max_header_columns) {
    str name = csv_next_field(head, separator);
    if (name == str("type") && type_at < 0) type_at = (int)header.size();
    if (name == str("alias") && alias_at < 0) alias_at = (int)header.size();
    header.push_back(name);
  }
  int made = 0;
  int line = 1;
  if ((int)header.size() > max_header_columns) {
    line_too_long(session, line);
  } else if (type_at >= 0 && alias_at >= 0) {
    std::vector<str> values(header.size());
    while (!text.empty()) {
      ++line;
      str record = csv_next_line(text, separator);
      if (record.length() > max_record_bytes) {
        line_too_long(session, line);
        break;
      }
      if (record.empty()) continue;
      for (str& value : values) value = csv_next_field(record, separator);
      if (import_record(session, header, values, type_at, alias_at)) ++made;
    }
  }
  if (made > 0) finish_account_creation(session.variable_int(c_domain));
  session.variable(str("csv_imported")) = str(made, 1);
}

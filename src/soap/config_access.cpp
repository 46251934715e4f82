#include "soap/config_access.h"

#include <map>
#include <set>

#include "bus/envelope.h"
#include "callcontrol/registration_queries.h"
#include "config/schema.h"
#include "config/table.h"
#include "foundation/xml.h"

namespace {

// What a request of these four gives: its elements, the later counting.
struct db_request {
  str table;
  int index = 0;
  int skip = 0;
  int max = table::all;
  bool back = false;
  std::map<str, str> columns;  // DBSet, DBSearch: name to value
  std::set<str> names;         // DBGet: every "Name"
};

bool named(const xml_element& e, const char* name) {
  return soap_local_name(e.name()).equals_nocase(name);
}

// One "Column": its "Name" (and "Value") children, the later counting.
void read_column(const xml_element& column, db_request& r) {
  str name, value;
  bool has_name = false;
  str rest = column.raw_content();
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    if (named(child, "Name")) {
      name = child.content();
      has_name = true;
      r.names.insert(name);
    } else if (named(child, "Value")) {
      value = child.content();
    }
  }
  if (has_name && !name.empty()) r.columns[name] = value;
}

db_request read_request(const str& content) {
  db_request r;
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    if (named(e, "Table"))
      r.table = e.content();
    else if (named(e, "Index"))
      r.index = e.content().to_int();
    else if (named(e, "Skip"))
      r.skip = e.content().to_int();
    else if (named(e, "Max"))
      r.max = e.content().to_int();
    else if (named(e, "Back"))
      r.back = e.content() == "true";
    else if (named(e, "Column"))
      read_column(e, r);
  }
  return r;
}

str number_element(const char* name, int value) {
  return xml_element(str(name), str::format("%d", value)).to_string(false);
}

str answer(const char* name, const str& children) {
  str text = str("<") + str(name) + str(">") + children + str("</") +
             str(name) + str(">");
  return soap_envelope(text);
}

// The account of an extensions row: the users row naming it; 0 when none.
int extension_account(int row) {
  return config_table_by_name(t_users).find2(str("id"), str::format("%d", row),
                                             str("type"), str("extensions"));
}

}  // namespace

str api_db_set(const str& content) {
  db_request r = read_request(content);
  if (is_config_table_name(r.table)) {
    table& t = config_table_by_name(r.table);
    if (r.columns.empty()) {
      if (r.index != 0) t.delete_row(r.index);
    } else {
      // A new row is stored at once, even when no name is a column.
      if (r.index == 0) r.index = t.new_row(true);
      for (const auto& [name, value] : r.columns)
        if (t.has_column(name)) t.set(r.index, name, value, false, true);
      int account = 0;
      if (r.table == "extensions" && r.columns.count(str("password")) != 0)
        account = extension_account(r.index);
      t.save_row(r.index, true);
      if (account != 0) for_each_valid_registration(account);
    }
  }
  return answer("qmx:DBSetResponse", number_element("Index", r.index));
}

str api_db_get(const str& content) {
  db_request r = read_request(content);
  str children;
  if (is_config_table_name(r.table) && r.index != 0) {
    table& t = config_table_by_name(r.table);
    for (const str& name : r.names) {
      xml_element column;
      column.set_name(str("Column"));
      column.add_child(xml_element(str("Name"), name));
      column.add_child(xml_element(str("Value"), t.get(r.index, name)));
      children += column.to_string(false);
    }
  }
  return answer("qmx:DBGetResponse", children);
}

str api_db_index(const str& content) {
  db_request r = read_request(content);
  str children;
  if (is_config_table_name(r.table))
    children = number_element("Index",
                              config_table_by_name(r.table).next_row_number());
  return answer("qmx:DBIndexResponse", children);
}

str api_db_search(const str& content) {
  db_request r = read_request(content);
  str children;
  if (is_config_table_name(r.table)) {
    const table& t = config_table_by_name(r.table);
    std::vector<std::pair<str, str>> c(r.columns.begin(), r.columns.end());
    row_set rows;
    if (c.empty())
      rows = t.rows(r.max, r.skip, r.back);
    else if (c.size() == 1)
      rows = t.select(c[0].first, c[0].second, r.max, r.skip, r.back);
    else if (c.size() == 2)
      rows = t.select2(c[0].first, c[0].second, c[1].first, c[1].second, r.max,
                       r.skip, r.back);
    else if (c.size() == 3)
      rows = t.select3(c[0].first, c[0].second, c[1].first, c[1].second,
                       c[2].first, c[2].second, r.max, r.skip, r.back);
    for (int row : rows) children += number_element("Index", row);
  }
  return answer("qmx:DBSearchResponse", children);
}

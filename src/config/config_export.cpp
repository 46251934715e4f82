// The configuration document: settings and the rows of 19 tables.
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/xml.h"

namespace {

// The exported tables, in document order.
table* const exported_tables[] = {
    &domains,    &domain_alias, &users,       &user_alias, &extensions,
    &attendants, &callingcards, &hunts,       &hoots,      &srvflags,
    &ivrnodes,   &acds,         &conferences, &dial_plan,  &dial_plan_entry,
    &adrbook,    &trunks,       &colines,     &mohs,
};

}  // namespace

str table::dump() const {
  str out("<DeleteTable table=");
  out += xml_quote_attr(name);
  out += "/>";
  // Column names in bytewise order: the order of column_map.
  for (const auto& [row_number, row] : row_map) {
    out += "<SetEntry table=";
    out += xml_quote_attr(name);
    out += " row=\"";
    out += str(row_number, 0);
    out += "\">";
    for (const auto& [column_name, column_number] : column_map) {
      out += "<Column name=";
      out += xml_quote_attr(column_name);
      out += '>';
      if (column_number < int(row.values.size()))
        out += xml_escape(row.values[column_number]);
      out += "</Column>";
    }
    out += "</SetEntry>";
  }
  return out;
}

str export_configuration() {
  str out("<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<Config>");
  settings_mutex.lock();
  for (int i = 0; i < setting_count; ++i) {
    if (!setting_listed(i)) continue;
    out += "<SetSetting name=";
    out += xml_quote_attr(setting_key(i));
    out += '>';
    out += xml_escape(setting_values[i]);
    out += "</SetSetting>";
  }
  settings_mutex.unlock();
  for (table* t : exported_tables) out += t->dump();
  out += "</Config>";
  return out;
}

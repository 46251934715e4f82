#include "webadmin/call_list.h"

#include <functional>

#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/xml.h"
#include "web/html_escape.h"
#include "web/local_time.h"
#include "webadmin/display_format.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_pages.h"

namespace {

constexpr int call_key_digits = 9;

struct call_view {
  int row = 0;
  str start, from, to, state, from_trunk, to_trunk, levels;
};

str trunk_suffix(int call_row) {
  int t = calls.get(call_row, col_trunk).to_int();
  if (t == 0) return str();
  return str(" [") + trunks.get(t, col_name) + str("]");
}

str level_of(int row, const str& column) {
  return format_level_db(calls.get(row, column).field(1, ' '));
}

void for_each_call(bool scoped, int domain,
                   const std::function<void(const call_view&)>& visit) {
  row_set rows = scoped
                     ? calls.select2(col_domain, str(domain, 1), col_reference,
                                     str(), table::all, 0, false)
                     : calls.select(col_reference, str(), table::all, 0, false);
  str zone = scoped ? domain_time_zone(domain) : default_time_zone();
  for (int c : rows) {
    call_view v;
    v.row = c;
    v.start = format_local_time(calls.get(c, col_start), zone);
    v.from = format_address_display(calls.get(c, col_from), domain);
    v.to = format_address_display(calls.get(c, col_to), domain);
    v.state = calls.get(c, col_state);
    v.from_trunk = trunk_suffix(c);
    int other = call_find_other_leg(c);
    v.to_trunk = other ? trunk_suffix(other) : str();
    v.levels = level_of(c, col_stat0) + level_of(c, col_stat1);
    visit(v);
  }
}

}  // namespace

str html_call_list(bool flag, const str& page, int domain) {
  html_row_map rows;
  str self = attribute_escape(page);
  for_each_call(flag, domain, [&](const call_view& v) {
    str start = html_escape(v.start);
    str from = html_escape(v.from + v.from_trunk);
    str to = html_escape(v.to + v.to_trunk);
    str state = html_escape(v.state);
    rows[str(v.row, call_key_digits)] = str::format(
        "<td>%s</td><td>%s</td><td>%s</td><td>%s</td><td><a "
        "href=\"%s?delete_call=%d\"><img src=\"$d\"></a>%s</td>",
        &start, &from, &to, &state, &self, v.row, &v.levels);
  });
  return html_table_rows(rows, true);
}

str xml_call_list(bool domain_scoped, const str&, int domain) {
  str out("<Calls>");
  for_each_call(domain_scoped, domain, [&out](const call_view& v) {
    str start = xml_escape(v.start);
    str from = xml_escape(v.from + v.from_trunk);
    str to = xml_escape(v.to + v.to_trunk);
    str state = xml_escape(v.state);
    str gain = xml_escape(v.levels);
    out += str::format(
        "<Call><Start>%s</Start><From>%s</From><To>%s</To><State>%s</State>"
        "<Index>%d</Index><Gain>%s</Gain></Call>",
        &start, &from, &to, &state, v.row, &gain);
  });
  out += "</Calls>";
  return out;
}

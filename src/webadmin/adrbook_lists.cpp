#include "webadmin/adrbook_lists.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "web/click_to_dial_links.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "webadmin/display_format.h"
#include "webadmin/list_pages.h"
#include "webadmin/system_actions.h"

namespace {

constexpr int default_list_length = 10;

str shown_number(int row) {
  str n = adrbook.get(row, col_display_number);
  return n.empty() ? adrbook.get(row, col_number) : n;
}

struct adrbook_view {
  int owner;
  bool personal;  // the operator panel's list: three cells, fixed images
  str page, edit;
};

bool matches(const str& filter, int row, const str& key, bool personal) {
  const str* personal_columns[] = {&col_number, &col_first, &col_name};
  const str* shared_columns[] = {&col_number, &col_first, &col_name, &col_cmc,
                                 &col_speed};
  if (matches_filter(filter, key)) return true;
  if (personal) {
    for (const str* c : personal_columns)
      if (matches_filter(filter, adrbook.get(row, *c))) return true;
    return false;
  }
  for (const str* c : shared_columns)
    if (matches_filter(filter, adrbook.get(row, *c))) return true;
  return false;
}

str entry_cells(int row, const str& key, const adrbook_view& v) {
  str out("<td>");
  if (v.owner != 0) {
    str url = attribute_escape(
        click_to_dial_url(v.owner, adrbook.get(row, col_number), v.personal));
    out += str::format("<a href=\"%s\">", &url);
  }
  out += html_escape(key);
  if (v.owner != 0) out += "</a>";
  if (v.personal) {
    out += "</td><td>";
    out += html_escape(adrbook.get(row, col_first));
    out += "</td><td>";
    out += html_escape(adrbook.get(row, col_name));
  } else {
    const str* columns[] = {&col_first, &col_name, &col_cmc, &col_speed};
    for (const str* c : columns) {
      out += "</td><td>";
      out += html_escape(adrbook.get(row, *c));
    }
  }
  out += "</td>";
  if (v.edit.empty() || v.page.empty()) return out;
  str e = attribute_escape(v.edit), p = attribute_escape(v.page);
  if (v.personal)
    out += str::format(
        "<td align=center><a href=\"%s?adrbook=%d\"><img "
        "src=\"img/pac_edit_adr.png\" alt=\"edit\" class=\"small\"></a></td>"
        "<td align=center><a href=\"%s?adrbookdel=%d\" onclick=\"return "
        "confirm_delete();\"><img src=\"img/pac_del_adr.png\" alt=\"delete\" "
        "class=\"small\"></a></td>",
        &e, row, &p, row);
  else
    out += str::format(
        "<td align=center><a href=\"%s?adrbook=%d\"><img src=\"$e\"></a></td>"
        "<td align=center><a href=\"%s?adrbookdel=%d\" onclick=\"return "
        "confirm_delete();\"><img src=\"$d\"></a></td>",
        &e, row, &p, row);
  return out;
}

// The first max matching entries by shown number; the map never holds
// more than max + 1.
str adrbook_rows(const row_set& candidates, const str& search, int max,
                 const adrbook_view& v) {
  if (max < 1) max = default_list_length;
  // The filter is taken as typed: matches_filter compares it with the
  // lower-cased texts, so upper-case letters match nothing.
  const str& filter = search;
  html_row_map rows;
  for (int r : candidates) {
    str key = shown_number(r);
    if (static_cast<int>(rows.size()) >= max && rows.rbegin()->first < key)
      continue;
    if (!matches(filter, r, key, v.personal)) continue;
    rows[key] = entry_cells(r, key, v);
    if (static_cast<int>(rows.size()) > max) rows.erase(std::prev(rows.end()));
  }
  return html_table_rows(rows, true);
}

}  // namespace

str html_adrbook_list(int domain, int account, const str& search,
                      int max_length, bool shared, const str& page,
                      const str& edit_page) {
  row_set candidates =
      shared ? adrbook.select2(col_domain, str(domain, 1), col_user, str(),
                               table::all, 0, false)
             : adrbook.select(col_user, str(account, 1), table::all, 0, false);
  return adrbook_rows(candidates, search, max_length,
                      {account, false, page, edit_page});
}

str html_adrbook_list_personal(int, int account, const str& search,
                               int max_length, bool, const str& page,
                               const str& edit_page) {
  row_set candidates =
      adrbook.select(col_user, str(account, 1), table::all, 0, false);
  return adrbook_rows(candidates, search, max_length,
                      {account, true, page, edit_page});
}

void load_adrbook_form(http_session& session, int row) {
  session.variable(str("adrbook")) = row ? str(row, 1) : str();
  // A shared entry fills the form for its domain, a personal one for its
  // owner only.
  str owner = adrbook.get(row, col_user);
  bool mine = row != 0 && adrbook.row_exists(row) &&
              adrbook.get(row, col_domain).to_int() ==
                  session.variable_int(str("domain"));
  if (mine && !owner.empty())
    mine = owner.to_int() == session.variable_int(str("id"));
  auto col = [&](const str& c) { return mine ? adrbook.get(row, c) : str(); };
  session.variable(str("first")) = col(col_first);
  session.variable(str("last")) = col(col_name);
  session.variable(str("number")) = mine ? shown_number(row) : str();
  session.variable(str("speed")) = col(col_speed);
  session.variable(str("type")) = col(col_type);
  session.variable(str("cmc")) = col(col_cmc);
  session.variable(str("comment")) = col(col_comment);
}

void load_moh_form(http_session& session, int row) {
  bool found = row != 0 && mohs.row_exists(row);
  session.variable(str("moh_id")) = row ? str(row, 1) : str();
  auto col = [&](const str& c) { return found ? mohs.get(row, c) : str(); };
  session.variable(str("moh_name")) = col(col_name);
  session.variable(str("moh_type")) = col(col_type);
  session.variable(str("moh_file")) = col(col_file);
  session.variable(str("moh_domain")) = col(col_domain);
}

void action_newmoh(form_context& c) { load_moh_form(c.session, 0); }

void action_editmoh(form_context& c) {
  load_moh_form(c.session, c.value.to_int());
}

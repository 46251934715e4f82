// One row per domain name with its account count; a domain's dial plans.
#include "config/schema.h"
#include "web/html_escape.h"
#include "webadmin/display_format.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_pages.h"

str html_domain_list(const str& page, const str& go_page,
                     const str& edit_page) {
  html_row_map rows;
  str go = attribute_escape(go_page), edit = attribute_escape(edit_page),
      self = attribute_escape(page);
  for (int a : domain_alias.rows(table::all, 0, false)) {
    str name = domain_alias.get(a, col_name);
    str d = domain_alias.get(a, col_domain);
    str primary = html_escape(domains.get(d.to_int(), col_name));
    str shown = html_escape(name);
    str domain_arg = url_encode(d);
    int count = users.count(col_domain, d);
    rows[name] = str::format(
        "<td>%s</td><td><a href=\"%s?gotodomain=%s\">%s</a></td><td>%d</td>"
        "<td align=center><a href=\"%s?domainedit=%d\"><img src=\"$e\"></a>"
        "</td><td align=center><a href=\"%s?domaindel=%d\" "
        "onclick=\"return confirm_delete();\"><img src=\"$d\"></a></td>",
        &shown, &go, &domain_arg, &primary, count, &edit, a, &self, a);
  }
  return html_table_rows(rows, true);
}

str html_dial_plan_list(const str& domain, const str& page,
                        const str& edit_page) {
  html_row_map rows;
  str edit = attribute_escape(edit_page), self = attribute_escape(page);
  for (int r : dial_plan.select(col_domain, domain, table::all, 0, false)) {
    str name = dial_plan.get(r, col_name);
    str shown = html_escape(name);
    rows[name] = str::format(
        "<td>%s</td><td align=center><a href=\"%s?dialplan=%d\">"
        "<img src=\"$e\"></a></td><td align=center><a "
        "href=\"%s?dialplandel=%d\" onclick=\"return confirm_delete();\">"
        "<img src=\"$d\"></a></td>",
        &shown, &edit, r, &self, r);
  }
  return html_table_rows(rows, true);
}

str html_dial_plan_rows(const str& domain, const str& row_template) {
  html_row_map rows;
  for (int r : dial_plan.select(col_domain, domain, table::all, 0, false)) {
    str name = dial_plan.get(r, col_name);
    rows[name] =
        expand_row_template(row_template, str(r, 1), html_escape(name));
  }
  return html_table_rows(rows, true);
}

#include "web/profile_select.h"

#include "config/schema.h"
#include "config/table.h"
#include "web/html_escape.h"

str html_select(const str& domain, const str& selected, const str& name,
                const str& first_label, const str& unnamed_label) {
  str id = attribute_escape(name);
  str out = str::format("<select id=\"%s\" name=\"%s\" class=\"cselectText\">",
                        &id, &id);
  out += "\r\n";
  if (!first_label.empty()) {
    str label = attribute_escape(first_label);
    out += str::format("<option value=\"\">%s</option>", &label);
    out += "\r\n";
  }
  int chosen = selected.to_int();
  for (int row :
       button_lists.select(col_domain, domain, table::all, 0, false)) {
    bool is_selected = row == chosen;
    str text = button_lists.get(row, col_name);
    if (text.empty()) {
      if (!is_selected) continue;
      text = unnamed_label;
    }
    str shown = attribute_escape(text);
    str mark(is_selected ? " selected" : "");
    out +=
        str::format("<option value=\"%d\"%s>%s</option>", row, &mark, &shown);
    out += "\r\n";
  }
  out += "</select>";
  return out;
}

// The button profile list of a domain and the editor rows of one profile.
#include "webadmin/button_pages.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "webadmin/display_format.h"
#include "webadmin/list_pages.h"

namespace {

constexpr int button_key_digits = 10;

bool names_no_account(const str& type) {
  return type == "dnd" || type == "login" || type == "redirect";
}

// Numbers sort numerically (zero-padded to ten digits), other texts as
// they are, after them.
str button_key(const str& number) {
  str n = trim(number, str(" \t"));
  if (!n.is_number() || n.left(1) == "-" || n.length() > button_key_digits)
    return number;
  return str('0', button_key_digits - n.length()) + n;
}

str before_query(const str& text) {
  int q = text.find(str("?"));
  return q < 0 ? text : text.left(q);
}

}  // namespace

str html_buttons_page(http_session& session, const str& edit_page) {
  auto d = session.variables.find(str("domain"));
  auto f = session.variables.find(str("filename"));
  if (d == session.variables.end() || f == session.variables.end()) {
    if (log_enabled(log_web, 5))
      log_write(log_web, 5, str("Missing session variables"), str::null);
    return str();
  }
  str page = before_query(f->second);
  while (page.left(1) == "/") page = page.substr(1);
  str p = attribute_escape(page);
  str e = attribute_escape(before_query(edit_page));
  html_row_map rows;
  for (int r : button_lists.select2(col_domain, d->second, col_user, str(),
                                    table::all, 0, false)) {
    str name = button_lists.get(r, col_name);
    if (name.empty()) continue;
    str shown = html_escape(name);
    rows[name] = str::format(
        "<td>%s</td><td><a href=\"%s?button=%d\"><img src=\"$e\"></a> <a "
        "href=\"%s?bc=%d\" onclick=\"return confirm_copy();\"><img "
        "src=\"$c\"></a> <a href=\"%s?bd=%d\" onclick=\"return "
        "confirm_delete();\"><img src=\"$d\"></a></td>",
        &shown, &e, r, &p, r, &p, r);
  }
  return html_table_rows(rows, true);
}

str html_button_row(int row, const str& number, const str& type,
                    const str& parameter, const std::vector<str>& options) {
  str opts;
  for (const str& o : options) {
    int blank = o.find(str(" "));
    str value = blank < 0 ? o : o.left(blank);
    str label = blank < 0 ? str() : o.substr(blank + 1);
    str v = attribute_escape(value), l = html_escape(label);
    str mark(type == value ? " selected" : "");
    opts +=
        str::format("<option value=\"%s\"%s>%s</option>\r\n", &v, &mark, &l);
  }
  str n = attribute_escape(number), a = attribute_escape(parameter);
  return str::format(
      "<td><input name=\"a%d\" value=\"%s\"></td><td><select "
      "name=\"b%d\">%s</select></td><td><input name=\"c%d\" value=\"%s\"></td>",
      row, &n, row, &opts, row, &a);
}

str html_button_rows(int domain, const str& profile,
                     const std::vector<str>& items) {
  int p = profile.to_int();
  int d = button_lists.get(p, col_domain).to_int();
  html_row_map rows;
  // A profile of another domain is neither shown nor written.
  if (d != 0 && p != 0 && d == domain) {
    for (int b : buttons.select(col_profile, str(p, 1), table::all, 0, false)) {
      str n = buttons.get(b, col_number), t = buttons.get(b, col_type),
          a = buttons.get(b, col_parameter);
      str user =
          names_no_account(t) ? str("0") : str(find_account(d, a, false), 1);
      buttons.set(b, col_user, user, false, false);
      buttons.set(b, col_line, a, true, true);
      rows[button_key(n)] = html_button_row(b, n, t, a, items);
    }
  }
  rows[str()] = html_button_row(0, str(), str(), str(), items);
  str out;
  for (const auto& r : rows) {
    out += "<tr class=\"normalText\">";
    out += r.second;
    out += "</tr>\r\n";
  }
  return out;
}

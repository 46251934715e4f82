#include "webadmin/html_blocks.h"

#include <cmath>

#include "config/schema.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "webadmin/domain_index.h"

namespace {

constexpr int level_steps = 256;
constexpr int level_step_size = 16;
constexpr double level_scale = 20000.0;
constexpr double level_floor_ratio = 32768.0;

// The level table: T[0] for silence, T[k] for k/256 of full scale, a last
// entry for interpolation at full scale.
struct level_table {
  int t[level_steps + 2];
  level_table() {
    t[0] = static_cast<int>(
        std::lround(level_scale * std::log10(level_floor_ratio)));
    for (int k = 1; k <= level_steps; ++k)
      t[k] = static_cast<int>(
          std::lround(level_scale * std::log10(double(level_steps) / k)));
    t[level_steps + 1] = 0;
  }
};
const level_table levels;

str alias_display(int alias) { return user_alias.get(alias, col_display); }

}  // namespace

int level_db_entry(int k) { return levels.t[k]; }

str expand_row_template(const str& tmpl, const str& first, const str& second) {
  str out;
  const int n = tmpl.length();
  int copied = 0;
  for (int i = 0; i < n; ++i) {
    if (tmpl[i] != '$') continue;
    out += tmpl.substr(copied, i - copied);
    if (i + 1 < n) {
      unsigned char c = tmpl[i + 1];
      if (c == '$') out += '$';
      if (c == '1') out += first;
      if (c == '2') out += second;
    }
    ++i;
    copied = i + 1;
  }
  if (copied < n) out += tmpl.substr(copied);
  return out;
}

int account_list_start(http_session& session) {
  str skip = session.variable(str("skip"));
  int s = skip.to_int();
  return s < 0 ? 0 : s;
}

str html_page_links(http_session& session, const str& page) {
  int d = session.variable_int(str("domain"));
  auto it = domain_account_index.find(d);
  if (it == domain_account_index.end()) return str();
  const std::vector<int>& list = it->second;
  const int n = static_cast<int>(list.size());
  str target = attribute_escape(page);
  str out;
  for (int i = 0; i < n; i += account_page_size) {
    int j = i + account_page_size - 1 >= n ? n - 1 : i + account_page_size - 1;
    if (i > 0) out += ' ';
    str first = html_escape(alias_display(list[i]));
    if (list[i] == list[j]) {
      out += str::format("<A href=\"%s?skip=%d\">%s</A>", &target, i, &first);
    } else {
      str last = html_escape(alias_display(list[j]));
      out += str::format("<A href=\"%s?skip=%d\">%s...%s</A>", &target, i,
                         &first, &last);
    }
  }
  return out;
}

str format_level_db(const str& level) {
  if (level.empty()) return level;
  int v = level.to_int();
  int i = v / level_step_size;
  int f = v - level_step_size * i;
  int x = 0;
  if (i < 0 || (i == 0 && v < 0))
    x = levels.t[0] / 100;
  else if (i < level_steps)
    x = (levels.t[i + 1] * f + levels.t[i] * (level_step_size - f)) / 1600;
  if (x >= 1) return str::format(" (-%d.%d)", x / 10, x % 10);
  return str::format(" (%d.%d)", -x / 10, -x % 10);
}

str html_option(const str& value, const str& text, const str& current) {
  str v = attribute_escape(value);
  str t = html_escape(text);
  str mark(current == value ? " selected" : "");
  return str::format("<option value=\"%s\"%s>%s</option>\r\n", &v, &mark, &t);
}

str html_input(const str& name, const str& value, const str& css_class) {
  str n = attribute_escape(name), v = attribute_escape(value),
      c = attribute_escape(css_class);
  return str::format("<input name=\"%s\" value=\"%s\" class=\"%s\">", &n, &v,
                     &c);
}

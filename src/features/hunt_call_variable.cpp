#include "features/hunt_call_variable.h"

#include "config/schema.h"
#include "sip/name_addr.h"

namespace {
const str rule_display("display");
const str rule_name("name");
const str rule_cmc1("cmc1");
const str rule_id("id");
}  // namespace

str hunt_from_template(const str& rule, const str& from_user,
                       const str& to_user, const str& display, const str& cmc) {
  str out;
  for (int i = 0; i < rule.length(); ++i) {
    char c = char(rule[i]);
    if (c != '$') {
      out += c;
      continue;
    }
    if (++i >= rule.length()) break;
    switch (char(rule[i])) {
      case 'f': out += from_user; break;
      case 't': out += to_user; break;
      case 'g': out += display; break;
      case 'c': out += cmc; break;
      case '$': out += '$'; break;
      default: break;
    }
  }
  return out;
}

str hunt_call_variable(int row, const str& display, const str& rule) {
  str from_text = calls.get(row, col_from);
  if (rule.empty() || rule == rule_id) return from_text;
  name_addr from(from_text);
  if (!from.valid()) return from_text;
  str user = from.get_uri().user();
  str cmc = calls.get(row, col_cmc);
  if (rule == rule_display) {
    from.set_display_name(str::format("%s (%s)", &display, &user));
  } else if (rule == rule_name) {
    from.set_display_name(display);
  } else if (rule == rule_cmc1) {
    if (cmc.empty()) return from_text;
    str name = from.display_name();
    from.set_display_name(str::format("%s (%s)", &name, &cmc));
  } else {
    name_addr to(calls.get(row, col_to));
    str to_user = to.valid() ? to.get_uri().user() : str();
    from.set_display_name(
        hunt_from_template(rule, user, to_user, display, cmc));
  }
  return from.rebuild();
}

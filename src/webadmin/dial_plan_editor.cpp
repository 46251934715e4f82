// The editor form of one dial plan: a row of fields per rule and one for a
// new rule.
#include "webadmin/dial_plan_editor.h"

#include <map>

#include "config/schema.h"
#include "web/html_escape.h"
#include "webadmin/html_blocks.h"
#include "webadmin/list_pages.h"

namespace {

// Only the value shown in the empty line's preference field; its place in the table comes from the
// key 0 used below.
constexpr int new_rule_preference = 100;

// Offers the domain's own trunks and the global ones, except those whose direction is "i". The map
// is keyed by trunk row, so a global trunk of this domain appears once, and the options come in
// row order.
trunk_choices trunks_offered(int domain) {
  trunk_choices choices;
  auto offer = [&choices](int r) {
    if (trunks.get(r, col_dir) == "i") return;
    choices.emplace(r, trunks.get(r, col_name));
  };
  for (int r : trunks.select(col_domain, str(domain, 1), table::all, 0, false))
    offer(r);
  for (int r : trunks.select(col_global, str("true"), table::all, 0, false))
    offer(r);
  return choices;
}

}  // namespace

// The index goes into all five field names of the line, which is how save_rule finds the values
// that belong together; the hidden field carries the table row.
str html_dial_plan_entry_row(const str& row, int index, const str& preference,
                             const str& trunk, const str& pattern,
                             const str& replacement, const dial_plan_labels& l,
                             const trunk_choices& choices) {
  str i(index, 1);
  str r = attribute_escape(row);
  str out =
      str::format("<td><input type=hidden name=dpz%d value=\"%s\">", index, &r);
  out += html_input(str("dpa") + i, preference, str("inputtiny"));
  out += str::format("</td><td><select name=\"dpb%d\">", index);
  bool offered = false;
  for (const auto& c : choices) {
    str value(c.first, 1);
    offered |= value == trunk;
    out += html_option(value, c.second, trunk);
  }
  out += html_option(str("-"), l.minus, trunk);
  out += html_option(str("+"), l.plus, trunk);
  out += html_option(str("*"), l.star, trunk);
  // Keeps a value that is no longer among the choices, such as a trunk whose direction became "i",
  // so that saving the form unchanged does not move the rule to another trunk. For the new line
  // the trunk is empty, which adds an option with an empty value; save_rule stores no rule while
  // that is chosen.
  if (!offered && trunk != "-" && trunk != "+" && trunk != "*")
    out += html_option(trunk, l.other, trunk);
  out += "</select>\r\n</td><td>";
  out += html_input(str("dpc") + i, pattern, str("inputnormal"));
  out += "</td><td>";
  out += html_input(str("dpd") + i, replacement, str("inputnormal"));
  out += "</td>";
  return out;
}

str html_dial_plan_entries(int domain, const str& dial_plan_row, const str& l1,
                           const str& l2, const str& l3, const str& l4) {
  // The last two are swapped on purpose: the struct has other before star, while the parameters
  // bring the "*" label third.
  dial_plan_labels labels{l1, l2, l4, l3};  // "-", "+", other, "*"
  // Only a plan of the session's domain is shown.
  int plan = dial_plan_row.to_int();
  // When this is false the table still appears, with the new line alone.
  bool mine = plan != 0 && dial_plan.row_exists(plan) &&
              dial_plan.get(plan, col_domain).to_int() == domain;
  trunk_choices choices = trunks_offered(domain);
  // Sorts the lines by preference; a multimap, because rules may share one, and those keep the
  // order in which they were added.
  std::multimap<int, str> rules;
  if (mine) {
    // Index 0 belongs to the new line, so the rules count from 1 and the numbers form the unbroken
    // run that saving needs. They follow the select order, not the display: preferences 20 and 10
    // get indexes 1 and 2 but appear as 2, 1.
    int index = 1;
    for (int r :
         dial_plan_entry.select(col_id, str(plan, 1), table::all, 0, false)) {
      str pref = dial_plan_entry.get(r, col_preference);
      rules.emplace(
          pref.to_int(),
          html_dial_plan_entry_row(
              str(r, 1), index++, pref, dial_plan_entry.get(r, col_trunk),
              dial_plan_entry.get(r, col_pattern),
              dial_plan_entry.get(r, col_replacement), labels, choices));
    }
  }
  // Key 0 puts the new line above every rule with a positive preference; being added last, it
  // comes after rules whose preference is 0.
  rules.emplace(
      0, html_dial_plan_entry_row(str("0"), 0, str(new_rule_preference, 1),
                                  str(), str(), str(), labels, choices));
  str out;
  for (const auto& e : rules) {
    out += "<tr class=\"normalText\">";
    out += e.second;
    out += "</tr>\r\n";
  }
  return out;
}

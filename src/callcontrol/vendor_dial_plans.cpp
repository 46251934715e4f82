/*
 * Keeps the table of dial plans by name and answers lookups in it by plan and vendor.
 * load_dialplan_texts chooses between the disk text and the built-in one and has parse_dialplans
 * read it. The parser collects into a map of its own and replaces the shared table and default
 * name only at the end, so a failed load leaves both as they were. The lookups read that shared
 * state directly and take no lock.
 */
#include "callcontrol/vendor_dial_plans.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/xml.h"

namespace {

// Entries stay in file order, because the first matching vendor wins. The ordinal records the
// plan's place in the file, which the map, sorted by name, would lose.
struct vendor_plan {
  std::vector<std::pair<str, str>> entries;  // pattern, text
  int ordinal = 0;
};

std::map<str, vendor_plan> plans;
str default_name;

const str root_name("dialplans");
const str plan_element("plan");
const str vendor_element("vendor");
const str blanks(" \t\r\n");

str lower(const str& s) {
  str out;
  for (int i = 0; i < s.length(); i++) {
    unsigned char c = s[i];
    // Only ASCII capitals change, whatever the locale; bytes of 0x80 and above pass through, so
    // UTF-8 names stay intact.
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

bool ends_with(const str& s, const str& tail) {
  return s.length() >= tail.length() && s.right(tail.length()) == tail;
}

// Whether the piece popped from a text is a whole element.
bool closes(const str& piece, const str& name) {
  str t = trim(piece, blanks);
  // Accepts "<plan/>" or a text ending in exactly "</plan>"; a blank inside the closing tag, as in
  // "</plan >", does not count as closed.
  return ends_with(t, str("/>")) || ends_with(t, "</" + name + ">");
}

void note(int level, const str& text) {
  if (log_enabled(log_tftp, level)) log_write(log_tftp, level, text, str::null);
}

}  // namespace

bool parse_dialplans(const str& text, str& reason) {
  xml_element root(text, true);
  if (root.name().empty()) {
    reason = str("no complete element");
    return false;
  }
  if (root.name() != root_name) {
    reason = "root element " + root.name() + " is not dialplans";
    return false;
  }
  if (!closes(text, root_name)) {
    reason = str("the dialplans element does not close");
    return false;
  }
  std::map<str, vendor_plan> found;
  int ordinal = 0;
  str rest = root.raw_content();
  // The pop takes the element off rest, so skipping a child with continue still moves on. Trimming
  // stops the loop at trailing blanks.
  while (!trim(rest, blanks).empty()) {
    str piece = xml_pop_element(rest);
    xml_element child(piece, true);
    if (child.name() != plan_element) continue;
    if (!closes(piece, plan_element)) {
      reason = str("a plan element does not close");
      return false;
    }
    str name = lower(child.attribute(str("name")));
    if (name.empty()) continue;
    vendor_plan& plan = found[name];
    // A repeated name adds to the existing entries and moves the plan back: names a, b, a give a
    // the ordinal 3 and b 2, so b is listed first. Nameless plans use up no ordinal.
    plan.ordinal = ++ordinal;
    str vendors = child.raw_content();
    while (!trim(vendors, blanks).empty()) {
      xml_element v(xml_pop_element(vendors), true);
      if (v.name() != vendor_element) continue;
      plan.entries.emplace_back(v.attribute(str("pattern")), v.content());
    }
  }
  // Past the last failure return, so table and default name change together or not at all.
  plans = std::move(found);
  default_name = root.attribute(str("default"));
  return true;
}

void load_dialplan_texts(const str& disk_text, const str& disk_path,
                         const str& builtin_text, bool at_start) {
  str reason;
  if (!disk_text.empty()) {
    if (parse_dialplans(disk_text, reason)) {
      note(5, str::format("Loaded %d dial plans from %s",
                          static_cast<int>(plans.size()), &disk_path));
      return;
    }
    // Only a malformed disk text keeps the present table; an empty one goes on to the built-in
    // text, which replaces the table even when at_start is false.
    if (!at_start) {
      note(2, str::format("Cannot load dial plans from %s: %s; keeping %d "
                          "plans",
                          &disk_path, &reason, static_cast<int>(plans.size())));
      return;
    }
    note(2, str::format("Cannot load dial plans from %s: %s; using the "
                        "built-in file",
                        &disk_path, &reason));
  }
  str builtin("the built-in file");
  if (parse_dialplans(builtin_text, reason))
    note(5, str::format("Loaded %d dial plans from %s",
                        static_cast<int>(plans.size()), &builtin));
  else
    note(2, str::format("Cannot load dial plans from %s: %s; keeping %d plans",
                        &builtin, &reason, static_cast<int>(plans.size())));
}

// Plan names are stored in lower case and compared exactly, so plan must be given in lower case.
// The default plan steps in only for an unknown plan; a known plan without the vendor gives an
// empty text and does not try the default.
str dialplan_for_vendor(const str& plan, const str& vendor) {
  auto it = plans.find(plan);
  if (it == plans.end()) it = plans.find(default_name);
  if (it == plans.end()) return str::null;
  for (const auto& e : it->second.entries)
    if (e.first.equals_nocase(vendor)) return e.second;
  note(7, str::format("Could not find a dial plan for vendor %s", &vendor));
  return str::null;
}

std::vector<str> dialplan_names() {
  std::vector<std::pair<int, str>> order;
  for (const auto& p : plans) order.emplace_back(p.second.ordinal, p.first);
  // Each ordinal is given out once per parse, so there are no ties and the order is fully
  // determined.
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<str> names;
  for (const auto& o : order) names.push_back(o.second);
  return names;
}

str dialplan_default_name() { return default_name; }

void clear_dialplans() {
  plans.clear();
  default_name.clear();
}

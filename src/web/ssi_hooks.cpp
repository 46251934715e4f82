/*
 * Gives the global table ssi_hooks a harmless function in each field, so a command can call
 * through it without a null test, even before the owner of an entry has put its own function
 * there.
 */
#include "web/ssi_hooks.h"

namespace {
str no_text() { return str(); }
int no_trunk_max(const str&) { return 0; }
int no_count() { return 0; }
str no_template(int, const str&) { return str(); }
void no_delete(int) {}
str no_registrations(int, const str&, const str&, const str&, const str&,
                     const str&, const str&, const str&) {
  return str();
}
void no_load(http_session&, int) {}
void no_statistics(int, std::map<str, str>&, bool, bool) {}
str no_rates(int) { return str(); }
str no_select(http_session&, const str&, const str&, const str&) {
  return str();
}
str no_conference_select(int, const str&, const str&) { return str(); }
}  // namespace

// The values are matched to the fields of ssi_entries by position. Neighbours of the same type,
// such as the four counters, could be swapped without a compile error.
ssi_entries ssi_hooks = {no_text,   no_text,         no_trunk_max,
                         no_count,  no_count,        no_count,
                         no_count,  no_template,     no_load,
                         no_load,   no_statistics,   no_rates,
                         no_select, no_select,       no_conference_select,
                         no_delete, no_registrations};

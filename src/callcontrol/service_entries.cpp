/*
 * Keeps the entries of each call type in a fixed table whose first used slots are filled and
 * searched in order.
 */
#include "callcontrol/service_entries.h"

namespace {

struct typed_entries {
  str type;
  service_entries entries;
};
typed_entries table[service_type_limit];
int used = 0;

}  // namespace

bool set_service_entries(const str& call_type, const service_entries& entries) {
  for (int i = 0; i < used; ++i)
    if (table[i].type == call_type) {
      // Overwriting in place needs no free slot, so it works with a full table, and pointers
      // already handed out see the new entries.
      table[i].entries = entries;
      return true;
    }
  if (used == service_type_limit) return false;
  table[used].type = call_type;
  table[used].entries = entries;
  ++used;
  return true;
}

const service_entries* find_service_entries(const str& call_type) {
  for (int i = 0; i < used; ++i)
    if (table[i].type == call_type) return &table[i].entries;
  return nullptr;
}

void clear_service_entries() {
  for (int i = 0; i < used; ++i) table[i] = typed_entries();
  used = 0;
}

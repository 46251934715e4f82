/*
 * Formats one snapshot of the allocator's counters as text, after the pool lock is released again.
 */
#include "foundation/str_statistics.h"

#include <cstdio>

#include "foundation/str_storage.h"

str allocator_statistics() {
  allocator_snapshot s = allocator_state();
  uint64_t total = 0;
  // Widened before multiplying: 65 blocks of 67108780 bytes already overflow 32 bits.
  for (int k = 0; k < str_class_count; k++)
    total += uint64_t(s.capacity[k]) * unsigned(s.taken[k]);
  // The longest piece, two ints, takes 24 characters, so n never exceeds the buffer.
  char number[32];
  int n = snprintf(number, sizeof number, "%llu:", (unsigned long long)total);
  str line(number, n);
  for (int k = 0; k < str_class_count; k++) {
    n = snprintf(number, sizeof number, " %d/%d", s.capacity[k], s.taken[k]);
    line.append_bytes(number, n);
  }
  n = snprintf(number, sizeof number, " %lld", (long long)s.large_blocks);
  line.append_bytes(number, n);
  return line;
}

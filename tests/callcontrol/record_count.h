// The records call control hands on, counted instead of stored: the records
// library stores them, and its tests check the values.
#pragma once

#include "callcontrol/record_entries.h"

inline int written_records = 0;

// Sets call_records.write_cdr to count; default_record_entries() undoes it.
inline void count_written_records() {
  call_records.write_cdr =
      [](const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&) { ++written_records; };
}

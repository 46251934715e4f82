// Test helpers of the block allocator tests: the block of an object and
// whether a block sits on a free list.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/str_storage.h"

// The block header in front of the object at p.
inline str_block* header_of(const void* p) {
  // Through an integer, so the compiler does not see a read before the object.
  volatile uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<str_block*>(address - str::header_size);
}

// Whether b is on the free list of any size class.
inline bool on_free_list(str_block* b) {
  for (int k = 0; k < str_class_count; k++)
    for (str_block* f = str::block_size[k].free_list; f; f = f->next_free)
      if (f == b) return true;
  return false;
}

// Test helpers of the block allocator tests: the block of an object and
// whether a block sits on a free list.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"
#include "foundation/str_storage.h"

// The block header in front of the object at p.
inline str_block* header_of(const void* p) {
  // Through an integer, so the compiler does not see a read before the object.
  volatile uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<str_block*>(address - str::header_size);
}

// Whether b holds an object (whatever its layout bits).
inline bool is_object(str_block* b) {
  return (b->flags.load() & ~str_block::layout) == str_block::object;
}

// Whether b is free: in this thread's cache or on a shared free list.
inline bool on_free_list(str_block* b) { return block_is_free(b); }

// Strings held until every free block of classes 0 and 1 is used, so that
// the next blocks of those classes are newly taken.
inline void use_up_free_blocks(std::vector<str>& hold) {
  while (class_has_free_block(0)) hold.emplace_back('x', 1);
  while (class_has_free_block(1)) hold.emplace_back('y', 100);
}

// String storage: the block allocator behind every str and behind the
// global operator new/delete of the process.
//
// Blocks come in 20 size classes of capacity 2^(k+7) - 84 bytes (44, 172,
// 428, 940 ... 67,108,780). A released class block goes to its class's free
// list and is never given back to the C library. Requests above the largest
// class get a large block, taken in whole multiples of 32,768 bytes and
// freed when released. When a handle leaves a ring, the rest of the ring
// gives back what it no longer uses (str::compress): while one thread runs,
// by moving to a smaller block; once threads run, by keeping the block's
// lower part and freeing its upper halves as smaller blocks, which works
// because a class k block occupies exactly two class k-1 blocks' room.
// All of it runs under str_mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/str.h"

// Block header (five words, str::header_size bytes), followed by
// `capacity` data bytes. Data starts 16-byte aligned.
struct str_block {
  str_block* next_in_class;  // every block of the class; null for large blocks
  str_block* next_free;      // next free block of the class (while free)
  str* owner;    // one handle of the ring; null when free or an object
  int capacity;  // data bytes
  std::atomic<uint32_t>
      flags;  // bit 0 pinned; 5 for object blocks; 0 for strings

  static constexpr uint32_t pinned = 1;
  static constexpr uint32_t object = 5;

  char* data() { return reinterpret_cast<char*>(this) + str::header_size; }
  bool is_pinned() const {
    return flags.load(std::memory_order_relaxed) & pinned;
  }
};
static_assert(sizeof(str_block) == str::header_size,
              "block header is five words");

constexpr int str_class_count = 20;
constexpr int str_large_unit = 32768;

// Further counters, guarded by str_mutex (64-bit here, see allocated_size).
extern uint64_t allocated_memory;  // allocated_size plus a header per block
extern uint64_t
    freed_memory;  // capacity plus header of every large block freed
extern int64_t large_block_count;  // large blocks in use

// The first class whose capacity is at least n (0 for n <= 0); 20 when none.
int size_class_of(int n);
// Capacity of class k (0..19).
int size_class_capacity(int k);

// A block of capacity >= n with the given owner and flags 0: from the class
// free list when it has one (counters unchanged), else newly taken.
// str_mutex held.
str_block* get_cstring_static(int n, str* owner);
// Gives a block back: class blocks to their free list, large ones to the C
// library. str_mutex held.
void release_cstring(str_block* b);

// Object memory for operator new / delete: a block without owner and with
// flags 5; the address of its data. Takes str_mutex. Returns null when the C
// library has no memory.
void* str_object_alloc(std::size_t n);
void str_object_free(void* p);

// str::allocated_size.
uint64_t str_allocated_size();

// Snapshot of the table and counters, taken under one short hold of
// str_mutex (no allocation while held).
struct allocator_snapshot {
  int capacity[str_class_count];
  int taken[str_class_count];
  int64_t large_blocks;
  uint64_t allocated_size;
  uint64_t allocated_memory;
  uint64_t freed_memory;
};
allocator_snapshot allocator_state();

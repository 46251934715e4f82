// String storage: the block allocator behind every str and behind the
// global operator new/delete of the process.
//
// Blocks come in 20 size classes of capacity 2^(k+7) - 84 bytes (44, 172,
// 428, 940 ... 67,108,780). A released class block goes to a free list and
// is never given back to the C library. Requests above the largest class
// get a large block, taken in whole multiples of 32,768 bytes and freed
// when released.
//
// Locks (all of them leaves, and no-ops in single-thread mode):
// - A ring lock per block, one of ring_lock_count chosen by the block's
//   address: guards the ring of handles on the block, the block's owner
//   and its capacity. Handles of different blocks rarely share one.
// - The pool lock: the shared free lists, the class chains, the counters,
//   and the splitting and merging of blocks. Taken under a ring lock, never
//   the other way round. Never two ring locks at once, except by
//   lock_all_blocks, which takes them in index order.
//
// Each thread keeps a few free blocks of each small class (a cache without
// a lock), taken from and given back to the shared free lists in batches;
// a thread's cache goes back to them when the thread ends. A block in a
// cache is free: no owner, and counted as taken like any other.
//
// When a handle leaves a ring, the rest of the ring gives back what it no
// longer uses (str::compress): while one thread runs, by moving to a
// smaller block; once threads run, by keeping the block's lower part and
// freeing its upper halves as smaller blocks, which works because a class
// k block occupies exactly two class k-1 blocks' room. The block then
// heads a split region; the halves ("pieces") are free blocks of their
// classes, and a piece given back joins its free twin into the block of
// the next class, up to the whole region again (buddy merging), so that
// memory under a steady load levels off.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/mutex.h"
#include "foundation/str.h"

// Block header (five words, str::header_size bytes), followed by
// `capacity` data bytes. Data starts 16-byte aligned.
struct str_block {
  // Every block the class took, chained (null for large blocks); for a
  // piece of a split region: the region's head.
  str_block* next_in_class;
  str_block* next_free;  // next block of a free list or cache (while free)
  str* owner;            // one handle of the ring; null when free or object
  int capacity;          // data bytes
  // Bit 0 pinned, bits 0 and 2 an object block; bit 3 a piece of a split
  // region, bit 4 on a shared free list of pieces; bits 8..12 the class
  // plus one of the region a split block heads (0 when it heads none).
  std::atomic<uint32_t> flags;

  static constexpr uint32_t pinned = 1;
  static constexpr uint32_t object = 5;
  static constexpr uint32_t piece = 8;
  static constexpr uint32_t listed_piece = 16;
  static constexpr int region_shift = 8;
  static constexpr uint32_t region_mask = 31u << region_shift;
  // The bits that describe where the block lies; kept while it is reused.
  static constexpr uint32_t layout = piece | region_mask;

  char* data() { return reinterpret_cast<char*>(this) + str::header_size; }
  bool is_pinned() const {
    return flags.load(std::memory_order_relaxed) & pinned;
  }
};
static_assert(sizeof(str_block) == str::header_size,
              "block header is five words");

constexpr int str_class_count = 20;
constexpr int str_large_unit = 32768;
constexpr int ring_lock_count = 256;

// Further counters, guarded by the pool lock (64-bit here, see
// allocated_size).
extern uint64_t allocated_memory;  // allocated_size plus a header per block
extern uint64_t
    freed_memory;  // capacity plus header of every large block freed
extern int64_t large_block_count;  // large blocks in use

// The first class whose capacity is at least n (0 for n <= 0); 20 when none.
int size_class_of(int n);
// Capacity of class k (0..19).
int size_class_capacity(int k);

// The ring locks, each on a cache line of its own; constant-initialised and
// never destroyed.
struct alignas(64) padded_mutex {
  mutex m;
};
union ring_lock_table {
  padded_mutex ring[ring_lock_count];
  constexpr ring_lock_table() : ring() {}
  ~ring_lock_table() {}
};
extern ring_lock_table ring_locks;

// The ring lock of a block (see above).
inline mutex& ring_lock(const str_block* b) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(b)) * 0x9E3779B97F4A7C15ull;
  return ring_locks.ring[h >> 56].m;
}
// True when m is one of the allocator's locks (ring locks or pool lock).
bool is_block_lock(const pthread_mutex_t* m);

// Holds the ring lock of one block for a scope.
class ring_guard {
 public:
  explicit ring_guard(const str_block* b) : m(ring_lock(b)) { m.lock(); }
  ~ring_guard() { m.unlock(); }
  ring_guard(const ring_guard&) = delete;
  ring_guard& operator=(const ring_guard&) = delete;

 private:
  mutex& m;
};

// A block of capacity >= n, without owner and with no flag but its layout
// bits: from this thread's cache, a free list, or newly taken. No lock
// needed; takes the pool lock when the cache has none. The caller sets
// the owner under the block's ring lock. Aborts the process when the C
// library has no memory.
str_block* take_block(int n);
// Gives a block back (owner cleared): small blocks to this thread's cache,
// others to the shared lists, large ones to the C library. A string block
// is given back under its ring lock; an object block under none.
void release_block(str_block* b);
// Shrinks the (in use, unpinned) class k block b in place to class j < k:
// its upper halves become free pieces of classes j..k-1. The ring lock of
// b held; takes the pool lock.
void shrink_block(str_block* b, int j);

// Object memory for operator new / delete: a block without owner and with
// the object flags; the address of its data. Returns null when the C
// library has no memory.
void* str_object_alloc(std::size_t n);
void str_object_free(void* p);

// str::allocated_size.
uint64_t str_allocated_size();

// Snapshot of the table and counters, taken under one short hold of the
// pool lock (no allocation while held).
struct allocator_snapshot {
  int capacity[str_class_count];
  int taken[str_class_count];
  int64_t large_blocks;
  uint64_t allocated_size;
  uint64_t allocated_memory;
  uint64_t freed_memory;
  uint64_t shrinks;  // blocks shrunk in place since start
  int64_t pieces;    // pieces split off and not merged back
};
allocator_snapshot allocator_state();

// Takes every ring lock in index order, then the pool lock; and gives them
// back. While held, no block changes owner, ring, capacity or list.
void lock_all_blocks();
void unlock_all_blocks();
// Calls visit for every class block (pieces of split regions included, in
// use or free), lock_all_blocks held.
void for_each_block(void (*visit)(str_block* b, void* arg), void* arg);

// Whether b is free: in this thread's cache or on a shared free list.
// Takes the pool lock. For tests and checks.
bool block_is_free(const str_block* b);
// Whether this thread's next block of class k comes from a cache or free
// list rather than from the C library. Takes the pool lock.
bool class_has_free_block(int k);

#include "foundation/str_storage.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Free blocks are poisoned, so AddressSanitizer reports a read or write of a
// released string or object even though the memory stays with us.
#define BLOCK_POISON(b) ASAN_POISON_MEMORY_REGION((b)->data(), (b)->capacity)
#define BLOCK_POISON_TAIL(b, from) \
  ASAN_POISON_MEMORY_REGION((b)->data() + (from), (b)->capacity - (from))
#define BLOCK_UNPOISON(b) \
  ASAN_UNPOISON_MEMORY_REGION((b)->data(), (b)->capacity)
#else
#define BLOCK_POISON(b) ((void)0)
#define BLOCK_POISON_TAIL(b, from) ((void)0)
#define BLOCK_UNPOISON(b) ((void)0)
#endif

namespace {

// The pool lock lives in a union so that it is constant-initialised (usable
// by operator new during static initialisation) and never destroyed
// (objects are still freed after the statics of this file are gone); so do
// the ring locks (str_storage.h).
union pool_holder {
  mutex m;
  constexpr pool_holder() : m("block pool") {}
  ~pool_holder() {}
};
constinit pool_holder pool_holder_instance;
mutex& pool_mutex = pool_holder_instance.m;

struct pool_guard {
  pool_guard() { pool_mutex.lock(); }
  ~pool_guard() { pool_mutex.unlock(); }
  pool_guard(const pool_guard&) = delete;
  pool_guard& operator=(const pool_guard&) = delete;
};

constinit uint64_t shrink_count = 0;  // pool lock
constinit int64_t piece_count = 0;    // pool lock

[[noreturn]] void out_of_memory() {
  static const char message[] = "deravud: out of memory for a string block\n";
  ssize_t ignored = write(2, message, sizeof message - 1);
  (void)ignored;
  abort();
}

// Capacity marker of an object block too big for a 32-bit capacity; such a
// block is plain malloc memory and goes back with free.
constexpr int huge_object = -1;

// ---- Free pieces: one list per class, linked both ways (the backward
// link in the first data word), so that merging can take a piece out of
// the middle. Pool lock held throughout.

str_block* prev_piece(str_block* b) {
  return *reinterpret_cast<str_block**>(b->data());
}
void set_prev_piece(str_block* b, str_block* prev) {
  *reinterpret_cast<str_block**>(b->data()) = prev;
}

void list_piece(str_block* b, int k) {
  str_block*& head = str::block_size[k].free_pieces;
  BLOCK_UNPOISON(b);
  b->next_free = head;
  set_prev_piece(b, nullptr);
  if (head) set_prev_piece(head, b);
  head = b;
  b->flags.fetch_or(str_block::listed_piece, std::memory_order_relaxed);
  BLOCK_POISON_TAIL(b, sizeof(str_block*));
}

void unlist_piece(str_block* b, int k) {
  str_block* prev = prev_piece(b);
  str_block* next = b->next_free;
  if (prev)
    prev->next_free = next;
  else
    str::block_size[k].free_pieces = next;
  if (next) set_prev_piece(next, prev);
  b->next_free = nullptr;
  b->flags.fetch_and(~str_block::listed_piece, std::memory_order_relaxed);
}

int region_class(const str_block* head) {
  return int((head->flags.load(std::memory_order_relaxed) &
              str_block::region_mask) >>
             str_block::region_shift) -
         1;
}

// A free block of a split region: joined with its free twin, again and
// again, then listed; a region whole again becomes a plain free block.
void release_piece(str_block* b) {
  uint32_t f = b->flags.load(std::memory_order_relaxed);
  str_block* head = (f & str_block::piece) ? b->next_in_class : b;
  int top = region_class(head);
  char* base = reinterpret_cast<char*>(head);
  int m = size_class_of(b->capacity);
  while (m < top) {
    std::size_t offset = std::size_t(reinterpret_cast<char*>(b) - base);
    str_block* twin = reinterpret_cast<str_block*>(
        base + (offset ^ (std::size_t(1) << (m + 7))));
    if (!(twin->flags.load(std::memory_order_relaxed) &
          str_block::listed_piece) ||
        twin->capacity != str::block_size[m].capacity)
      break;
    unlist_piece(twin, m);
    if (twin < b) b = twin;
    piece_count--;
    m++;
    b->capacity = str::block_size[m].capacity;
  }
  if (m == top) {
    head->flags.fetch_and(~str_block::region_mask, std::memory_order_relaxed);
    b->next_free = str::block_size[m].free_list;
    str::block_size[m].free_list = b;
    BLOCK_POISON(b);
    return;
  }
  list_piece(b, m);
}

// A free block of class k from the shared lists; null when none. Plain
// blocks first: a piece left free is more likely to merge back. Pool lock
// held.
str_block* pop_free(int k) {
  if (str_block* b = str::block_size[k].free_list) {
    str::block_size[k].free_list = b->next_free;
    b->next_free = nullptr;
    return b;
  }
  if (str_block* b = str::block_size[k].free_pieces) {
    unlist_piece(b, k);
    return b;
  }
  return nullptr;
}

// A block newly taken from the C library for n bytes (class k, or large
// when k is 20); null when it has no memory. Pool lock held.
str_block* fresh_block(int k, int n) {
  int capacity;
  if (k < str_class_count) {
    capacity = str::block_size[k].capacity;
  } else {
    if (n > INT_MAX - str_large_unit) return nullptr;
    capacity = (n + str_large_unit - 1) / str_large_unit * str_large_unit;
  }
  void* memory = malloc(std::size_t(capacity) + str::header_size);
  if (!memory) return nullptr;
  str_block* b = static_cast<str_block*>(memory);
  b->next_free = nullptr;
  b->owner = nullptr;
  b->capacity = capacity;
  b->flags.store(0, std::memory_order_relaxed);
  if (k < str_class_count) {
    str::block_size[k].taken++;
    b->next_in_class = str::block_size[k].all_blocks;
    str::block_size[k].all_blocks = b;
  } else {
    large_block_count++;
    b->next_in_class = nullptr;
  }
  str::allocated_size += unsigned(capacity);
  allocated_memory += unsigned(capacity) + str::header_size;
  return b;
}

// Gives a block back to the shared lists. Pool lock held.
void release_shared(str_block* b) {
  int k = size_class_of(b->capacity);
  if (k >= str_class_count) {
    freed_memory += unsigned(b->capacity) + str::header_size;
    large_block_count--;
    free(b);
    return;
  }
  if (b->flags.load(std::memory_order_relaxed) & str_block::layout) {
    release_piece(b);
    return;
  }
  b->next_free = str::block_size[k].free_list;
  str::block_size[k].free_list = b;
  BLOCK_POISON(b);
}

// ---- Per-thread caches of the small classes -------------------------------

// Classes 0..4 (up to 1,964 bytes: objects, fields, SIP messages). A cache
// holds at most about 55 KB, and a thread per connection may keep one.
constexpr int cached_class_count = 5;

// Blocks a cache keeps of class k at most; half of that moves at once.
constexpr int cache_limit(int k) { return k < 3 ? 32 : k == 3 ? 16 : 8; }
constexpr int cache_batch(int k) { return cache_limit(k) / 2; }

enum cache_state { cache_new = 0, cache_registered, cache_gone };

// Trivially destructible and constant-initialised: usable before main and
// while the thread ends. Touched only by its own thread, except that a
// block's way between caches runs through the pool lock.
struct block_cache {
  str_block* head[cached_class_count];
  int count[cached_class_count];
  int state;
};
constinit thread_local block_cache cache = {};

pthread_key_t cache_key;
pthread_once_t cache_key_once = PTHREAD_ONCE_INIT;
bool cache_key_made = false;  // written once, under cache_key_once

void drain(block_cache& c, int k, int n) {
  pool_guard lock;
  while (n-- > 0 && c.head[k]) {
    str_block* b = c.head[k];
    c.head[k] = b->next_free;
    c.count[k]--;
    release_shared(b);
  }
}

// Runs when a thread ends: its cache goes back to the shared lists, and
// the thread's last blocks go there directly.
void drain_at_thread_end(void* p) {
  block_cache& c = *static_cast<block_cache*>(p);
  for (int k = 0; k < cached_class_count; k++) drain(c, k, c.count[k]);
  c.state = cache_gone;
}

void make_cache_key() {
  cache_key_made = pthread_key_create(&cache_key, drain_at_thread_end) == 0;
}

// Without the hook at thread end a cache would be lost with its thread:
// then the thread takes and gives back blocks through the shared lists.
void register_cache(block_cache& c) {
  pthread_once(&cache_key_once, make_cache_key);
  bool ok = cache_key_made && pthread_setspecific(cache_key, &c) == 0;
  c.state = ok ? cache_registered : cache_gone;
}

// Fills the empty class k list of the cache from the shared lists, or takes
// one new block when they have none; returns one block (not left in the
// cache), null when the C library has no memory.
str_block* refill(block_cache& c, int k) {
  if (c.state == cache_new) register_cache(c);
  pool_guard lock;
  if (c.state == cache_gone) {
    str_block* b = pop_free(k);
    return b ? b : fresh_block(k, 0);
  }
  for (int i = 0; i < cache_batch(k); i++) {
    str_block* b = pop_free(k);
    if (!b) break;
    b->next_free = c.head[k];
    c.head[k] = b;
    c.count[k]++;
  }
  str_block* b = c.head[k];
  if (!b) return fresh_block(k, 0);
  c.head[k] = b->next_free;
  c.count[k]--;
  return b;
}

str_block* take_or_null(int n) {
  int k = size_class_of(n);
  str_block* b;
  block_cache& c = cache;
  if (k < cached_class_count && c.state != cache_gone) {
    b = c.head[k];
    if (b) {
      c.head[k] = b->next_free;
      c.count[k]--;
    } else {
      b = refill(c, k);
    }
  } else {
    pool_guard lock;
    b = k < str_class_count ? pop_free(k) : nullptr;
    if (!b) b = fresh_block(k, n);
  }
  if (!b) return nullptr;
  BLOCK_UNPOISON(b);
  b->next_free = nullptr;
  b->flags.store(b->flags.load(std::memory_order_relaxed) & str_block::layout,
                 std::memory_order_relaxed);
  return b;
}

}  // namespace

constinit ring_lock_table ring_locks;

constinit str_size_class str::block_size[20] = {
    {44, nullptr, nullptr, 0, nullptr},
    {172, nullptr, nullptr, 0, nullptr},
    {428, nullptr, nullptr, 0, nullptr},
    {940, nullptr, nullptr, 0, nullptr},
    {1964, nullptr, nullptr, 0, nullptr},
    {4012, nullptr, nullptr, 0, nullptr},
    {8108, nullptr, nullptr, 0, nullptr},
    {16300, nullptr, nullptr, 0, nullptr},
    {32684, nullptr, nullptr, 0, nullptr},
    {65452, nullptr, nullptr, 0, nullptr},
    {130988, nullptr, nullptr, 0, nullptr},
    {262060, nullptr, nullptr, 0, nullptr},
    {524204, nullptr, nullptr, 0, nullptr},
    {1048492, nullptr, nullptr, 0, nullptr},
    {2097068, nullptr, nullptr, 0, nullptr},
    {4194220, nullptr, nullptr, 0, nullptr},
    {8388524, nullptr, nullptr, 0, nullptr},
    {16777132, nullptr, nullptr, 0, nullptr},
    {33554348, nullptr, nullptr, 0, nullptr},
    {67108780, nullptr, nullptr, 0, nullptr},
};
constinit uint64_t str::allocated_size = 0;
constinit uint64_t allocated_memory = 0;
constinit uint64_t freed_memory = 0;
constinit int64_t large_block_count = 0;

int size_class_of(int n) {
  if (n <= 44) return 0;
  if (n > 67108780) return str_class_count;
  // Class k holds n when n + 84 <= 2^(k+7), that is n + 83 < 2^(k+7).
  return 32 - __builtin_clz(unsigned(n + 83)) - 7;
}

int size_class_capacity(int k) {
  if (k < 0 || k >= str_class_count) return 0;
  return str::block_size[k].capacity;
}

bool is_block_lock(const pthread_mutex_t* m) {
  if (m == &pool_mutex.m) return true;
  const char* p = reinterpret_cast<const char*>(m);
  const char* first = reinterpret_cast<const char*>(&ring_locks.ring[0]);
  const char* last =
      reinterpret_cast<const char*>(&ring_locks.ring[ring_lock_count]);
  return p >= first && p < last;
}

str_block* take_block(int n) {
  str_block* b = take_or_null(n);
  if (!b) out_of_memory();
  return b;
}

void release_block(str_block* b) {
  if (b->capacity == huge_object) {
    free(b);
    return;
  }
  b->owner = nullptr;
  int k = size_class_of(b->capacity);
  block_cache& c = cache;
  if (c.state == cache_new) register_cache(c);
  if (k < cached_class_count && c.state == cache_registered &&
      !(b->flags.load(std::memory_order_relaxed) & str_block::layout)) {
    BLOCK_POISON(b);
    b->next_free = c.head[k];
    c.head[k] = b;
    if (++c.count[k] > cache_limit(k)) drain(c, k, cache_batch(k));
    return;
  }
  pool_guard lock;
  release_shared(b);
}

void shrink_block(str_block* b, int j) {
  pool_guard lock;
  int k = size_class_of(b->capacity);
  uint32_t f = b->flags.load(std::memory_order_relaxed);
  str_block* head = b;
  if (f & str_block::piece)
    head = b->next_in_class;
  else if (!(f & str_block::region_mask))
    b->flags.fetch_or(uint32_t(k + 1) << str_block::region_shift,
                      std::memory_order_relaxed);
  for (int m = k - 1; m >= j; m--) {
    str_block* half = reinterpret_cast<str_block*>(reinterpret_cast<char*>(b) +
                                                   (std::size_t(1) << (m + 7)));
    half->next_in_class = head;
    half->next_free = nullptr;
    half->owner = nullptr;
    half->capacity = str::block_size[m].capacity;
    half->flags.store(str_block::piece, std::memory_order_relaxed);
    piece_count++;
    release_piece(half);
  }
  b->capacity = str::block_size[j].capacity;
  shrink_count++;
}

void* str_object_alloc(std::size_t n) {
  if (n > std::size_t(INT_MAX - str_large_unit)) {
    void* memory = n <= SIZE_MAX - str::header_size
                       ? malloc(n + str::header_size)
                       : nullptr;
    if (!memory) return nullptr;
    str_block* b = static_cast<str_block*>(memory);
    b->next_in_class = b->next_free = nullptr;
    b->owner = nullptr;
    b->capacity = huge_object;
    b->flags.store(str_block::object, std::memory_order_relaxed);
    return b->data();
  }
  str_block* b = take_or_null(int(n));
  if (!b) return nullptr;
  b->flags.fetch_or(str_block::object, std::memory_order_relaxed);
  return b->data();
}

void str_object_free(void* p) {
  if (!p) return;
  release_block(
      reinterpret_cast<str_block*>(static_cast<char*>(p) - str::header_size));
}

uint64_t str_allocated_size() {
  pool_guard lock;
  return str::allocated_size;
}

allocator_snapshot allocator_state() {
  allocator_snapshot s;
  pool_guard lock;
  for (int k = 0; k < str_class_count; k++) {
    s.capacity[k] = str::block_size[k].capacity;
    s.taken[k] = str::block_size[k].taken;
  }
  s.large_blocks = large_block_count;
  s.allocated_size = str::allocated_size;
  s.allocated_memory = allocated_memory;
  s.freed_memory = freed_memory;
  s.shrinks = shrink_count;
  s.pieces = piece_count;
  return s;
}

void lock_all_blocks() {
  for (int i = 0; i < ring_lock_count; i++) ring_locks.ring[i].m.lock();
  pool_mutex.lock();
}

void unlock_all_blocks() {
  pool_mutex.unlock();
  for (int i = ring_lock_count - 1; i >= 0; i--) ring_locks.ring[i].m.unlock();
}

void for_each_block(void (*visit)(str_block* b, void* arg), void* arg) {
  for (int k = 0; k < str_class_count; k++) {
    for (str_block* b = str::block_size[k].all_blocks; b;
         b = b->next_in_class) {
      if (region_class(b) < 0) {
        visit(b, arg);
        continue;
      }
      // A split region: its blocks lie side by side, each in the room of
      // its class.
      char* base = reinterpret_cast<char*>(b);
      std::size_t end = std::size_t(1) << (k + 7), offset = 0;
      while (offset < end) {
        str_block* piece = reinterpret_cast<str_block*>(base + offset);
        visit(piece, arg);
        offset += std::size_t(1) << (size_class_of(piece->capacity) + 7);
      }
    }
  }
}

bool block_is_free(const str_block* b) {
  for (int k = 0; k < cached_class_count; k++)
    for (str_block* f = cache.head[k]; f; f = f->next_free)
      if (f == b) return true;
  pool_guard lock;
  for (int k = 0; k < str_class_count; k++) {
    for (str_block* f = str::block_size[k].free_list; f; f = f->next_free)
      if (f == b) return true;
    for (str_block* f = str::block_size[k].free_pieces; f; f = f->next_free)
      if (f == b) return true;
  }
  return false;
}

bool class_has_free_block(int k) {
  if (k < cached_class_count && cache.head[k]) return true;
  pool_guard lock;
  return str::block_size[k].free_list || str::block_size[k].free_pieces;
}

// ---- Global operator new and delete ---------------------------------------
// Every form goes through the block allocator. Object data is 16-byte
// aligned (malloc's alignment plus the 32-byte header). Larger alignments
// take a block with room to spare and keep the block's data address in the
// 8 bytes just before the aligned address.

namespace {

void* new_or_throw(std::size_t n) {
  for (;;) {
    if (void* p = str_object_alloc(n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* new_nothrow(std::size_t n) noexcept {
  try {
    return new_or_throw(n);
  } catch (...) {
    return nullptr;
  }
}

void* aligned_alloc_object(std::size_t n, std::align_val_t al, bool nothrow) {
  std::size_t a = std::size_t(al);
  if (a <= 16) return nothrow ? new_nothrow(n) : new_or_throw(n);
  std::size_t total =
      n <= SIZE_MAX - a - sizeof(void*) ? n + a + sizeof(void*) : SIZE_MAX;
  void* raw = nothrow ? new_nothrow(total) : new_or_throw(total);
  if (!raw) return nullptr;
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + a - 1) &
                ~uintptr_t(a - 1);
  reinterpret_cast<void**>(p)[-1] = raw;
  return reinterpret_cast<void*>(p);
}

void aligned_free_object(void* p, std::align_val_t al) {
  if (!p) return;
  if (std::size_t(al) <= 16) {
    str_object_free(p);
    return;
  }
  str_object_free(static_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t n) { return new_or_throw(n); }
void* operator new[](std::size_t n) { return new_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return new_nothrow(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return new_nothrow(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return aligned_alloc_object(n, a, false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return aligned_alloc_object(n, a, false);
}
void* operator new(std::size_t n, std::align_val_t a,
                   const std::nothrow_t&) noexcept {
  return aligned_alloc_object(n, a, true);
}
void* operator new[](std::size_t n, std::align_val_t a,
                     const std::nothrow_t&) noexcept {
  return aligned_alloc_object(n, a, true);
}

void operator delete(void* p) noexcept { str_object_free(p); }
void operator delete[](void* p) noexcept { str_object_free(p); }
void operator delete(void* p, std::size_t) noexcept { str_object_free(p); }
void operator delete[](void* p, std::size_t) noexcept { str_object_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  str_object_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  str_object_free(p);
}
void operator delete(void* p, std::align_val_t a) noexcept {
  aligned_free_object(p, a);
}
void operator delete[](void* p, std::align_val_t a) noexcept {
  aligned_free_object(p, a);
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  aligned_free_object(p, a);
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  aligned_free_object(p, a);
}
void operator delete(void* p, std::align_val_t a,
                     const std::nothrow_t&) noexcept {
  aligned_free_object(p, a);
}
void operator delete[](void* p, std::align_val_t a,
                       const std::nothrow_t&) noexcept {
  aligned_free_object(p, a);
}

#include "foundation/str_storage.h"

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
#define BLOCK_UNPOISON(b) \
  ASAN_UNPOISON_MEMORY_REGION((b)->data(), (b)->capacity)
#else
#define BLOCK_POISON(b) ((void)0)
#define BLOCK_UNPOISON(b) ((void)0)
#endif

namespace {

// str_mutex lives in a union so that it is constant-initialised (usable by
// operator new during static initialisation) and never destroyed (objects
// are still freed after the statics of this file are gone).
union mutex_holder {
  mutex m;
  constexpr mutex_holder() : m() {}
  ~mutex_holder() {}
};
constinit mutex_holder str_mutex_holder;

struct str_lock {
  str_lock() { str_mutex.lock(); }
  ~str_lock() { str_mutex.unlock(); }
  str_lock(const str_lock&) = delete;
  str_lock& operator=(const str_lock&) = delete;
};

[[noreturn]] void out_of_memory() {
  static const char message[] = "deravud: out of memory for a string block\n";
  ssize_t ignored = write(2, message, sizeof message - 1);
  (void)ignored;
  abort();
}

// Capacity marker of an object block too big for a 32-bit capacity; such a
// block is plain malloc memory and goes back with free.
constexpr int huge_object = -1;

str_block* take_block(int n, str* owner) {
  int k = size_class_of(n);
  if (k < str_class_count) {
    str_size_class& c = str::block_size[k];
    if (str_block* b = c.free_list) {
      c.free_list = b->next_free;
      b->next_free = nullptr;
      b->capacity = c.capacity;
      b->flags.store(0, std::memory_order_relaxed);
      b->owner = owner;
      BLOCK_UNPOISON(b);
      return b;
    }
  }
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
  b->owner = owner;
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

}  // namespace

constinit mutex& str_mutex = str_mutex_holder.m;

constinit str_size_class str::block_size[20] = {
    {44, nullptr, nullptr, 0},       {172, nullptr, nullptr, 0},
    {428, nullptr, nullptr, 0},      {940, nullptr, nullptr, 0},
    {1964, nullptr, nullptr, 0},     {4012, nullptr, nullptr, 0},
    {8108, nullptr, nullptr, 0},     {16300, nullptr, nullptr, 0},
    {32684, nullptr, nullptr, 0},    {65452, nullptr, nullptr, 0},
    {130988, nullptr, nullptr, 0},   {262060, nullptr, nullptr, 0},
    {524204, nullptr, nullptr, 0},   {1048492, nullptr, nullptr, 0},
    {2097068, nullptr, nullptr, 0},  {4194220, nullptr, nullptr, 0},
    {8388524, nullptr, nullptr, 0},  {16777132, nullptr, nullptr, 0},
    {33554348, nullptr, nullptr, 0}, {67108780, nullptr, nullptr, 0},
};
constinit uint64_t str::allocated_size = 0;
constinit uint64_t allocated_memory = 0;
constinit uint64_t freed_memory = 0;
constinit int64_t large_block_count = 0;

int size_class_of(int n) {
  for (int k = 0; k < str_class_count; k++)
    if (str::block_size[k].capacity >= n) return k;
  return str_class_count;
}

int size_class_capacity(int k) {
  if (k < 0 || k >= str_class_count) return 0;
  return str::block_size[k].capacity;
}

str_block* get_cstring_static(int n, str* owner) {
  assert_locked(str_mutex, "get_cstring_static");
  str_block* b = take_block(n, owner);
  if (!b) out_of_memory();
  return b;
}

void release_cstring(str_block* b) {
  assert_locked(str_mutex, "release_cstring");
  if (b->capacity == huge_object) {
    free(b);
    return;
  }
  int k = size_class_of(b->capacity);
  if (k < str_class_count) {
    b->owner = nullptr;
    b->next_free = str::block_size[k].free_list;
    str::block_size[k].free_list = b;
    BLOCK_POISON(b);
    return;
  }
  freed_memory += unsigned(b->capacity) + str::header_size;
  large_block_count--;
  free(b);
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
  str_block* b;
  {
    str_lock lock;
    b = take_block(int(n), nullptr);
    if (b) b->flags.store(str_block::object, std::memory_order_relaxed);
  }
  return b ? b->data() : nullptr;
}

void str_object_free(void* p) {
  if (!p) return;
  str_block* b =
      reinterpret_cast<str_block*>(static_cast<char*>(p) - str::header_size);
  if (b->capacity == huge_object) {
    free(b);
    return;
  }
  str_lock lock;
  release_cstring(b);
}

uint64_t str_allocated_size() {
  str_lock lock;
  return str::allocated_size;
}

allocator_snapshot allocator_state() {
  allocator_snapshot s;
  str_lock lock;
  for (int k = 0; k < str_class_count; k++) {
    s.capacity[k] = str::block_size[k].capacity;
    s.taken[k] = str::block_size[k].taken;
  }
  s.large_blocks = large_block_count;
  s.allocated_size = str::allocated_size;
  s.allocated_memory = allocated_memory;
  s.freed_memory = freed_memory;
  return s;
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

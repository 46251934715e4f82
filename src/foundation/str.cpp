// str handles: construction, sharing rings, growth, raw bytes, comparison.
#include "foundation/str.h"

#include <algorithm>
#include <cstring>

#include "foundation/str_storage.h"

namespace {

alignas(16) constinit char zero_bytes[16] = {};

}  // namespace

const char* str::zero_byte() { return zero_bytes; }

// ---- Construction -----------------------------------------------------------

void str::init_bytes(const void* bytes, int n) {
  set_empty();
  if (n < 1) return;
  grow(n);
  memcpy(reinterpret_cast<char*>(block) + header_size, bytes, n);
}

str::str(const char* text) {
  set_empty();
  if (text && *text) init_bytes(text, int(strlen(text)));
}

str::str(const void* bytes, int n) { init_bytes(bytes, n); }

void str::init_decimal(unsigned magnitude, bool negative, int min_digits) {
  char buf[12];
  int n = 0;
  if (negative) {
    buf[n++] = '-';
    min_digits--;
  }
  bool big = magnitude > 9999 || min_digits > 4;
  unsigned place = big ? 1000000000u : 1000u;
  bool started = false;
  for (int number = big ? 10 : 4; number >= 1; number--, place /= 10) {
    if (started || magnitude >= place || number == 1 || number == min_digits) {
      unsigned digit = magnitude / place;
      buf[n++] = char('0' + digit);
      magnitude -= digit * place;
      started = true;
    }
  }
  init_bytes(buf, n);
}

str::str(int value, int min_digits) {
  bool negative = value < 0;
  unsigned magnitude = negative ? 0u - unsigned(value) : unsigned(value);
  init_decimal(magnitude, negative, min_digits);
}

str::str(unsigned value, int min_digits) {
  init_decimal(value, false, min_digits);
}

str::str(unsigned char byte, int count) {
  set_empty();
  if (count < 1) return;
  grow(count);
  memset(reinterpret_cast<char*>(block) + header_size, byte, count);
}

str::str(char byte, int count) : str(static_cast<unsigned char>(byte), count) {}

str::str(char a, char b) {
  char v[2] = {a, b};
  init_bytes(v, 2);
}

str::str(char a, char b, char c) {
  char v[3] = {a, b, c};
  init_bytes(v, 3);
}

str::str(char a, char b, char c, char d) {
  char v[4] = {a, b, c, d};
  init_bytes(v, 4);
}

str::~str() {
  if (!block) return;
  ring_guard lock(block);
  leave_nolock();
}

void str::take_over_nolock(str& other) {
  block = other.block;
  start = other.start;
  end = other.end;
  if (!block) {
    next = prev = this;
  } else if (other.next == &other) {
    next = prev = this;
  } else {
    next = other.next;
    prev = other.prev;
    next->prev = this;
    prev->next = this;
  }
  if (block && block->owner == &other) block->owner = this;
  other.set_empty();
}

str::str(str&& other) noexcept {
  if (!other.block) {
    set_empty();
    start = other.start;
    end = other.end;
    return;
  }
  ring_guard lock(other.block);
  take_over_nolock(other);
}

str& str::operator=(str&& other) noexcept {
  if (this == &other) return *this;
  if (!block && !other.block) {
    start = other.start;
    end = other.end;
    return *this;
  }
  if (block == other.block) {
    ring_guard lock(block);
    start = other.start;
    end = other.end;
    str::remove_from_list(&other);
    other.set_empty();
    return *this;
  }
  // Two rings, one after the other: this one's is left first.
  cleanup();
  if (!other.block) {
    start = other.start;
    end = other.end;
    other.set_empty();
    return *this;
  }
  ring_guard lock(other.block);
  take_over_nolock(other);
  return *this;
}

str& str::operator=(const str& other) {
  if (this == &other) return *this;
  if (block == other.block) {
    if (!block) {
      start = other.start;
      end = other.end;
      return *this;
    }
    ring_guard lock(block);
    start = other.start;
    end = other.end;
    return *this;
  }
  // Two rings, one after the other: this one's is left first.
  cleanup();
  share(other);
  return *this;
}

// ---- Rings
// ----------------------------------------------------------------------

void str::leave_nolock() {
  if (!block) return;
  // The ring lock of the block held.
  if (next == this)
    release_block(block);
  else
    remove_from_list(this);
}

void str::cleanup() {
  if (block) {
    ring_guard lock(block);
    leave_nolock();
  }
  set_empty();
}

void str::cleanup_nolock() {
  leave_nolock();
  set_empty();
}

void str::share(const str& other) {
  if (!other.block) {
    start = other.start;
    end = other.end;
    return;
  }
  ring_guard lock(other.block);
  share_nolock(other);
}

void str::share_nolock(const str& other) {
  if (other.block) {
    block = other.block;
    add_to_list(this, const_cast<str*>(&other));
  }
  start = other.start;
  end = other.end;
}

void str::add_to_list(str* h, str* member) {
  h->prev = member;
  h->next = member->next;
  member->next->prev = h;
  member->next = h;
}

void str::remove_from_list(str* h) {
  str* following = h->next;
  h->block->owner = following;
  h->prev->next = following;
  following->prev = h->prev;
  h->next = h->prev = h;
  compress(following);
}

int str::count_references_nolock() const {
  int n = 1;
  for (const str* p = next; p != this; p = p->next) n++;
  return n;
}

int str::count_references_nolock(int* min_start, int* max_end) const {
  int n = 1, lo = start, hi = end;
  for (const str* p = next; p != this; p = p->next) {
    n++;
    lo = std::min(lo, p->start);
    hi = std::max(hi, p->end);
  }
  if (min_start) *min_start = lo;
  if (max_end) *max_end = hi;
  return n;
}

int str::count_references() const {
  if (!block) return 1;
  ring_guard lock(block);
  return count_references_nolock();
}

int str::count_references(int* min_start, int* max_end) const {
  if (!block) return count_references_nolock(min_start, max_end);
  ring_guard lock(block);
  return count_references_nolock(min_start, max_end);
}

// ---- Growth and raw bytes ---------------------------------------------------

void str::grow(int n) { grow_locked(n).unlock(); }

mutex& str::grow_locked(int n) {
  if (n < 0) n = 0;
  int len = end - start;
  str_block* nb;
  if (block) {
    mutex& m = ring_lock(block);
    m.lock();
    if (next == this && end + n <= block->capacity) {
      end += n;
      return m;
    }
    // The bytes are copied before this handle leaves the ring: once it has
    // left, the rest of the ring may give back the room above its own ends.
    nb = take_block(len + n);
    memcpy(nb->data(), block->data() + start, len);
    leave_nolock();
    m.unlock();
  } else {
    nb = take_block(len + n);
  }
  // The old ring left, the new one joined: one after the other.
  mutex& m = ring_lock(nb);
  m.lock();
  nb->owner = this;
  block = nb;
  next = prev = this;
  start = 0;
  end = len + n;
  return m;
}

void str::pin() const {
  if (block)
    block->flags.fetch_or(str_block::pinned, std::memory_order_relaxed);
}

const char* str::data() const {
  pin();
  return bytes();
}

char* str::data() {
  pin();
  return const_cast<char*>(bytes());
}

char* str::writable_data() {
  grow(0);
  pin();
  return const_cast<char*>(bytes());
}

const char* str::c_str() const {
  if (empty()) return zero_bytes;
  str* self = const_cast<str*>(this);
  mutex& m = self->grow_locked(1);
  self->end--;
  char* p = self->block->data();
  p[end] = 0;
  pin();
  m.unlock();
  return p + start;
}

void str::set_char(int i, char c) {
  if (i < 0) return;
  int len = length();
  if (i < len) {
    grow(0);
  } else {
    grow(i - len + 1);
    memset(block->data() + start + len, 0, i - len);
  }
  block->data()[start + i] = c;
}

int str::capacity() const {
  if (!block) return 0;
  ring_guard lock(block);
  return block->capacity;
}

// ---- Appending --------------------------------------------------------------

void str::append_bytes(const void* src, int n) {
  if (n <= 0) return;
  const char* p = static_cast<const char*>(src);
  // Bytes of this very handle: growing may give its block back (when it is
  // alone; a shared block stays with the other handles), so copy them first.
  const char* own = bytes();
  if (block && p >= own && p < own + length()) {
    str keep(p, n);
    append_bytes(keep.bytes(), n);
    return;
  }
  grow(n);
  memcpy(block->data() + end - n, p, n);
}

str& str::operator+=(const str& other) {
  int n = other.length();
  if (n == 0) return *this;
  if (&other == this) {
    grow(n);
    char* d = block->data() + start;
    memcpy(d + n, d, n);
    return *this;
  }
  // When other shares this block, growing moves this handle to a new block;
  // other's bytes are read only after that.
  grow(n);
  memcpy(block->data() + end - n, other.bytes(), n);
  return *this;
}

void str::append(char c) {
  grow(1);
  block->data()[end - 1] = c;
}

str& str::operator+=(const char* text) {
  if (text) append_bytes(text, int(strlen(text)));
  return *this;
}

str operator+(const str& a, const str& b) {
  str r;
  int la = a.length(), lb = b.length();
  if (la + lb == 0) return r;
  r.grow(la + lb);
  char* d = r.block->data();
  memcpy(d, a.bytes(), la);
  memcpy(d + la, b.bytes(), lb);
  return r;
}

// ---- Comparison
// ----------------------------------------------------------------

bool str::equals_bytes(const void* p, int n) const {
  return length() == n && (n == 0 || memcmp(bytes(), p, n) == 0);
}

bool str::operator==(const char* text) const {
  if (!text) return empty();
  const char* b = bytes();
  int len = length();
  for (int i = 0; i < len; i++)
    if (text[i] == 0 || text[i] != b[i]) return false;
  return text[len] == 0;
}

bool str::equals(const char* text) const {
  int n = int(strlen(text));
  if (n == 0) return empty();
  return equals_bytes(text, n);
}

bool str::operator<(const str& other) const {
  int la = length(), lb = other.length();
  int n = std::min(la, lb);
  int c = n ? memcmp(bytes(), other.bytes(), n) : 0;
  if (c != 0) return c < 0;
  return la < lb;
}

// ---- Bytewise operators
// -------------------------------------------------------

namespace {

template <typename Op>
str bytewise(const str& a, const str& b, Op op) {
  int la = a.length(), lb = b.length();
  int n = std::max(la, lb), m = std::min(la, lb);
  str r;
  if (n == 0) return r;
  r.grow(n);
  char* d = r.writable_data();
  for (int i = 0; i < m; i++) d[i] = char(op(unsigned(a[i]), unsigned(b[i])));
  memset(d + m, 0, n - m);
  return r;
}

}  // namespace

str operator&(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x & y; });
}
str operator|(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x | y; });
}
str operator^(const str& a, const str& b) {
  return bytewise(a, b, [](unsigned x, unsigned y) { return x ^ y; });
}

str operator!(const str& a) {
  int n = a.length();
  str r;
  if (n == 0) return r;
  r.grow(n);
  char* d = r.writable_data();
  for (int i = 0; i < n; i++) d[i] = a[i] == 0 ? 1 : 0;
  return r;
}

// ---- Statics
// -----------------------------------------------------------------------

// Built before every other global of the process (the earliest priority),
// so constants elsewhere may be made from them.
#define STR_STATIC __attribute__((init_priority(101))) const str
STR_STATIC str::null;
STR_STATIC str::lws(' ', '\t', '\r', '\n');
STR_STATIC str::crlf('\r', '\n');
STR_STATIC str::space(' ', 1);
STR_STATIC str::newline('\n', 1);
STR_STATIC str::t("true");
STR_STATIC str::f("false");
STR_STATIC str::x_00(static_cast<unsigned char>(0), 1);
STR_STATIC str::x_01(static_cast<unsigned char>(1), 1);
STR_STATIC str::x_ff(static_cast<unsigned char>(0xFF), 1);
STR_STATIC str::c_file("file");
STR_STATIC str::c_dir("dir");

// Compression and the lock-free readers.
//
// Reads take no lock, and a handle that shares a block may be read by
// another thread at any moment, so moving a ring (new block, every handle's
// block and offsets rewritten, old block reused) is sound only while the
// process runs on one thread. Then the ring moves as a whole (start-up,
// where the configuration is parsed, and single-threaded tools).
//
// Once threads run, a ring is never moved; its block shrinks in place
// instead. A class k block occupies 2^(k+7) - 52 bytes (header included),
// so its upper half holds a class k-1 block exactly, and so on down. When
// every handle of the ring ends below the capacity of a smaller class j,
// the halves above it become free blocks of classes j..k-1 and the block
// keeps its first part as a class j block. No handle field and no byte in
// use changes, so a thread reading a handle of the ring meanwhile reads the
// same bytes at the same address.
void str::compress(str* h) {
  str_block* b = h->block;
  if (!b || b->is_pinned()) return;
  int k = size_class_of(b->capacity);
  if (k == 0 || k >= str_class_count) return;
  bool move = mutex::switched_off();
  int limit = block_size[k - 1].capacity;
  int lo = move ? h->start : 0, hi = h->end;
  if (hi - lo > limit) return;
  int members = 0;
  for (str* p = h->next; p != h; p = p->next) {
    if (++members >= 17) return;
    if (move && p->start < lo) lo = p->start;
    if (p->end > hi) hi = p->end;
    if (hi - lo > limit) return;
  }
  if (!move) {
    shrink_block(b, size_class_of(hi));
    return;
  }
  // One thread: no lock is real, so the ring may change block.
  str_block* nb = take_block(hi - lo);
  nb->owner = h;
  memcpy(nb->data(), b->data() + lo, hi - lo);
  str* p = h;
  do {
    p->block = nb;
    p->start -= lo;
    p->end -= lo;
    p = p->next;
  } while (p != h);
  release_block(b);
}

// str: the one string and byte-buffer value of the system.
//
// A str is a small handle on a storage block (see str_storage.h). Copying a
// handle or taking a substring never copies bytes: every handle that uses a
// block is linked into that block's ring, and the ring is the block's
// reference count. The first write through a handle that shares its block
// moves that handle to a private block (copy on write). A ring is guarded
// by the ring lock of its block (one of a set, chosen by the block's
// address, see str_storage.h), so strings of different blocks rarely wait
// on one another; the allocator has locks of its own.
//
// Rules for callers:
// - Pass str by const reference, return it by value.
// - Lengths, offsets and positions are signed 32-bit; positions are 0-based
//   from the first byte of the value. Reads outside the value give 0 or an
//   empty string, never an error.
// - A handle belongs to one thread at a time. Handles that share a block may
//   live in different threads. Reading (length, bytes, comparing, the text
//   operations) takes no lock.
// - The ring locks are leaves: never build, copy, format or log a str while
//   holding one.
// - Texts are bytes; letters are ASCII only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/mutex.h"

class str;
struct str_block;

// One entry of the size-class table (see str_storage.h).
struct str_size_class {
  int capacity;          // 2^(k+7) - 84 data bytes
  str_block* free_list;  // first free block of the class
  str_block*
      all_blocks;  // every block the class took, chained by next_in_class
  int taken;       // blocks taken from the C library (never decreases)
  str_block* free_pieces;  // free pieces of split regions (see str_storage.h)
};

class str {
 public:
  // The five handle fields. Only the str code and the storage code touch
  // them; other code uses the members below. The owner thread reads its
  // handle's fields without a lock; every write of a handle that is (or
  // may be) in a ring with others happens under the ring lock of its
  // block, since other threads walk the ring (compression, counts, the
  // memory dump).
  str_block* block;  // the block holding the bytes; null when none
  str* next;         // next handle of the sharing ring (this when alone)
  str* prev;         // previous handle of the sharing ring
  int start;         // offset of the first byte in the block's data
  int end;           // offset just past the last byte

  // Size of the block header before the data bytes (five words).
  static constexpr int header_size = 32;

  // ---- Construction, assignment, release --------------------------------

  // Empty, no block.
  str() : block(nullptr), next(this), prev(this), start(0), end(0) {}
  // Shares the other's block (no bytes copied).
  str(const str& other)
      : block(nullptr), next(this), prev(this), start(0), end(0) {
    share(other);
  }
  // Copy of a NUL-terminated text; null or "" gives an empty string without
  // a block; otherwise a block for exactly strlen bytes.
  str(const char* text);
  // Copy of n raw bytes; n < 1 gives an empty string.
  str(const void* bytes, int n);
  // Decimal text of a value with at least min_digits digits. A minus sign
  // counts as one of them; above 10 no leading zeros are written. (5,3) is
  // "005", (-5,3) "-05", (-7,2) "-7", (5,10) "0000000005", (5,11) "5".
  str(int value, int min_digits);
  str(unsigned value, int min_digits);
  // count copies of one byte; count < 1 gives an empty string.
  str(unsigned char byte, int count);
  str(char byte, int count);
  // Exactly the given two, three or four bytes (a raw IPv4 address is four).
  str(char a, char b);
  str(char a, char b, char c);
  str(char a, char b, char c, char d);
  // Takes over other's place in its ring (one lock, no ring walk); other
  // is left empty without a block.
  str(str&& other) noexcept;
  // Leaves the ring; the last handle gives the block back.
  ~str();

  // Same block (or both none): copies the offsets only. Otherwise releases
  // this handle and shares the other's block.
  str& operator=(const str& other);
  // Like the copy, but other's handle is given up in the same lock hold:
  // other is left empty without a block.
  str& operator=(str&& other) noexcept;

  // Leaves the ring as the destructor does; then no block, offsets 0.
  void cleanup();
  void clear() { cleanup(); }
  // No block, offsets 0, alone; does not touch the ring. Only for a handle
  // whose fields are not yet valid.
  void set_empty() {
    block = nullptr;
    next = prev = this;
    start = end = 0;
  }
  // Makes this (empty and alone) share the other's block and offsets.
  // Takes the ring lock of the other's block.
  void share(const str& other);
  // cleanup for a caller that holds the ring lock of this handle's block;
  // share for one that holds the ring lock of the other's block.
  void cleanup_nolock();
  void share_nolock(const str& other);

  // ---- Ring maintenance (the ring lock of the block held) ---------------

  // Inserts h into member's ring right after member.
  static void add_to_list(str* h, str* member);
  // Makes the following handle the block's owner, unlinks h (a ring of its
  // own afterwards) and runs compress on the handle that followed it.
  static void remove_from_list(str* h);
  // When the rest of a ring (at most 17 handles) uses a range that fits a
  // smaller class, gives the unused memory back: while one thread runs, the
  // ring moves to a block of that class (offsets rebased); once threads
  // run, the block shrinks in place when every handle ends below a smaller
  // class's capacity, and no handle changes. Never for a pinned block.
  static void compress(str* h);

  // Number of handles in this handle's ring (1 alone or without a block).
  // Takes the ring lock.
  int count_references() const;
  // The same, and through the out-parameters the smallest start and largest
  // end over every handle of the ring. Takes the ring lock.
  int count_references(int* min_start, int* max_end) const;
  // The same two for a caller that holds the ring lock.
  int count_references_nolock() const;
  int count_references_nolock(int* min_start, int* max_end) const;

  // ---- Size and raw bytes ----------------------------------------------

  int length() const { return end - start; }
  bool empty() const { return end == start; }
  // Byte i as 0..255; 0 when i < 0 or i >= length().
  unsigned char operator[](int i) const {
    if (i < 0 || i >= end - start) return 0;
    return static_cast<unsigned char>(bytes()[i]);
  }
  // Address of the first byte, for reading. Pins the block (it will not be
  // moved by compression). Without a block: a static zero byte. Valid while
  // this handle lives and is not written.
  const char* data() const;
  char* data();
  // Unshares, pins and gives the address of the first byte for writing.
  // Without a block: the static zero byte; give the string its length
  // (grow) first.
  char* writable_data();
  // NUL-terminated text: appends a 0 byte after the value (unsharing first
  // when shared) and pins. "" for an empty string. Valid until this handle
  // is next written or destroyed. Writes this handle: do not call it on a
  // handle that other threads read at the same time.
  const char* c_str() const;
  // i < 0: nothing. i < length: unshares and replaces byte i. Otherwise
  // grows to i+1 bytes, the new bytes 0, and writes byte i.
  void set_char(int i, char c);
  // Capacity of the block; 0 without one. Takes the ring lock.
  int capacity() const;
  // Makes room for n (>= 0) more bytes at the end and counts them into the
  // length, unsharing when shared or out of room. The new bytes are not
  // set: the caller writes them. Takes the ring locks of the blocks it
  // leaves and joins, one after the other.
  void grow(int n);
  // Consistency hook; does nothing.
  void assert_valid() const {}

  // ---- Appending ------------------------------------------------------------

  // Appends n bytes (nothing for n <= 0). The bytes may lie in this
  // string's own block.
  void append_bytes(const void* bytes, int n);
  // Appends the other's bytes as they were before the call (s += s doubles).
  str& operator+=(const str& other);
  str& operator+=(char c) {
    append(c);
    return *this;
  }
  void append(char c);
  // Appends strlen bytes of a C text (null appends nothing).
  str& operator+=(const char* text);

  // ---- Equality and order (no lock) -----------------------------------

  // When other is empty: true exactly when this is empty. Otherwise same
  // length and bytes.
  bool operator==(const str& other) const { return equals(other); }
  bool equals(const str& other) const {
    if (other.empty()) return empty();
    return equals_bytes(other.bytes(), other.length());
  }
  bool equals_bytes(const void* bytes, int n) const;
  // Null equals exactly the empty string; the empty string equals exactly
  // ""; otherwise the text must hold exactly these bytes.
  bool operator==(const char* text) const;
  // The same result by strlen of the text (which must not be null).
  bool equals(const char* text) const;
  bool operator!=(const str& other) const { return !equals(other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // Lexicographic on unsigned bytes; a prefix is smaller; "" is smallest.
  // The key order of every map keyed by str.
  bool operator<(const str& other) const;
  bool operator>=(const str& other) const { return !(*this < other); }

  // ---- Statics -----------------------------------------------------------

  static const str null;     // empty, no block: "nothing found"
  static const str lws;      // space, tab, CR, LF
  static const str crlf;     // "\r\n"
  static const str space;    // " "
  static const str newline;  // "\n"
  static const str t;        // "true"
  static const str f;        // "false"
  static const str x_00;     // one byte 0x00
  static const str x_01;     // one byte 0x01
  static const str x_ff;     // one byte 0xFF
  static const str c_file;   // "file"
  static const str c_dir;    // "dir"

  // ---- Storage (see str_storage.h) ------------------------------------

  // The 20 size classes; guarded by the pool lock (str_storage.h).
  static str_size_class block_size[20];
  // Sum of the capacities of every block ever taken from the C library
  // (never decreases). 64-bit here: the 32-bit count wraps on x86-64.
  static uint64_t allocated_size;

  // ---- Substrings (share the block; no bytes copied) -----------------------

  // count bytes from pos. A negative pos is added to count and becomes 0; a
  // negative count, or one beyond the end, means up to the end. A result of
  // length 0 has no block.
  str substr(int pos, int count) const;
  // From pos (negative counts as 0) to the end; empty at or past the end.
  str substr(int pos) const;
  // First n bytes; negative n gives the whole string.
  str left(int n) const { return substr(0, n); }
  // Last n bytes; the whole string when n >= length; empty for n < 0.
  str right(int n) const;

  // ---- Searching
  // -------------------------------------------------------------

  // Position of the first occurrence; -1 when none or when this is empty;
  // 0 for an empty needle in a non-empty string.
  int find(const str& needle) const;
  // True when byte c occurs in this string.
  bool contains(char c) const;
  // True when byte c occurs in set.
  static bool contains(char c, const str& set) { return set.contains(c); }

  // ---- Case-insensitive equality (ASCII letters; ends at a shared 0 byte) --

  // When other is empty: true exactly when this is empty; otherwise equal
  // lengths and strncasecmp over that length reports equality.
  bool equals_nocase(const str& other) const;
  bool equals_nocase(const char* text) const;
  bool equals_nocase_bytes(const void* bytes, int n) const;

  // ---- Numbers
  // ---------------------------------------------------------------

  // Skips spaces and tabs, an optional "+", then an optional "-", then reads
  // decimal digits; 0 when none. Wraps around on overflow (no test).
  int to_int() const;
  // The same without the "-" step.
  unsigned to_unsigned() const;
  // Blanks, an optional "-", at least one digit, then only blanks. No "+".
  bool is_number() const;
  // Big-endian 16-bit value at pos; 0 when fewer than two bytes remain
  // there. Pins the block (reads through data()).
  int get_u16_be(int pos) const;
  // Upper-case hex digits of value without leading zeros (at least one); a
  // width of 1..8 gives exactly that many digits (zero-filled or cut to the
  // last ones).
  static str hex_number(unsigned value, int width);

  // ---- Words and fields (results share the block) --------------------------

  // Piece n (0-based) of pieces separated by runs of bytes of `set`; leading
  // separators skipped. Empty when there are fewer pieces.
  str word(int n, const str& set) const;
  // From the start of piece n (as word) to the end of the text.
  str words_from(int n, const str& set) const;
  // Like word with one separator byte, but the piece also ends at CR or LF
  // (the skipping of the first n pieces does not stop at line ends).
  str field(int n, char separator) const;
  // From the start of field n to the end of the text.
  str field_rest(int n, char separator) const;

  // ---- Lines (a line end is CR, LF, CRLF or LFCR)
  // ----------------------------

  // Position of the first byte after the n-th line end; the end of the text
  // when it has fewer. With folding, CRLF followed by space or tab is not a
  // line end. n <= 0 gives 0.
  int skip_lines(int n, bool folding) const;
  // Where the bytes of line n end: skip_lines(n+1) moved back over CR and
  // LF bytes, never before 0.
  int line_end(int n, bool folding) const;
  // Line n, folding on, without its line end; empty when there is none.
  str line(int n) const;
  // Removes the first line (folding on) and returns it without its line
  // end. Without a further line, returns the whole text less trailing CR
  // and LF and leaves this string empty.
  str pop_line();

  // ---- Headers ("Name: value" lines)
  // -----------------------------------------

  // The first line (folding on, empty lines do not end the search) whose
  // field 0 by `separator`, trimmed of `trim_set`, equals `name` without
  // case or, when not empty, `name2`. The whole line with continuation
  // lines, without its line end; empty when none matches.
  str header_line(const str& name, const str& name2, char separator,
                  const str& trim_set) const;
  str header_line(const str& name, char separator, const str& trim_set) const;
  // The value of that line: after field 0 and one separator, trimmed of
  // trim_set. Callers pass ':' and str::lws.
  str header_value(const str& name, char separator, const str& trim_set) const;
  str header_value(const str& name, const str& name2, char separator,
                   const str& trim_set) const;
  // A new text: the first line whose field 0 (untrimmed) equals name (or
  // name2) without case becomes its own name, separator, spacer, value and
  // CRLF; with no such line, name, separator, spacer, value and CRLF are
  // inserted before the first empty line, or appended. Lines must end with
  // a line end.
  str set_header(const str& name, const str& value, char separator,
                 const str& spacer) const;
  str set_header(const str& name, const str& name2, const str& value,
                 char separator, const str& spacer) const;

  // ---- Formatting
  // --------------------------------------------------------------

  // printf-like builder. Conversions: "%d" (optional "0" flag and width:
  // with "0" at least width digits, the "-" counting as one; a width alone
  // pads with spaces), "%u", "%c", "%s" (a const str*), "%S" (a C text; null
  // writes nothing), "%x" (four upper-case hex digits of the low 16 bits),
  // "%h" / "%H" (lower / upper hex of each byte of a const str*) and "%%".
  // Any other letter writes nothing and takes no argument; a final "%" ends
  // the text. No precision, pointers or 64-bit values. Null fmt gives "".
  static str format(const char* fmt, ...);
  static str vformat(const char* fmt, va_list args);
  // Read the next argument of a format: an int, or a char sign-extended.
  static int get_int(va_list* args);
  static int get_char(va_list* args);

 private:
  // Address of byte 0 of the value, without pinning. Without a block, a
  // static zero byte.
  const char* bytes() const {
    return block ? reinterpret_cast<const char*>(block) + header_size + start
                 : zero_byte();
  }
  static const char* zero_byte();
  void leave_nolock();
  // grow, returning with the ring lock of the (new) block held.
  mutex& grow_locked(int n);
  void take_over_nolock(str& other);
  void init_bytes(const void* bytes, int n);
  void init_decimal(unsigned magnitude, bool negative, int min_digits);
  void pin() const;
  friend str operator+(const str& a, const str& b);
  friend class str_text;
};

// A new string on a fresh block of exactly both lengths; both empty gives
// an empty string without a block.
str operator+(const str& a, const str& b);
inline bool operator>(const str& a, const str& b) { return b < a; }
inline bool operator<=(const str& a, const str& b) { return !(b < a); }

// Bytewise AND, OR, XOR: as long as the longer operand; bytes past the
// shorter one are 0x00.
str operator&(const str& a, const str& b);
str operator|(const str& a, const str& b);
str operator^(const str& a, const str& b);
// Same length; 0x01 where the byte was 0x00, else 0x00.
str operator!(const str& a);

// Strip bytes of `set` (or the one byte c) from both ends, the start or the
// end. The result shares the block; nothing left gives no block; an empty
// set or text gives a copy.
str trim(const str& s, const str& set);
str trim(const str& s, char c);
str trim_left(const str& s, const str& set);
str trim_left(const str& s, char c);
str trim_right(const str& s, const str& set);
str trim_right(const str& s, char c);

// Copies with ASCII letters mapped to lower / upper case; the copy shares
// the block when nothing changes. Empty input gives no block.
str to_lower(const str& s);
str to_upper(const str& s);
// A copy of a path with every backslash turned into a slash.
str to_slashes(const str& s);

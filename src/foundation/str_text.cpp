// Text operations on str: substrings, search, numbers, words, fields,
// lines, headers, trimming, case and formatting.
#include <strings.h>

#include <cstring>

#include "foundation/str.h"
#include "foundation/str_storage.h"

// Private access for the text operations.
class str_text {
 public:
  // Friend access to the raw bytes. The pointer holds only while a handle keeps the block and
  // range in place.
  static const char* bytes(const str& s) { return s.bytes(); }
  // A handle on s's block for the relative range [from, to); no block when
  // the range is empty.
  static str piece(const str& s, int from, int to) {
    str r;
    if (to <= from) return r;
    // Without a block there is no ring to join, so the offsets alone are carried over and no lock
    // is taken.
    if (!s.block) {
      r.start = s.start + from;
      r.end = s.start + to;
      return r;
    }
    // Joining the ring and setting the range happen under one hold of the lock. Another handle
    // leaving the ring can make it give back unused bytes, and it must not judge that by a
    // half-set range.
    ring_guard lock(s.block);
    r.share_nolock(s);
    // The end is computed while r.start is still the start of s; swapping the two lines would add
    // from twice. With s.start 10, from 2 and to 5, the piece becomes [12, 15).
    r.end = r.start + to;
    r.start += from;
    return r;
  }
  static void drop_front(str& s, int n) {
    if (!s.block) {
      s.start += n;
      return;
    }
    // The range decides which part of the block the ring still uses, so it moves under the ring
    // lock. The caller keeps n within the length; nothing is checked here.
    ring_guard lock(s.block);
    s.start += n;
  }
};

namespace {

inline const char* bytes_of(const str& s) { return str_text::bytes(s); }
inline str piece(const str& s, int from, int to) {
  return str_text::piece(s, from, to);
}

// The test on n makes an empty set match nothing and keeps a negative n from turning into a huge
// size_t.
inline bool in_set(char c, const char* set, int n) {
  return n > 0 && memchr(set, c, n) != nullptr;
}

const char hex_upper[] = "0123456789ABCDEF";
const char hex_lower[] = "0123456789abcdef";

// Line-end scan of `n` bytes at p (see str::skip_lines).
int skip_lines_in(const char* p, int len, int count, bool folding) {
  if (count <= 0) return 0;
  // States: 0 inside a line, 1 after CR, 2 after LF, 3 after CR LF, 4 after LF CR. A line end is
  // counted when the byte after it is seen, so the result is the index where the next line starts.
  // For "a\r\nb" and count 1, the states run 0, 1, 3, and 'b' at index 3 completes the count: 3 is
  // returned.
  int state = 0;
  for (int i = 0; i < len; i++) {
    char c = p[i];
    bool counted = false;
    int next;
    switch (state) {
      case 0: next = c == '\r' ? 1 : c == '\n' ? 2 : 0; break;
      case 1:
        if (c == '\n') {
          next = 3;
        } else {
          counted = true;
          next = c == '\r' ? 1 : 0;
        }
        break;
      case 2:
        if (c == '\r') {
          next = 4;
        } else {
          counted = true;
          next = c == '\n' ? 2 : 0;
        }
        break;
      case 3:
        // A folded line continues after CR LF and a blank or tab. A lone CR or LF before a blank
        // still ends the line, since folding is looked at in this state alone.
        if (folding && (c == ' ' || c == '\t')) {
          next = 0;
        } else {
          counted = true;
          next = c == '\r' ? 1 : c == '\n' ? 2 : 0;
        }
        break;
      default:
        // After LF CR the pair is complete, so whatever follows belongs to a new line, and may
        // itself begin another line end.
        counted = true;
        next = c == '\r' ? 1 : c == '\n' ? 2 : 0;
        break;
    }
    if (counted && --count == 0) return i;
    state = next;
  }
  // A line end at the very end has no byte after it and is not counted: "a\r\n" with count 1 gives
  // 3, the length. Callers read the length as "no further line".
  return len;
}

// Steps back over a whole run of CR and LF, so from the end of a blank line it goes past that
// line's own start. Callers must clamp the result or pass it to piece, which yields an empty
// string for a reversed range.
int back_over_line_end(const char* p, int pos) {
  while (pos > 0 && (p[pos - 1] == '\r' || p[pos - 1] == '\n')) pos--;
  return pos;
}

// Start of piece n, or -1 (str::word algorithm, step 1 to 3).
template <typename IsSep>
int piece_start(const char* p, int len, int n, IsSep is_sep) {
  // Pieces count from 0, and a run of separators counts as one, also in front. In ",,a,b" with ','
  // piece 0 starts at 2 and piece 1 at 4; piece 2 does not exist and gives -1.
  int i = 0;
  while (i < len && is_sep(p[i])) i++;
  if (i >= len) return -1;
  for (int k = 0; k < n; k++) {
    while (i < len && !is_sep(p[i])) i++;
    if (i >= len) return -1;
    while (i < len && is_sep(p[i])) i++;
    if (i >= len) return -1;
  }
  return i;
}

}  // namespace

// ---- Substrings -------------------------------------------------------------

str str::substr(int pos, int count) const {
  int len = length();
  if (pos < 0) {
    // The part of the range before the start is cut off, not shifted: substr(-2, 5) becomes
    // position 0, count 3.
    count += pos;
    pos = 0;
  }
  if (pos >= len) return str();
  // A negative count means up to the end. Comparing with len - pos avoids the int overflow that
  // pos + count could have for a very large count.
  if (count < 0 || count > len - pos) count = len - pos;
  return piece(*this, pos, pos + count);
}

str str::substr(int pos) const {
  // A position at or past the end needs no test, because piece returns an empty string when the
  // range is empty or reversed.
  if (pos < 0) pos = 0;
  return piece(*this, pos, length());
}

str str::right(int n) const {
  if (n < 0) return str();
  int len = length();
  // Asking for more than there is returns the whole string as it is.
  if (n >= len) return *this;
  return piece(*this, len - n, len);
}

// ---- Searching -------------------------------------------------------------

int str::find(const str& needle) const {
  int len = length(), n = needle.length();
  // The order of these tests decides the edge cases: an empty text finds nothing, not even an
  // empty needle, while an empty needle is found at 0 in any other text.
  if (len == 0) return -1;
  if (n == 0) return 0;
  if (n > len) return -1;
  const char* p = bytes();
  const void* hit = memmem(p, len, bytes_of(needle), n);
  return hit ? int(static_cast<const char*>(hit) - p) : -1;
}

bool str::contains(char c) const { return in_set(c, bytes(), length()); }

// ---- Case-insensitive equality ---------------------------------------------

bool str::equals_nocase_bytes(const void* p, int n) const {
  // Lengths are compared first, so strncasecmp can't read past either range, and neither pointer
  // is used when both are empty.
  return length() == n &&
         (n == 0 || strncasecmp(bytes(), static_cast<const char*>(p), n) == 0);
}

bool str::equals_nocase(const str& other) const {
  if (other.empty()) return empty();
  return equals_nocase_bytes(other.bytes(), other.length());
}

bool str::equals_nocase(const char* text) const {
  // A null pointer counts as the empty text and so equals an empty string.
  int n = text ? int(strlen(text)) : 0;
  if (n == 0) return empty();
  return equals_nocase_bytes(text, n);
}

// ---- Numbers
// --------------------------------------------------------------------

int str::to_int() const {
  const char* p = bytes();
  int len = length(), i = 0;
  while (i < len && (p[i] == ' ' || p[i] == '\t')) i++;
  // The signs are tried in this order, so "+-5" reads as -5, while "-+5" stops at the '+' and
  // gives 0.
  if (i < len && p[i] == '+') i++;
  bool negative = false;
  if (i < len && p[i] == '-') {
    negative = true;
    i++;
  }
  // Accumulating in unsigned makes too many digits wrap modulo 2^32 instead of overflowing a
  // signed int: "4294967297" gives 1. Reading stops at the first other character, and no digits
  // give 0.
  unsigned v = 0;
  for (; i < len && p[i] >= '0' && p[i] <= '9'; i++)
    v = v * 10u + unsigned(p[i] - '0');
  // Negating before the conversion lets "-2147483648" come out as the smallest int without a
  // signed overflow.
  return int(negative ? 0u - v : v);
}

unsigned str::to_unsigned() const {
  const char* p = bytes();
  int len = length(), i = 0;
  while (i < len && (p[i] == ' ' || p[i] == '\t')) i++;
  // A '-' is not accepted here, so "-5" has no digits to read and gives 0.
  if (i < len && p[i] == '+') i++;
  unsigned v = 0;
  for (; i < len && p[i] >= '0' && p[i] <= '9'; i++)
    v = v * 10u + unsigned(p[i] - '0');
  return v;
}

bool str::is_number() const {
  const char* p = bytes();
  int len = length(), i = 0;
  while (i < len && (p[i] == ' ' || p[i] == '\t')) i++;
  // Stricter than to_int: a '+' is refused, one digit is required, and nothing but blanks and tabs
  // may follow. The size of the number is not checked, so a text that passes can still wrap in
  // to_int.
  if (i < len && p[i] == '-') i++;
  int digits = 0;
  for (; i < len && p[i] >= '0' && p[i] <= '9'; i++) digits++;
  if (digits == 0) return false;
  while (i < len && (p[i] == ' ' || p[i] == '\t')) i++;
  return i == len;
}

int str::get_u16_be(int pos) const {
  // Subtracting from the signed length also covers strings shorter than two bytes: for length 1
  // the limit is -1 and position 0 is refused. The result 0 can thus mean "out of range" as well
  // as two zero bytes.
  if (pos < 0 || pos > length() - 2) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data()) + pos;
  // High byte first: the bytes 01 2C give 300.
  return (p[0] << 8) | p[1];
}

str str::hex_number(unsigned value, int width) {
  // Eight zeros stand in front as padding and the digits are written behind them, so a fixed width
  // is simply the last `width` characters. For 0x1A and width 4, n ends at 10 and the result
  // starts at index 6: "001A". Eight digits fill all 16 places; no terminator is needed because
  // the length is passed along.
  char buf[16] = "00000000";
  int n = 8;
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned d = (value >> shift) & 15;
    if (d != 0) started = true;
    // The last digit is written even if nothing came before it, so 0 gives "0".
    if (started || shift == 0) buf[n++] = hex_upper[d];
  }
  // A width smaller than the number keeps its low digits: 0x123 with width 2 gives "23". A width
  // outside 1..8 means as many digits as needed.
  if (width >= 1 && width <= 8) return str(buf + n - width, width);
  return str(buf + 8, n - 8);
}

// ---- Words and fields
// -----------------------------------------------------------

str str::word(int n, const str& set) const {
  const char* p = bytes();
  int len = length();
  const char* sp = bytes_of(set);
  int sn = set.length();
  auto is_sep = [&](char c) { return in_set(c, sp, sn); };
  int s = piece_start(p, len, n, is_sep);
  if (s < 0) return str();
  int e = s;
  while (e < len && !is_sep(p[e])) e++;
  return piece(*this, s, e);
}

str str::words_from(int n, const str& set) const {
  const char* sp = bytes_of(set);
  int sn = set.length();
  int s = piece_start(bytes(), length(), n,
                      [&](char c) { return in_set(c, sp, sn); });
  if (s < 0) return str();
  // Everything from the word's start is kept, including separators further on and at the end.
  return piece(*this, s, length());
}

str str::field(int n, char separator) const {
  const char* p = bytes();
  int len = length();
  // Line ends are not separators while counting, but the field found stops at one. In "a\r\nb:c"
  // with ':' field 0 is "a" and field 1 is "c".
  int s =
      piece_start(p, len, n, [separator](char c) { return c == separator; });
  if (s < 0) return str();
  int e = s;
  while (e < len && p[e] != separator && p[e] != '\r' && p[e] != '\n') e++;
  return piece(*this, s, e);
}

str str::field_rest(int n, char separator) const {
  int s = piece_start(bytes(), length(), n,
                      [separator](char c) { return c == separator; });
  if (s < 0) return str();
  // Unlike field, this runs on across line ends to the end of the text.
  return piece(*this, s, length());
}

// ---- Lines
// --------------------------------------------------------------------------

int str::skip_lines(int n, bool folding) const {
  return skip_lines_in(bytes(), length(), n, folding);
}

int str::line_end(int n, bool folding) const {
  const char* p = bytes();
  // The end of line n is the start of line n + 1 with the line end in between taken off. On a
  // blank line the result can lie before that line's start.
  return back_over_line_end(p, skip_lines_in(p, length(), n + 1, folding));
}

str str::line(int n) const {
  int s = skip_lines(n, true);
  // Past the last line the scan returns the length, so a missing line and an empty one both come
  // out as an empty string.
  if (s >= length()) return str();
  return piece(*this, s, line_end(n, true));
}

str str::pop_line() {
  const char* p = bytes();
  int len = length();
  int next_line = skip_lines_in(p, len, 1, true);
  if (next_line >= len) {
    // The piece must be taken before cleanup, which empties this string. A last line that is blank
    // also returns an empty string, so callers loop on the text being empty and not on the
    // returned line.
    str whole = piece(*this, 0, back_over_line_end(p, len));
    cleanup();
    return whole;
  }
  // Taken before the front is dropped, since the offsets are relative to the present start.
  str first = piece(*this, 0, back_over_line_end(p, next_line));
  str_text::drop_front(*this, next_line);
  return first;
}

// ---- Headers
// ------------------------------------------------------------------------

namespace {

// Calls f(line_start, content_end, next_line_start) for each line of the
// text, folding on, until f returns true. Returns whether one did.
template <typename F>
bool each_line(const char* p, int len, F f) {
  int pos = 0;
  while (pos < len) {
    // The scan is given at least one byte and so returns at least 1, which guarantees progress.
    int next = pos + skip_lines_in(p + pos, len - pos, 1, true);
    int content_end = back_over_line_end(p, next);
    // For the blank line at 6 in "A: 1\r\n\r\nbody", stepping back ends at 4, inside the previous
    // line; the clamp makes it an empty line at 6.
    if (content_end < pos) content_end = pos;
    if (f(pos, content_end, next)) return true;
    pos = next;
  }
  return false;
}

bool name_matches(const str& line_name, const str& name, const str& name2) {
  // An empty second name means there is none. Without the test it would match lines whose field 0
  // is empty.
  return line_name.equals_nocase(name) ||
         (!name2.empty() && line_name.equals_nocase(name2));
}

bool bytes_match_nocase(const char* p, int n, const str& name) {
  // An empty name matches an empty field, as in equals_nocase; the two must agree on what counts
  // as a match.
  if (name.empty()) return n == 0;
  return n == name.length() && strncasecmp(p, bytes_of(name), n) == 0;
}

// Where a header line is: [line_start, line_end) without its line end, and
// field_end, the end of its field 0 (line_start when field 0 is empty).
struct header_place {
  // All three stay -1 when no line matches; callers test line_start.
  int line_start = -1, line_end = -1, field_end = -1;
};

// The first line whose field 0, trimmed, names the header. Works on the
// bytes alone: no str is built per line.
header_place find_header(const str& text, const str& name, const str& name2,
                         char separator, const str& trim_set) {
  const char* p = bytes_of(text);
  const char* set = bytes_of(trim_set);
  int set_n = trim_set.length();
  header_place place;
  each_line(p, text.length(), [&](int s, int e, int) {
    // Separators in front are skipped as field does, then f runs to the end of field 0. The CR and
    // LF tests matter because a folded line holds line ends inside its range.
    int a = s;
    while (a < e && p[a] == separator) a++;
    int f = a;
    while (f < e && p[f] != separator && p[f] != '\r' && p[f] != '\n') f++;
    int field_end = f > a ? f : s;
    int b = f;
    // A line that is blank or made up of separators has an empty field 0, placed at the line's
    // start.
    if (a >= e) a = b = s;
    while (a < b && in_set(p[a], set, set_n)) a++;
    while (b > a && in_set(p[b - 1], set, set_n)) b--;
    if (!bytes_match_nocase(p + a, b - a, name) &&
        (name2.empty() || !bytes_match_nocase(p + a, b - a, name2)))
      return false;
    // Returning true ends the walk, so with duplicate headers the first one wins.
    place.line_start = s;
    place.line_end = e;
    place.field_end = field_end;
    return true;
  });
  return place;
}

}  // namespace

str str::header_line(const str& name, const str& name2, char separator,
                     const str& trim_set) const {
  header_place h = find_header(*this, name, name2, separator, trim_set);
  if (h.line_start < 0) return str();
  return piece(*this, h.line_start, h.line_end);
}

str str::header_line(const str& name, char separator,
                     const str& trim_set) const {
  return header_line(name, str::null, separator, trim_set);
}

str str::header_value(const str& name, const str& name2, char separator,
                      const str& trim_set) const {
  header_place h = find_header(*this, name, name2, separator, trim_set);
  if (h.line_start < 0) return str();
  const char* p = bytes();
  const char* set = bytes_of(trim_set);
  int set_n = trim_set.length();
  // One past field_end skips the separator itself. A line without a separator makes a one more
  // than b; both loops then do nothing and piece returns an empty string.
  int a = h.field_end + 1, b = h.line_end;
  while (a < b && in_set(p[a], set, set_n)) a++;
  while (b > a && in_set(p[b - 1], set, set_n)) b--;
  return piece(*this, a, b);
}

str str::header_value(const str& name, char separator,
                      const str& trim_set) const {
  return header_value(name, str::null, separator, trim_set);
}

str str::set_header(const str& name, const str& name2, const str& value,
                    char separator, const str& spacer) const {
  const char* p = bytes();
  int len = length();
  int replace_from = -1, replace_to = -1, insert_at = -1;
  str line_name;
  each_line(p, len, [&](int s, int e, int next) {
    str line_text = piece(*this, s, e);
    str field0 = line_text.field(0, separator);
    if (name_matches(field0, name, name2)) {
      // The range runs to the next line's start, so it covers folded continuation lines and the
      // line end, which the new text brings again.
      replace_from = s;
      replace_to = next;
      // The name is kept as the text spells it, whatever case the caller used.
      line_name = field0;
      return true;
    }
    // The first blank line is remembered as the place for a new header, which puts it behind the
    // existing ones.
    if (e == s && insert_at < 0) insert_at = s;
    return false;
  });
  str header_text;
  if (replace_from >= 0) {
    header_text = line_name;
  } else {
    header_text = name;
    // An empty range at the insertion point turns the replacement into an insertion; without a
    // blank line the header goes to the end. With spacer " ", adding B with value 2 to "A:
    // 1\r\n\r\nbody" inserts at 6 and gives "A: 1\r\nB: 2\r\n\r\nbody".
    replace_from = replace_to = insert_at >= 0 ? insert_at : len;
  }
  header_text += separator;
  header_text += spacer;
  header_text += value;
  header_text += str::crlf;
  // The result is a new string; the one it is called on stays unchanged.
  return substr(0, replace_from) + header_text + substr(replace_to);
}

str str::set_header(const str& name, const str& value, char separator,
                    const str& spacer) const {
  return set_header(name, str::null, value, separator, spacer);
}

// ---- Trimming, case, paths
// ------------------------------------------------------

namespace {

str trim_bytes(const str& s, const char* set, int n, bool left, bool right) {
  if (n == 0 || s.empty()) return s;
  const char* p = bytes_of(s);
  int a = 0, b = s.length();
  if (left)
    while (a < b && in_set(p[a], set, n)) a++;
  // The left end is already settled, so a text made wholly of set characters ends as an empty
  // range, not a reversed one.
  if (right)
    while (b > a && in_set(p[b - 1], set, n)) b--;
  if (a == 0 && b == s.length()) return s;
  return piece(s, a, b);
}

template <typename Map>
str map_bytes(const str& s, Map map) {
  const char* p = bytes_of(s);
  int len = s.length();
  if (len == 0) return str();
  // The first byte that the mapping would change is looked for first: a text already in the wanted
  // form is returned as it is, without a copy.
  int i = 0;
  while (i < len && map(p[i]) == p[i]) i++;
  if (i == len) return s;
  // The copy gets its own bytes to write to, and the mapping resumes at i because everything
  // before it is known to stay the same.
  str r(p, len);
  char* d = r.writable_data();
  for (; i < len; i++) d[i] = map(d[i]);
  return r;
}

}  // namespace

str trim(const str& s, const str& set) {
  return trim_bytes(s, bytes_of(set), set.length(), true, true);
}
str trim(const str& s, char c) { return trim_bytes(s, &c, 1, true, true); }
str trim_left(const str& s, const str& set) {
  return trim_bytes(s, bytes_of(set), set.length(), true, false);
}
str trim_left(const str& s, char c) {
  return trim_bytes(s, &c, 1, true, false);
}
str trim_right(const str& s, const str& set) {
  return trim_bytes(s, bytes_of(set), set.length(), false, true);
}
str trim_right(const str& s, char c) {
  return trim_bytes(s, &c, 1, false, true);
}

// Maps the 26 ASCII letters alone, independent of the locale, so bytes of UTF-8 sequences pass
// unchanged.
str to_lower(const str& s) {
  return map_bytes(
      s, [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
}

str to_upper(const str& s) {
  return map_bytes(
      s, [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
}

str to_slashes(const str& s) {
  return map_bytes(s, [](char c) { return c == '\\' ? '/' : c; });
}

// ---- Formatting
// -------------------------------------------------------------------

int str::get_int(va_list* args) { return va_arg(*args, int); }
int str::get_char(va_list* args) {
  // A char travels through variable arguments as an int; narrowing it to signed char makes 0xE9
  // come out as -23 on any platform.
  return static_cast<signed char>(va_arg(*args, int));
}

str str::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  str r = vformat(fmt, args);
  va_end(args);
  return r;
}

str str::vformat(const char* fmt, va_list ap) {
  str r;
  if (!fmt) return r;
  va_list args;
  // A copy is walked because va_list may be an array type, and then a parameter of it is a pointer
  // whose address get_int could not take.
  va_copy(args, ap);
  const char* p = fmt;
  for (;;) {
    const char* run = p;
    while (*p && *p != '%') p++;
    if (p > run) r.append_bytes(run, int(p - run));
    if (!*p) break;
    p++;  // '%'
    if (!*p) break;
    // The zero is looked at but not consumed, so it also passes through the width loop: "%05d"
    // gives zero set and width 5.
    bool zero = *p == '0';
    int width = 0;
    bool has_width = false;
    while (*p >= '0' && *p <= '9') {
      width = width * 10 + (*p - '0');
      has_width = true;
      p++;
    }
    char conversion = *p;
    if (!conversion) break;
    p++;
    switch (conversion) {
      case 'd': {
        int v = get_int(&args);
        if (zero) {
          r += str(v, width);
        } else {
          str digits(v, 0);
          // Blanks go in front and a width never cuts: "%5d" with -42 gives two blanks and "-42".
          // The other conversions read a width but ignore it.
          if (has_width && width > digits.length())
            r += str(' ', width - digits.length());
          r += digits;
        }
        break;
      }
      case 'u': r += str(va_arg(args, unsigned), 0); break;
      case 'c': r += char(get_int(&args)); break;
      case 's': {
        // Takes the address of a str, as in format("%s", &text), not the object and not a C
        // string, which is what %S is for. A null pointer adds nothing.
        const str* s = va_arg(args, const str*);
        if (s) r += *s;
        break;
      }
      case 'S': {
        const char* s = va_arg(args, const char*);
        if (s) r += s;
        break;
      }
      // The low 16 bits alone are shown, as four digits: 0x12345 gives "2345".
      case 'x': r += hex_number(unsigned(get_int(&args)) & 0xFFFF, 4); break;
      case 'h':
      case 'H': {
        const str* s = va_arg(args, const str*);
        if (!s || s->empty()) break;
        const char* digits = conversion == 'h' ? hex_lower : hex_upper;
        int n = s->length();
        str hex(' ', 2 * n);
        char* d = hex.writable_data();
        // Read as unsigned, so that shifting a byte of 0x80 or more gives an index of 0..15.
        const unsigned char* b =
            reinterpret_cast<const unsigned char*>(str_text::bytes(*s));
        for (int i = 0; i < n; i++) {
          d[2 * i] = digits[b[i] >> 4];
          d[2 * i + 1] = digits[b[i] & 15];
        }
        r += hex;
        break;
      }
      case '%': r += '%'; break;
      // An unknown conversion prints nothing and takes no argument, so its argument would be read
      // by the next conversion.
      default: break;
    }
  }
  va_end(args);
  return r;
}

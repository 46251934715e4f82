/*
 * Turns numbers, bytes and encodings into text and back, makes random values, splits and joins
 * lists, and folds long text into lines. Results are mostly built by appending to a fresh str, so
 * arguments stay unchanged. The secret_ functions draw from kernel_random, which either fills the
 * whole buffer or ends the process, so they have no failure to report; the other random functions
 * use rand and share its sequence. The two wrapping functions differ in kind: wrap_text folds one
 * text with indented continuations, while wrap_paragraphs works line by line and keeps each line's
 * indent.
 */
#include "foundation/text_util.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

namespace {

const char alnum_digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Fills buf from the kernel's generator. A secret must never come out
// predictable, so a kernel that gives nothing ends the process.
void kernel_random(unsigned char* buf, size_t n) {
  // Counts the bytes received so far, because getrandom may deliver fewer than asked; each further
  // call, the fallback included, fills just the remainder.
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // Reached when getrandom fails for a reason other than a signal, for example on a kernel
    // without it.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && got < n) {
      ssize_t k = read(fd, buf + got, n - got);
      if (k > 0)
        got += static_cast<size_t>(k);
      else if (!(k < 0 && errno == EINTR))
        break;
    }
    if (fd >= 0) close(fd);
    if (got < n) abort();
  }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void append_entity(str& out, unsigned code) {
  // Code 233 becomes "&#233;".
  out += "&#";
  out += str(code, 0);
  out += ';';
}

}  // namespace

str errno_message(int err) {
  char buf[256];
  // The GNU form: the text may be a static one rather than buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return str(text ? text : "");
}

int random32() { return rand(); }

str random_alnum(int n) {
  str out;
  for (int i = 0; i < n; i++) out += alnum_digits[rand() % 36];
  return out;
}

str random_bytes(int n) {
  str out;
  for (int i = 0; i < n; i++) out += static_cast<char>(rand() & 0xFF);
  return out;
}

unsigned secret_random32() {
  unsigned v;
  kernel_random(reinterpret_cast<unsigned char*>(&v), sizeof v);
  return v;
}

str secret_random_alnum(int n) {
  str out;
  unsigned char buf[64];
  // Rejected bytes make the number of draws unpredictable, so the loop runs on the length reached
  // and not on a count. For n <= 0 nothing is drawn.
  while (out.length() < n) {
    kernel_random(buf, sizeof buf);
    for (unsigned char b : buf) {
      // 252 = 7 * 36: bytes above it would favour the first digits.
      if (b >= 252 || out.length() >= n) continue;
      out += alnum_digits[b % 36];
    }
  }
  return out;
}

str secret_random_bytes(int n) {
  if (n <= 0) return str::null;
  std::string buf(static_cast<size_t>(n), '\0');
  kernel_random(reinterpret_cast<unsigned char*>(buf.data()), buf.size());
  // The length is passed explicitly because random bytes may include zeros.
  str out(buf.data(), n);
  return out;
}

int hex_to_int(const str& text) {
  // One character that is not a hex digit makes the whole result 0, not just the part after it.
  // Beyond eight digits the upper ones are shifted out, and "FFFFFFFF" gives -1.
  unsigned v = 0;
  for (int i = 0; i < text.length(); i++) {
    unsigned char c = text[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return 0;
    v = v * 16 + d;
  }
  return static_cast<int>(v);
}

str uint64_to_bytes(uint64_t value, int count) {
  str out;
  // The count is in hex digits, two per byte, and the high byte comes first: 0x1234 with count 4
  // gives the bytes 12 34. Positions from 8 up are zero, since shifting a 64-bit value by 64 or
  // more is undefined.
  for (int i = count / 2 - 1; i >= 0; i--)
    out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
  return out;
}

str uint64_to_decimal(uint64_t value) {
  // The largest 64-bit value has exactly 20 digits. They are produced last digit first and then
  // appended in reverse.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  str out;
  while (n > 0) out += digits[--n];
  return out;
}

str int64_to_decimal(int64_t value) {
  if (value >= 0) return uint64_to_decimal(uint64_t(value));
  // The magnitude of the most negative value fits the unsigned type.
  return str("-") + uint64_to_decimal(0 - uint64_t(value));
}

str uint64_to_hex(uint64_t value, int width) {
  char digits[17];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  // With at most 16 digits from the value, this cap keeps the padding inside the buffer. A width
  // smaller than the number does not shorten it.
  if (width > 16) width = 16;
  while (n < width) digits[n++] = '0';
  str out;
  while (n > 0) out += digits[--n];
  return out;
}

str increment_number_text(const str& text) {
  int i = text.length() - 1;
  if (i < 0 || !is_digit(text[i])) return text;
  // Changes go to r alone; text must stay as it was because it is returned when the carry runs
  // into a character that is not a digit. "a09" gives "a10", but "a99" comes back unchanged.
  str r = text;
  for (; i >= 0; i--) {
    unsigned char c = r[i];
    if (!is_digit(c)) return text;
    if (c < '9') {
      r.set_char(i, static_cast<char>(c + 1));
      return r;
    }
    r.set_char(i, '0');
  }
  // All digits were 9 and have become 0: "99" gives "100".
  return str("1") + r;
}

str wrap_text(const str& text, int n) {
  // The rest still to fold is pad blanks followed by text from pos: it is
  // never built, so each byte is copied once.
  const char* p = text.data();
  int len = text.length();
  int pos = 0, pad = 0;
  // Character k of the rest as if the pad blanks had really been put in front.
  auto rest_at = [&](int k) { return k < pad ? ' ' : p[pos + k - pad]; };
  str out;
  // A rest that fits a physical line (at most n bytes) ends the text.
  while (pad + len - pos > 0) {
    if (pad + len - pos <= n) {
      out += str(' ', pad);
      out.append_bytes(p + pos, len - pos);
      break;
    }
    // Looks backwards for a blank to break at. Indexes 0 and 1 are left out because they may be
    // the continuation's own indent, and breaking there would make no progress.
    int i = n - 1;
    while (i >= 2 && rest_at(i) != ' ') i--;
    int take = i >= 2 ? i : n;
    out += str(' ', pad);
    out.append_bytes(p + pos, take - pad);
    out += str::crlf;
    pos += take - pad;
    // At a blank, that blank stays in the rest, so one more makes two; inside a word both must be
    // added. "hello big world" with n 10 breaks at index 9 into "hello big" and "  world".
    pad = i >= 2 ? 1 : 2;
  }
  return out;
}

// Bytes of the line quoted by the warning of wrap_paragraphs.
constexpr int wrap_warning_quote_max = 256;

str wrap_paragraphs(const str& text, int width) {
  static const str cut(" \t\r\n");
  str out;
  str rest = text;
  while (!rest.empty()) {
    str line = rest.pop_line();
    int indent = 0;
    while (line[indent] == ' ') indent++;
    line = line.substr(indent);
    if (line.empty()) {
      out += str::crlf;
      continue;
    }
    int hanging = indent;
    // After a bullet "- " or "o " the following lines align with its text: at indent 2 they start
    // at column 4.
    if ((line[0] == '-' || line[0] == 'o') && line[1] == ' ') hanging += 2;
    bool first = true;
    while (!line.empty()) {
      int pad = first ? indent : hanging;
      first = false;
      out += str(' ', pad);
      // Walks back from the room left to the nearest blank. If the rest is shorter than the room,
      // the loop stops at once and left(k) takes all of it.
      int k = width - pad;
      while (k > 0 && k < line.length() && line[k] != ' ') k--;
      if (k <= 0) {
        if (log_enabled(log_general, 9)) {
          // The start of the line is enough to find it: quoting all of it
          // for every long word of one long line would cost its square.
          str quoted = line.left(wrap_warning_quote_max);
          log_write(log_general, 9,
                    str::format("Warning: Line break for %s was not possible",
                                &quoted),
                    str::null);
        }
        // A word longer than the room goes out whole, up to the next blank. The line starts with
        // something other than a blank here, so k ends at 1 or more and the outer loop advances.
        k = 0;
        while (k < line.length() && line[k] != ' ') k++;
      }
      out += trim(line.left(k), cut);
      out += str::crlf;
      line = trim(line.substr(k), cut);
    }
  }
  return out;
}

str entity_encode_nonascii(const str& text) {
  str out;
  int n = text.length();
  for (int i = 0; i < n;) {
    unsigned char b = text[i];
    // ASCII, stray continuation bytes and 0xFE and 0xFF are no lead bytes and pass through as they
    // are.
    if (b < 0xC0 || b >= 0xFE) {
      out += static_cast<char>(b);
      i++;
      continue;
    }
    if (b < 0xE0) {
      unsigned char c = text[i + 1];
      if (c >= 0x80 && c <= 0xBF)
        append_entity(out, ((b & 0x1Fu) << 6) | (c & 0x3Fu));
      i += 2;
      continue;
    }
    int more;
    unsigned code;
    if (b < 0xF0) {
      more = 2;
      code = b & 0x0F;
    } else if (b < 0xF8) {
      more = 3;
      code = b & 0x07;
    } else if (b < 0xFC) {
      more = 4;
      code = b & 0x03;
    } else {
      more = 5;
      code = b & 0x01;
    }
    // Each following byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC, written as
    // "&#8364;".
    for (int k = 1; k <= more; k++) code = (code << 6) | (text[i + k] & 0x3Fu);
    append_entity(out, code);
    i += 1 + more;
  }
  return out;
}

std::vector<str> split_to_list(const str& text, char separator) {
  std::vector<str> list;
  int n = text.length();
  int i = 0;
  // Runs of separators and those at either end yield no empty items: "a  b " split at blanks gives
  // "a" and "b".
  while (i < n) {
    while (i < n && text[i] == static_cast<unsigned char>(separator)) i++;
    int start = i;
    while (i < n && text[i] != static_cast<unsigned char>(separator)) i++;
    if (i > start) list.push_back(text.substr(start, i - start));
  }
  return list;
}

std::set<str> split_to_set(const str& text, char separator) {
  std::set<str> set;
  // Duplicates collapse and the order becomes that of the set, not of the text.
  for (const str& piece : split_to_list(text, separator)) set.insert(piece);
  return set;
}

namespace {
template <typename C>
str join_blanks(const C& items) {
  str out;
  for (const str& item : items) {
    // The blank depends on what has been written, so empty items at the front leave no leading
    // blank.
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}
}  // namespace

str join_list(const std::vector<str>& list) { return join_blanks(list); }
str join_set(const std::set<str>& set) { return join_blanks(set); }

str utf8_to_ucs2(const str& text) {
  str out;
  int n = text.length();
  auto put = [&out](unsigned code) {
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>((code >> 8) & 0xFF);
  };
  auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
  for (int i = 0; i < n;) {
    unsigned char b = text[i];
    if (b < 0xC0 || b >= 0xFE) {
      put(b);
      i++;
    } else if (b < 0xE0) {
      unsigned char c = text[i + 1];
      // A sequence cut off by the end of the text or lacking a valid continuation byte is dropped.
      if (i + 1 < n && cont(c)) put(((b & 0x1Fu) << 6) | (c & 0x3Fu));
      i += 2;
    } else if (b < 0xF0) {
      unsigned char c1 = text[i + 1], c2 = text[i + 2];
      if (i + 2 < n && cont(c1) && cont(c2))
        put(((b & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu));
      i += 3;
    } else {
      // Longer sequences don't fit one 16-bit unit; the lead byte tells how many bytes to skip.
      i += b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
    }
  }
  return out;
}

str ucs2_to_utf8(const str& text) {
  str out;
  // An odd last byte is ignored.
  for (int i = 0; i + 1 < text.length(); i += 2) {
    // High byte first: the bytes 00 E9 give 0xE9, which goes out as C3 A9.
    unsigned code = (static_cast<unsigned>(text[i]) << 8) | text[i + 1];
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

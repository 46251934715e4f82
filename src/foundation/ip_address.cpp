// IPv4 and IPv6 address texts.
#include "foundation/ip_address.h"

#include <cstdio>
#include <cstring>

#include "foundation/encoding.h"

namespace {

inline const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A number text (as str::is_number accepts it) whose value lies in 0..255.
// Counting the significant digits keeps a long number from wrapping into
// range.
bool is_octet_text(const str& field) {
  if (!field.is_number()) return false;
  int n = field.length();
  const unsigned char* p = bytes(field);
  int i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) i++;
  bool negative = i < n && p[i] == '-';
  if (negative) i++;
  while (i < n && p[i] == '0') i++;
  int digits = 0;
  while (i < n && p[i] >= '0' && p[i] <= '9') i++, digits++;
  if (digits == 0) return true;  // all zeros, "-0" included
  if (negative || digits > 3) return false;
  return field.to_int() <= 255;
}

bool is_digits(const str& field) {
  int n = field.length();
  if (n == 0) return false;
  const unsigned char* p = bytes(field);
  for (int i = 0; i < n; i++)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

int append_groups(char* out, const unsigned char* b, int pairs) {
  static const char digits[] = "0123456789abcdef";
  int len = 0;
  for (int g = 0; g < pairs; g++) {
    if (g > 0) out[len++] = ':';
    unsigned v = unsigned(b[2 * g]) << 8 | b[2 * g + 1];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 15;
      if (d || started || shift == 0) {
        out[len++] = digits[d];
        started = true;
      }
    }
  }
  return len;
}

// IPv6 text of 16 bytes into out (at least 40 bytes); returns its length.
int write_ipv6(char* out, const unsigned char* b) {
  int best = -1, best_len = 0;
  for (int g = 0; g < 8;) {
    if (b[2 * g] || b[2 * g + 1]) {
      g++;
      continue;
    }
    int start = g;
    while (g < 8 && !b[2 * g] && !b[2 * g + 1]) g++;
    if (g - start > best_len) {
      best = start;
      best_len = g - start;
    }
  }
  if (best < 0) return append_groups(out, b, 8);
  int len = append_groups(out, b, best);
  out[len++] = ':';
  out[len++] = ':';
  len +=
      append_groups(out + len, b + 2 * (best + best_len), 8 - best - best_len);
  return len;
}

int write_ipv4(char* out, const unsigned char* b) {
  int len = 0;
  for (int i = 0; i < 4; i++) {
    if (i > 0) out[len++] = '.';
    unsigned v = b[i];
    if (v >= 100) out[len++] = char('0' + v / 100);
    if (v >= 10) out[len++] = char('0' + v / 10 % 10);
    out[len++] = char('0' + v % 10);
  }
  return len;
}

}  // namespace

bool is_ipv4_text(const str& text) {
  for (int i = 0; i < 4; i++)
    if (!is_octet_text(text.field(i, '.'))) return false;
  return text.field(4, '.').empty();
}

bool looks_like_ipv4_text(const str& text) {
  for (int i = 0; i < 4; i++)
    if (!is_digits(text.field(i, '.'))) return false;
  return true;
}

str ipv4_text(int a, int b, int c, int d) {
  char buf[48];
  int len = std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a, b, c, d);
  return str(buf, len);
}

str ip_from_text(const str& input) {
  str text = input;
  int n = text.length();
  if (n > 2 && text[0] == '[' && text[n - 1] == ']') {
    text = input.substr(1, n - 2);
    n -= 2;
  }
  const unsigned char* p = bytes(text);
  int first = 0;
  while (first < n && p[first] != ':' && p[first] != '.') first++;
  if (first == n || p[first] == '.') {
    return str(
        char(text.field(0, '.').to_int()), char(text.field(1, '.').to_int()),
        char(text.field(2, '.').to_int()), char(text.field(3, '.').to_int()));
  }

  // A whole dotted IPv4 address as the last two groups ("::ffff:10.9.9.9")
  // is read as those two groups; a shorter dotted tail keeps the hex reading.
  int last_colon = n - 1;
  while (last_colon >= 0 && p[last_colon] != ':') last_colon--;
  if (last_colon >= 0 && is_ipv4_text(text.substr(last_colon + 1))) {
    str v4 = ip_from_text(text.substr(last_colon + 1));
    const unsigned char* b = bytes(v4);
    char tail[10];
    std::snprintf(tail, sizeof tail, "%02x%02x:%02x%02x", b[0], b[1], b[2],
                  b[3]);
    return ip_from_text(text.left(last_colon + 1) + str(tail));
  }

  int colons = 0;
  for (int i = 0; i < n; i++) colons += p[i] == ':';
  str groups;
  groups.grow(2 * (colons + 1));
  unsigned char* out = reinterpret_cast<unsigned char*>(groups.writable_data());
  int count = 0;  // groups written
  int gap = 0;    // groups written before the one that "::" produced
  char window[4] = {'0', '0', '0', '0'};
  auto emit = [&]() {
    out[2 * count] = (unsigned char)(hex_digit_value(window[0]) << 4 |
                                     hex_digit_value(window[1]));
    out[2 * count + 1] = (unsigned char)(hex_digit_value(window[2]) << 4 |
                                         hex_digit_value(window[3]));
    count++;
    std::memset(window, '0', 4);
  };
  for (int i = 0; i < n; i++) {
    if (p[i] != ':') {
      std::memmove(window, window + 1, 3);
      window[3] = char(p[i]);
      continue;
    }
    // A leading "::" stands for the zero run alone: its first colon ends no
    // group.
    if (i == 0 && n > 1 && p[1] == ':') continue;
    if (i > 0 && p[i - 1] == ':') gap = count;
    emit();
  }
  // Nor does a trailing "::" leave a group after it.
  if (!(n >= 2 && p[n - 1] == ':' && p[n - 2] == ':')) emit();

  int len = 2 * count;
  if (len >= 16) return groups.left(len);
  int head = 2 * (gap + 1);
  if (head > len) head = len;
  str result;
  result.grow(16);
  unsigned char* r = reinterpret_cast<unsigned char*>(result.writable_data());
  std::memcpy(r, out, head);
  std::memset(r + head, 0, 16 - len);
  std::memcpy(r + head + 16 - len, out + head, len - head);
  return result;
}

str ip_to_text(const str& address, int brackets) {
  char buf[48];
  int len;
  if (address.length() == 16) {
    const unsigned char* b = bytes(address);
    if (brackets) {
      buf[0] = '[';
      len = 1 + write_ipv6(buf + 1, b);
      buf[len++] = ']';
    } else {
      len = write_ipv6(buf, b);
    }
  } else if (address.length() == 4) {
    len = write_ipv4(buf, bytes(address));
  } else {
    static const unsigned char zero[4] = {0, 0, 0, 0};
    len = write_ipv4(buf, zero);
  }
  return str(buf, len);
}

str ipv6_to_text(const str& address) {
  unsigned char b[16] = {0};
  int n = address.length();
  if (n > 0) std::memcpy(b, address.data(), n < 16 ? n : 16);
  char buf[48];
  return str(buf, write_ipv6(buf, b));
}

str ipv6_groups_text(const str& raw) {
  int pairs = raw.length() / 2;
  if (pairs == 0) return str();
  str result;
  result.grow(5 * pairs - 1);
  char* out = reinterpret_cast<char*>(result.writable_data());
  int len = append_groups(out, bytes(raw), pairs);
  return result.left(len);
}

bool is_private_ipv4(int a, int b, int c, int d) {
  if (a == 10) return true;
  if (a == 192 && b == 168) return true;
  if (a == 172 && b >= 16 && b <= 31) return true;
  if (a == 169 && b == 254) return true;
  if (a == 0 && b == 0 && c == 0 && d == 0) return true;
  return a == 255 && b == 255 && c == 255 && d == 255;
}

bool is_public_ipv4(int a, int b, int c, int d) {
  if (a == 10) return false;
  if (a == 192 && b == 168) return false;
  if (a == 172 && b >= 16 && b <= 31) return false;
  if (a == 0 && b == 0 && c == 0 && d == 0) return false;
  if (a == 255 && b == 255 && c == 255 && d == 255) return false;
  return !(a == 127 && b == 0 && c == 0 && d == 1);
}

bool is_link_local_ipv4(int a, int b) { return a == 169 && b == 254; }

bool is_private_address(const str& address) {
  return is_private_ipv4(address[0], address[1], address[2], address[3]);
}

bool is_public_address(const str& address) {
  return is_public_ipv4(address[0], address[1], address[2], address[3]);
}

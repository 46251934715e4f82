// Hex, Base64 and byte-order conversions.
#include "foundation/encoding.h"

#include "foundation/clock.h"

namespace {

const char hex_lower[] = "0123456789abcdef";
const char hex_upper[] = "0123456789ABCDEF";
constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the Base64 alphabet; 64 for "=", 255 for every other
// byte.
struct base64_table {
  unsigned char value[256];
  constexpr base64_table() : value() {
    for (int i = 0; i < 256; i++) value[i] = 255;
    for (int i = 0; i < 64; i++)
      value[(unsigned char)base64_alphabet[i]] = (unsigned char)i;
    value[(unsigned char)'='] = 64;
  }
};
constexpr base64_table base64_values;

// Value of each byte as a hex digit; 255 for a byte that is no hex digit.
struct hex_table {
  unsigned char value[256];
  constexpr hex_table() : value() {
    for (int i = 0; i < 256; i++) value[i] = 255;
    for (int i = 0; i < 10; i++) value['0' + i] = (unsigned char)i;
    for (int i = 0; i < 6; i++) {
      value['a' + i] = (unsigned char)(10 + i);
      value['A' + i] = (unsigned char)(10 + i);
    }
  }
};
constexpr hex_table hex_values;

inline const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

str hex_encode(const str& data, int upper) {
  int n = data.length();
  if (n <= 0) return str();
  const char* digits = upper ? hex_upper : hex_lower;
  const unsigned char* in = bytes(data);
  str result;
  result.grow(2 * n);
  char* out = reinterpret_cast<char*>(result.writable_data());
  for (int i = 0; i < n; i++) {
    out[2 * i] = digits[in[i] >> 4];
    out[2 * i + 1] = digits[in[i] & 15];
  }
  return result;
}

str hex_decode(const str& text) {
  int n = text.length();
  if (n <= 0) return str();
  const unsigned char* in = bytes(text);
  // Find where decoding stops (end or NUL) and validate the digits there.
  int stop = 0;
  while (stop < n && in[stop] != 0) {
    if (hex_values.value[in[stop]] == 255) return str::null;
    stop++;
  }
  int count = stop / 2;
  if (count == 0) return str();
  str result;
  result.grow(count);
  unsigned char* out = reinterpret_cast<unsigned char*>(result.writable_data());
  for (int i = 0; i < count; i++)
    out[i] = (unsigned char)(hex_values.value[in[2 * i]] << 4 |
                             hex_values.value[in[2 * i + 1]]);
  return result;
}

int hex_digit_value(char c) {
  int v = hex_values.value[(unsigned char)c];
  return v == 255 ? 0 : v;
}

str unix_time_hex() {
  return hex_encode(uint_to_bytes(unsigned(now_seconds()), 4), 0);
}

str base64_encode(const str& data, int groups_per_line) {
  int n = data.length();
  if (n <= 0) return str();
  if (groups_per_line < 1) groups_per_line = 1;
  const unsigned char* in = bytes(data);
  int groups = (n + 2) / 3;
  int breaks = (groups - 1) / groups_per_line;
  str result;
  result.grow(groups * 4 + breaks * 2);
  char* out = reinterpret_cast<char*>(result.writable_data());
  int on_line = 0;
  for (int i = 0; i < n; i += 3) {
    if (on_line == groups_per_line) {
      *out++ = '\r';
      *out++ = '\n';
      on_line = 0;
    }
    unsigned v = unsigned(in[i]) << 16;
    int left = n - i;
    if (left > 1) v |= unsigned(in[i + 1]) << 8;
    if (left > 2) v |= in[i + 2];
    out[0] = base64_alphabet[v >> 18];
    out[1] = base64_alphabet[(v >> 12) & 63];
    out[2] = left > 1 ? base64_alphabet[(v >> 6) & 63] : '=';
    out[3] = left > 2 ? base64_alphabet[v & 63] : '=';
    out += 4;
    on_line++;
  }
  return result;
}

str base64_decode(const str& text) {
  int n = text.length();
  if (n <= 0) return str();
  const unsigned char* in = bytes(text);
  int end = 0, chars = 0;
  for (; end < n; end++) {
    unsigned v = base64_values.value[in[end]];
    if (v == 64) break;  // "=" ends decoding
    if (v != 255) chars++;
  }
  int count = int((long long)chars * 6 / 8);
  if (count == 0) return str();
  str result;
  result.grow(count);
  unsigned char* out = reinterpret_cast<unsigned char*>(result.writable_data());
  int written = 0;
  unsigned acc = 0;
  int bits = 0;
  for (int i = 0; i < end; i++) {
    unsigned v = base64_values.value[in[i]];
    if (v == 255) continue;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = (unsigned char)(acc >> bits);
    }
  }
  return result;
}

str uint_to_bytes(unsigned value, int n) {
  if (n <= 0) return str();
  str result;
  result.grow(n);
  unsigned char* out = reinterpret_cast<unsigned char*>(result.writable_data());
  for (int i = n - 1, shift = 0; i >= 0; i--, shift += 8)
    out[i] = shift < 32 ? (unsigned char)(value >> shift) : 0;
  return result;
}

str strip_trailing_slash(const str& text) {
  int n = text.length();
  if (n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\'))
    return text.left(n - 1);
  return text;
}

#include "records/money.h"

#include <cstdio>

#include "foundation/log.h"

namespace {

constexpr int64_t units_per_one = 1000000000LL;  // 10^money_fraction_digits

// An amount in units of 10^-9 and the number of fraction digits it was
// written with.
struct amount {
  int64_t units = 0;
  int digits = 0;
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void log_out_of_range(const str& text) {
  if (log_enabled(log_app, 2))
    log_write(log_app, 2, str::format("Money amount %s out of range", &text),
              str::null);
}

// Reads blanks, an optional "+", an optional "-", the integer digits, then
// "." and the fraction digits. Clamps (with the log line) what is beyond
// the limits.
amount read_amount(const str& text) {
  int n = text.length(), i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) i++;
  if (i < n && text[i] == '+') i++;
  bool negative = i < n && text[i] == '-';
  if (negative) i++;
  bool clamped = false;
  int64_t whole = 0;
  for (; i < n && is_digit(text[i]); i++) {
    if (whole > money_amount_limit) continue;
    whole = whole * 10 + (text[i] - '0');
  }
  if (whole > money_amount_limit) {
    whole = money_amount_limit;
    clamped = true;
  }
  amount a;
  int64_t fraction = 0;
  if (i < n && text[i] == '.') {
    for (i++; i < n && is_digit(text[i]); i++) {
      if (a.digits == money_fraction_digits) {
        clamped = true;
        continue;
      }
      fraction = fraction * 10 + (text[i] - '0');
      a.digits++;
    }
  }
  for (int d = a.digits; d < money_fraction_digits; d++) fraction *= 10;
  a.units = whole * units_per_one + fraction;
  if (a.units > money_amount_limit * units_per_one) {
    a.units = money_amount_limit * units_per_one;
    clamped = true;
  }
  if (negative) a.units = -a.units;
  if (clamped) log_out_of_range(text);
  return a;
}

// The text of an amount in units with the given fraction digits (the value
// holds no finer digits).
str write_amount(__int128 units, int digits) {
  bool negative = units < 0;
  unsigned __int128 m = negative ? -units : units;
  auto whole = static_cast<unsigned long long>(m / units_per_one);
  auto fraction = static_cast<unsigned long long>(m % units_per_one);
  for (int d = digits; d < money_fraction_digits; d++) fraction /= 10;
  char text[64];
  if (digits > 0)
    snprintf(text, sizeof text, "%s%llu.%0*llu", negative ? "-" : "", whole,
             digits, fraction);
  else
    snprintf(text, sizeof text, "%s%llu", negative ? "-" : "", whole);
  return str(text);
}

str combine(const str& a, const str& b, int sign) {
  amount x = read_amount(a), y = read_amount(b);
  __int128 sum =
      static_cast<__int128>(x.units) + sign * static_cast<__int128>(y.units);
  return write_amount(sum, x.digits > y.digits ? x.digits : y.digits);
}

}  // namespace

str decimal_add(const str& a, const str& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return combine(a, b, 1);
}

str decimal_sub(const str& a, const str& b) {
  if (b.empty()) return a;
  return combine(a, b, -1);
}

bool decimal_less(const str& a, const str& b) {
  return read_amount(a).units < read_amount(b).units;
}

int64_t money_units(const str& text) { return read_amount(text).units; }

bool money_text_valid(const str& text) {
  int n = text.length(), i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) i++;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
  if (i < n && text[i] == '-') i++;
  int start = i;
  int64_t whole = 0;
  for (; i < n && is_digit(text[i]); i++) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > money_amount_limit) return false;
  }
  if (i == start) return false;
  if (i == n) return true;
  if (text[i] != '.') return false;
  int f = ++i;
  while (i < n && is_digit(text[i])) i++;
  int digits = i - f;
  if (i != n || digits < 1 || digits > money_fraction_digits) return false;
  if (whole == money_amount_limit) {
    for (int k = f; k < n; k++)
      if (text[k] != '0') return false;
  }
  return true;
}

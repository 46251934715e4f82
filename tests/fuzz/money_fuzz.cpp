// libFuzzer target: the money operations. The input is two texts split at
// the first NUL. Properties: no crash and no undefined behaviour for any
// text; for two valid amounts, the sum and the difference equal an exact
// 128-bit reference, carry as many fraction digits as the longer operand,
// never read "-0", and the order agrees with the reference.
#include <string>

#include "fuzz_check.h"
#include "records/money.h"

namespace {

// Value in units of 10^-9 and fraction digits of a valid amount.
struct exact {
  __int128 units = 0;
  int digits = 0;
};

exact reference(const std::string& t) {
  exact e;
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
  bool negative = i < t.size() && t[i] == '-';
  if (negative) i++;
  __int128 whole = 0, fraction = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++)
    whole = whole * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.')
    for (i++; i < t.size() && t[i] >= '0' && t[i] <= '9'; i++) {
      fraction = fraction * 10 + (t[i] - '0');
      e.digits++;
    }
  for (int d = e.digits; d < 9; d++) fraction *= 10;
  e.units = whole * 1000000000 + fraction;
  if (negative) e.units = -e.units;
  return e;
}

// A result text: "-"? digits ("." digits)?, read exactly.
bool clean(const std::string& t, exact& e) {
  size_t i = t[0] == '-' ? 1 : 0, start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
  if (i == start) return false;
  if (i < t.size()) {
    if (t[i] != '.') return false;
    size_t f = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
    if (i != t.size() || i == f) return false;
  }
  e = reference(t);
  return true;
}

void check_result(const str& result, __int128 expected, int digits) {
  std::string t = fuzz_text(result);
  exact e;
  fuzz_check(!t.empty() && clean(t, e), "a result is a plain decimal");
  fuzz_check(e.units == expected, "a result equals the reference");
  fuzz_check(e.digits == digits, "the longer operand's fraction digits");
  fuzz_check(!(t[0] == '-' && e.units == 0), "zero has no sign");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\0');
  std::string a = in.substr(0, cut);
  // Both texts end at a NUL, as a str built from a C text does.
  std::string b =
      cut == std::string::npos ? std::string() : in.substr(cut + 1).c_str();
  str sa(a.c_str()), sb(b.c_str());
  str sum = decimal_add(sa, sb);
  str difference = decimal_sub(sa, sb);
  bool less = decimal_less(sa, sb);
  if (!money_text_valid(sa) || !money_text_valid(sb)) return 0;
  exact x = reference(a), y = reference(b);
  int digits = x.digits > y.digits ? x.digits : y.digits;
  check_result(sum, x.units + y.units, digits);
  check_result(difference, x.units - y.units, digits);
  fuzz_check(less == (x.units < y.units), "the order agrees");
  return 0;
}

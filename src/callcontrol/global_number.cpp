/*
 * Converts telephone numbers between the global form with "+", the form a domain dials and the
 * form shown to people. Each conversion first lets short or unsuitable numbers through unchanged,
 * then follows either the North American rules for country code "1" or the general rules with "0"
 * and "00" prefixes. The rules are tried in order and the first match wins, so moving one can
 * change the result for numbers that fit several.
 */
#include "callcontrol/global_number.h"

#include "config/schema.h"
#include "foundation/log.h"

namespace {

constexpr int longest_short_number = 5;
const char* const north_america = "1";

// True for an empty text as well; format_global_number has already returned short numbers by then.
bool all_digits(const str& text) {
  for (int i = 0; i < text.length(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

bool starts_with(const str& text, const str& prefix) {
  return text.length() >= prefix.length() &&
         text.substr(0, prefix.length()) == prefix;
}

str without_leading_zero(const str& text) {
  return text[0] == '0' ? text.substr(1) : text;
}

str not_converted(const str& number) {
  if (log_enabled(log_general, 7))
    log_write(
        log_general, 7,
        str::format("Cannot convert number %s into global format", &number),
        str::null);
  return number;
}

// Digits of the country-code length table, indexed by the two digits after
// "+".
const char country_code_lengths[10][11] = {
    "0000000000", "1111111111", "2333333223", "2222232332", "2232222222",
    "3222222223", "2222222333", "1111111111", "3222232332", "2222223323"};

}  // namespace

str format_global_number(const str& country_code, const str& area_code,
                         const str& number) {
  if (number.length() <= longest_short_number || !all_digits(number))
    return number;
  int n = number.length();
  if (country_code == north_america) {
    // Must precede the length rules, or a ten-digit "0114912345" would get "+1" in front instead
    // of becoming "+4912345".
    if (starts_with(number, "011") && n > 6) return str("+") + number.substr(3);
    if (n == 11 && number[0] == '1') return str("+") + number;
    if (n == 10) return str("+1") + number;
    // 555 numbers get no area code: 5551234 becomes +15551234, while 3456789 with area code 212
    // becomes +12123456789 further down.
    if (n == 7 && starts_with(number, "555")) return str("+1") + number;
    if (n == 8 && starts_with(number, "1555")) return str("+") + number;
    if (n == 7 && area_code.length() == 3)
      return str("+1") + area_code + number;
    return not_converted(number);
  }
  if (!country_code.is_number()) return number;
  // Tested before the single "0", which would otherwise turn 0033123456 into a number of the home
  // country.
  if (starts_with(number, "00")) return str("+") + number.substr(2);
  if (number[0] == '0') return str("+") + country_code + number.substr(1);
  if (area_code.empty()) return not_converted(number);
  // With country code 49 and area code 030, 123456 becomes +4930123456.
  return str("+") + country_code + without_leading_zero(area_code) + number;
}

int country_code_length(const str& number) {
  if (number.length() <= 2 || number[0] != '+') return 0;
  int first = number[1] - '0', second = number[2] - '0';
  if (first < 0 || first > 9 || second < 0 || second > 9) return 0;
  // The table holds characters, so subtracting '0' yields the count: "+353" reads row 3, column 5
  // and gives 3.
  return country_code_lengths[first][second] - '0';
}

str to_local_number(int domain, const str& number) {
  if (number.length() <= longest_short_number || number[0] != '+')
    return number;
  str country = domains.get(domain, col_country_code);
  if (country == north_america) {
    if (number.length() == 12 && starts_with(number, "+1"))
      return number.substr(2);
    if (starts_with(number, "+1555")) return number.substr(2);
    return str("011") + number.substr(1);
  }
  if (!country.is_number()) return number;
  str home = str("+") + country;
  if (!starts_with(number, home)) return str("00") + number.substr(1);
  // With country code 49 and area code 030, +4930123456 leaves 30123456 here and is dialled as
  // 123456; +4989123456 lies outside the area and becomes 089123456.
  str digits = without_leading_zero(number.substr(home.length()));
  str area = without_leading_zero(domains.get(domain, col_area_code));
  if (!area.empty() && starts_with(digits, area))
    return digits.substr(area.length());
  return str("0") + digits;
}

str format_number(int domain, const str& number) {
  if (number.length() <= longest_short_number || number[0] != '+')
    return number;
  str country = domains.get(domain, col_country_code);
  int cc = country_code_length(number);
  str code = number.substr(1, cc), rest = number.substr(1 + cc);
  // These cuts fit only "+1" and ten digits: +12125551234 splits into 212, 555 and 1234. The
  // branches that use them check for twelve characters first.
  str area = number.substr(2, 3), exchange = number.substr(5, 3);
  str line = number.substr(8);
  if (country == north_america) {
    if (number.length() == 12 && starts_with(number, "+1"))
      return str::format("(%s)%s-%s", &area, &exchange, &line);
    if (starts_with(number, "+1555")) return str("555-") + number.substr(5, 4);
    // +4930123456 is shown as 011-49-30123456; the length of the country code decides where the
    // second dash goes.
    return str::format("011-%s-%s", &code, &rest);
  }
  if (!country.is_number()) return number;
  str home = str("+") + country;
  if (starts_with(number, home)) return str("0") + number.substr(home.length());
  // Comes after the home test, so it applies to North American numbers seen from another country:
  // +1-212-555-1234.
  if (number.length() == 12 && starts_with(number, "+1"))
    return str::format("+1-%s-%s-%s", &area, &exchange, &line);
  str plus_code = number.substr(0, 1 + cc);
  return str::format("%s-%s", &plus_code, &rest);
}

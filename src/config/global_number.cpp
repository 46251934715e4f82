#include "config/global_number.h"

#include "config/schema.h"

namespace {

str number_as_dialled(const str&, const str&, const str& number) {
  return number;
}

}  // namespace

global_number_format global_number_formatter = number_as_dialled;

str to_global_number(int domain, const str& number) {
  if (number.length() <= 5) return number;
  str country = domains.get(domain, col_country_code);
  str area = domains.get(domain, col_area_code);
  if (area[0] == '0') area = area.substr(1);
  return global_number_formatter(country, area, number);
}

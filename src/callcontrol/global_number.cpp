#include "callcontrol/global_number.h"

#include "config/schema.h"

global_number_format global_number_formatter = format_global_number;

str to_global_number(int domain, const str& number) {
  if (number.length() <= 5) return number;
  str country = domains.get(domain, col_country_code);
  str area = domains.get(domain, col_area_code);
  if (area[0] == '0') area = area.substr(1);
  return global_number_formatter(country, area, number);
}

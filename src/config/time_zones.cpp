#include "config/time_zones.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"

str default_time_zone() { return get_setting(setting_timezone); }

str domain_time_zone(int domain) {
  str tz = domains.get(domain, col_tz);
  return tz.empty() ? default_time_zone() : tz;
}

str account_time_zone(int account) {
  str tz = get_extension_setting(account, col_tz);
  return tz.empty() ? domain_time_zone(user_domain(account)) : tz;
}

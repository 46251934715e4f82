#include "features/night_service.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/service_flags.h"
#include "foundation/log.h"

bool night_service_walk(int domain, const str& flags, const str& nights,
                        const char* prefix,
                        const std::function<int(const str&)>& keyword,
                        str& destination) {
  const str blanks(" \t\r\n");
  for (int i = 0;; ++i) {
    str flag = flags.word(i, blanks);
    str night = clean_phone_number(domain, nights.word(i, blanks));
    if (flag.empty() || night.empty()) return false;
    int active = keyword ? keyword(flag) : -1;
    if (active < 0) {
      int account = find_account(domain, flag, false);
      if (account && users.get(account, col_type) == t_srvflags) {
        active = service_flag_state(account) == str::t;
      } else {
        active = 0;
        if (log_enabled(log_app, 3)) {
          str p(prefix);
          log_write(
              log_app, 3,
              str::format("%sAccount %s is not a Service Flag", &p, &flag),
              str::null);
        }
      }
    }
    if (active) {
      destination = night;
      return true;
    }
  }
}

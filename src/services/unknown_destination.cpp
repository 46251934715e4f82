#include "services/unknown_destination.h"

#include "config/name_lookups.h"
#include "sip/name_addr.h"

namespace {
const int min_number_length = 3;
}

bool is_unknown_destination(const str& address) {
  name_addr a(address);
  const uri& u = a.get_uri();
  str user = u.user();
  int domain = find_domain(u.host());
  if (domain && !user.empty() && find_account(domain, user, false))
    return false;
  for (int i = 0; i < user.length(); i++) {
    char c = user[i];
    if (c == '+' && i == 0) continue;
    if (c < '0' || c > '9') return true;
  }
  return user.length() < min_number_length;
}

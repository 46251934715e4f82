#include "webadmin/trunks.h"

#include <set>

#include "bus/trunk_messages.h"
#include "config/schema.h"

str domain_names_text(int domain) {
  str out;
  for (int row :
       domain_alias.select(col_domain, str(domain, 1), table::all, 0, false)) {
    if (!out.empty()) out += ' ';
    out += domain_alias.get(row, col_name);
  }
  return out;
}

void setup_trunk(int row) {
  auto col = [row](const str& c) { return trunks.get(row, c); };
  str account = col(col_type) == c_trunk_gateway ? str() : col(col_reg_account);
  int d = col(col_domain).to_int();
  str country = domains.get(d, col_country_code);
  str area = domains.get(d, col_area_code);
  if (area[0] == '0') area = area.substr(1);
  std::set<str> dids;
  for (int a : user_alias.select(col_domain, str(d, 1), table::all, 0, false)) {
    str name = user_alias.get(a, col_name);
    if (country.empty() || name[0] == '+') dids.insert(name);
  }
  str did_list;
  for (const str& n : dids) {
    if (!did_list.empty()) did_list += ' ';
    did_list += n;
  }
  send_setup_trunk(str(row, 1), col(col_name), col(col_reg_display), account,
                   col(col_reg_registrar), col(col_reg_user), col(col_reg_pass),
                   col(col_outbound_proxy), col(col_reg_keep), col(col_rfcrtp),
                   col(col_analog), col(col_dtmf), col(col_use_uuid),
                   col(col_ring180), col(col_request_timeout),
                   domain_names_text(d), col(col_uuid), col(col_require),
                   col(col_expires), col(col_icid), col(col_dir), did_list,
                   country, area);
}

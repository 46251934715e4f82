#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "webadmin/domain_index.h"
#include "webadmin/startup.h"
#include "webadmin/trunks.h"

void renormalise_domain_numbers(int domain, bool refresh) {
  str d(domain, 1);
  for (int alias : user_alias.select(col_domain, d, table::all, 0, false)) {
    str name = clean_phone_number(domain, user_alias.get(alias, col_display));
    if (!name.empty()) user_alias.set(alias, col_name, name, true, true);
  }
  for (int entry : adrbook.select(col_domain, d, table::all, 0, false)) {
    str number =
        clean_phone_number(domain, adrbook.get(entry, col_display_number));
    if (!number.empty()) adrbook.set(entry, col_number, number, true, true);
  }
  for (int account : users.select2(col_domain, d, col_type, t_extensions,
                                   table::all, 0, false)) {
    str cell = get_extension_setting(account, col_cell_dis);
    if (!cell.empty()) set_extension_setting(account, col_cell_dis, cell);
  }
  if (!refresh) return;
  rebuild_domain_index(domain);
  for (int trunk : trunks.select(col_domain, d, table::all, 0, false))
    setup_trunk(trunk);
}

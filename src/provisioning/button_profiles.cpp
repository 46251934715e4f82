#include "provisioning/button_profiles.h"

#include "config/name_lookups.h"
#include "config/schema.h"

int button_profile_of(int account) {
  int own = button_lists.find(col_user, str(account, 1));
  if (account && own) return own;
  return get_extension_setting(account, col_profile).to_int();
}

int create_button_profile(int domain, const str& name) {
  if (!domain) return 0;
  int row = button_lists.new_row(false);
  if (!row) return 0;
  button_lists.set(row, col_name, name, false, false);
  button_lists.set(row, col_domain, str(domain, 1), true, true);
  return row;
}

int copy_button_profile(int profile, const str& name) {
  if (!profile) return 0;
  int copy = button_lists.new_row(false);
  if (!copy) return 0;
  button_lists.set(copy, col_name, name, false, false);
  button_lists.set(copy, col_domain, button_lists.get(profile, col_domain),
                   true, true);
  static const str* const copied[] = {&col_number, &col_type, &col_parameter,
                                      &col_user, &col_line};
  for (int button :
       buttons.select(col_profile, str(profile, 1), table::all, 0, false)) {
    int row = buttons.new_row(false);
    if (!row) break;
    buttons.set(row, col_profile, str(copy, 1), false, false);
    for (const str* column : copied)
      buttons.set(row, *column, buttons.get(button, *column), false, false);
    buttons.save_row(row, true);
  }
  return copy;
}

void delete_button_profile(int profile) {
  if (!profile) return;
  buttons.delete_rows(col_profile, str(profile, 1));
  button_lists.delete_row(profile);
}

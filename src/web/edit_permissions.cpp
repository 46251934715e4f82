#include "config/setting_numbers.h"
#include "config/settings.h"
#include "web/http_request.h"

bool http_request::domain_admin_may(int setting) const {
  if (is_system_admin()) return true;
  if (!has_session() || session->second.level != level_domain_admin)
    return false;
  return get_setting(setting) != str::f;
}

bool http_request::may_edit_trunks() const {
  return domain_admin_may(setting_trunk_dom_admin);
}

bool http_request::may_edit_dial_plans() const {
  return domain_admin_may(setting_dp_dom_admin);
}

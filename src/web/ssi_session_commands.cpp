// Commands that prepare a page: session variables, rows and settings copied
// into the form, and the few that change data or caches.
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "web/http_session.h"
#include "web/ssi_commands.h"
#include "web/ssi_hooks.h"

namespace {

int cmd_set(const ssi_call& c) {
  c.variable(c.word(1)) = c.word(2);
  return ssi_done;
}
int cmd_allow(const ssi_call& c) {
  c.variable(str("allow")) = c.rest(1);
  return ssi_done;
}
int cmd_template(const ssi_call& c) {
  bool found =
      email_templates.find2(col_name, c.word(2), col_domain, str()) > 0;
  c.variable(c.word(1)) = found ? str::t : str::f;
  return ssi_done;
}
void load_admin(const ssi_call& c) {
  std::map<str, str> settings;
  settings_to_map(settings);
  for (auto& s : settings) {
    int index = setting_index(s.first);
    c.variable(s.first) = index >= 0 ? setting_for_page(index) : s.second;
  }
}
int cmd_load(const ssi_call& c) {
  str table_name = c.word(1);
  if (table_name == "admin") {
    load_admin(c);
    return ssi_done;
  }
  if (!config_table_exists(table_name)) {
    if (log_enabled(log_web, 0))
      log_write(log_web, 0,
                str::format("load: Table %s not found", &table_name),
                str::null);
    return ssi_done;
  }
  str idvar = c.word(2);
  int row = c.variable_int(idvar);
  if (row == 0) {
    if (log_enabled(log_web, 2))
      log_write(log_web, 2, str::format("load: Index %s not set", &idvar),
                str::null);
    return ssi_done;
  }
  table& t = config_table_by_name(table_name);
  str columns = trim(c.rest(3), str::lws);
  for (int i = 0;; ++i) {
    str column = columns.word(i, str::space);
    if (column.empty()) break;
    int eq = column.find(str("="));
    if (eq < 0)
      c.variable(column) = t.get(row, column);
    else
      c.variable(column.left(eq)) = t.get(row, column.substr(eq + 1));
  }
  return ssi_done;
}
int cmd_load_trunk(const ssi_call& c) {
  ssi_hooks.load_trunk_form(c.session, c.variable_int(c.word(1)));
  return ssi_done;
}
int cmd_load_adrbook(const ssi_call& c) {
  ssi_hooks.load_adrbook_form(c.session, c.variable_int(c.word(1)));
  return ssi_done;
}
int cmd_load_dialplan(const ssi_call& c) {
  int row = c.variable_int(c.word(1));
  c.variable(str("name")) = dial_plan.get(row, col_name);
  c.variable(str("global")) = dial_plan.get(row, col_global);
  return ssi_done;
}
int cmd_load_rates(const ssi_call& c) {
  int row = c.variable_int(c.word(1));
  if (row > 0 && trunks.row_exists(row))
    c.variable(str("rates")) = ssi_hooks.rates_export_csv(row);
  return ssi_done;
}
int cmd_delete_user_alias(const ssi_call& c) {
  auto it = c.session.variables.find(str("delalias"));
  if (it == c.session.variables.end()) return ssi_done;
  int alias = it->second.to_int();
  c.session.variables.erase(it);
  ssi_hooks.delete_account_alias(alias);
  return ssi_done;
}
// A group with managers shows its report only to administrators and them.
int cmd_queue_agents(const ssi_call& c) {
  int queue = c.variable_int(str("id"));
  bool administrator = c.session.level < level_user;
  if (!acd_report_visible(queue, queue, administrator)) return ssi_done;
  ssi_hooks.acd_statistics(queue, c.session.variables, false, false);
  return ssi_done;
}
int cmd_reset_ip_cache(const ssi_call&) {
  ip_cache_clear();
  return ssi_done;
}

}  // namespace

const ssi_entry ssi_session_commands[] = {
    {"set", cmd_set},
    {"allow", cmd_allow},
    {"template", cmd_template},
    {"load", cmd_load},
    {"load_trunk", cmd_load_trunk},
    {"load_adrbook", cmd_load_adrbook},
    {"load_dialplan", cmd_load_dialplan},
    {"load_rates", cmd_load_rates},
    {"delete_user_alias", cmd_delete_user_alias},
    {"queue_agents", cmd_queue_agents},
    {"reset_ip_cache", cmd_reset_ip_cache},
    {nullptr, nullptr}};

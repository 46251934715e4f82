#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings_file.h"
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/button_actions.h"
#include "webadmin/dial_plan_actions.h"
#include "webadmin/domain_actions.h"
#include "webadmin/form_actions.h"
#include "webadmin/system_actions.h"
#include "webadmin/trunk_actions.h"

namespace {

enum class test_kind { field, value };
enum class permission { any, system_admin, restore, dial_plans, trunks };

struct action_entry {
  const char* field;
  test_kind test;
  permission needs;
  void (*run)(form_context&);
};

using tk = test_kind;
using pm = permission;

// The actions in the order they are tried.
const action_entry actions[] = {
    {"save", tk::field, pm::system_admin, action_save},
    {"adddomain", tk::field, pm::system_admin, action_adddomain},
    {"savetar", tk::field, pm::system_admin, action_savetar},
    {"savepnp", tk::field, pm::system_admin, action_savepnp},
    {"loadcore", tk::field, pm::system_admin, action_loadcore},
    {"savemoh", tk::field, pm::system_admin, action_savemoh},
    {"deletemoh", tk::field, pm::system_admin, action_deletemoh},
    {"newmoh", tk::field, pm::system_admin, action_newmoh},
    {"restart", tk::field, pm::system_admin, action_restart},
    {"restore", tk::field, pm::restore, action_restore},
    {"upload", tk::field, pm::system_admin, action_upload},
    {"dump", tk::field, pm::system_admin, action_dump},
    {"quickdump", tk::field, pm::system_admin, action_quickdump},
    {"templates", tk::field, pm::system_admin, action_templates},
    {"editdomainname", tk::field, pm::system_admin, action_editdomainname},
    {"getconfig", tk::field, pm::system_admin, action_getconfig},
    {"adddialplan", tk::field, pm::dial_plans, action_adddialplan},
    {"addtrunk", tk::field, pm::trunks, action_addtrunk},
    {"setrates", tk::field, pm::trunks, action_setrates},
    {"addbutton", tk::field, pm::any, action_addbutton},
    {"addconf", tk::field, pm::any, action_addconf},
    {"searchadrbook", tk::field, pm::any, action_searchadrbook},
    {"addadrbook", tk::field, pm::any, action_addadrbook},
    {"loadadrbook", tk::field, pm::any, action_loadadrbook},
    {"deletetrunk", tk::field, pm::any, action_deletetrunk},
    {"editaccount", tk::field, pm::any, action_editaccount},
    {"addacc", tk::field, pm::any, action_addacc},
    {"editdomain", tk::field, pm::any, action_editdomain},
    {"savedial", tk::field, pm::dial_plans, action_savedial},
    {"savebutton", tk::field, pm::any, action_savebutton},
    {"editbutton", tk::field, pm::any, action_editbutton},
    {"addreg", tk::field, pm::any, action_addreg},
    {"sendim", tk::field, pm::any, action_sendim},
    {"clearlog", tk::value, pm::system_admin, action_clearlog},
    {"clearreg", tk::value, pm::any, action_clearreg},
    {"welcome", tk::value, pm::any, action_welcome},
    {"checksync", tk::value, pm::any, action_checksync},
    {"trunkdel", tk::value, pm::any, action_trunkdel},
    {"trunkreg", tk::value, pm::any, action_trunkreg},
    {"adrbookdel", tk::value, pm::any, action_adrbookdel},
    {"domaindel", tk::value, pm::system_admin, action_domaindel},
    {"gotodomain", tk::value, pm::system_admin, action_gotodomain},
    {"domainedit", tk::value, pm::system_admin, action_domainedit},
    {"dialplanedit", tk::value, pm::dial_plans, action_dialplanedit},
    {"dialplandel", tk::value, pm::dial_plans, action_dialplandel},
    {"bd", tk::value, pm::any, action_bd},
    {"send_cdr", tk::value, pm::any, action_send_cdr},
    {"midnight_event", tk::value, pm::system_admin, action_midnight_event},
    {"sq", tk::value, pm::any, action_sq},
    {"addaccess", tk::value, pm::system_admin, action_addaccess},
    {"da", tk::value, pm::system_admin, action_da},
    {"bc", tk::value, pm::any, action_bc},
    {"msgdel", tk::value, pm::any, action_msgdel},
    {"editmoh", tk::value, pm::system_admin, action_editmoh},
    {"delete_conf", tk::value, pm::any, action_delete_conf},
    {"sched_conf", tk::value, pm::any, action_sched_conf},
    {"load_conf", tk::value, pm::any, action_load_conf},
    {"delete_call", tk::value, pm::any, action_delete_call},
};
static_assert(sizeof(actions) / sizeof(actions[0]) == 58);

bool permitted(const http_request& request, permission needs) {
  switch (needs) {
    case permission::any: return true;
    case permission::system_admin: return request.is_system_admin();
    case permission::restore:
      return request.is_system_admin() && !default_config_file_name.empty();
    case permission::dial_plans: return request.may_edit_dial_plans();
    case permission::trunks: return request.may_edit_trunks();
  }
  return false;
}

}  // namespace

bool form_has_value(const form_fields& fields, const str& name) {
  auto it = fields.find(name);
  return it != fields.end() && !it->second.empty();
}

bool form_has_action(const form_fields& fields, const str& name) {
  return form_has_value(fields, name) ||
         form_has_value(fields, name + str(".x"));
}

str form_field(const form_fields& fields, const char* name) {
  auto it = fields.find(str(name));
  return it == fields.end() ? str() : it->second;
}

bool may_create_accounts(const http_request& request) {
  return request.domain_admin_may(setting_ac_dom_admin);
}

bool refused_without_domain(http_session& session, const char* form) {
  int d = session.variable_int(str("domain"));
  if (d > 0 && domains.row_exists(d)) return false;
  session.variable(str("no_domain")) = str::t;
  if (log_enabled(log_web, 3)) {
    str f(form);
    log_write(log_web, 3, str::format("%s refused: no domain selected", &f),
              str::null);
  }
  return true;
}

void form_action(http_request& request, const str& page,
                 std::map<str, str>& fields) {
  bool answered = false;
  if (request.has_session()) {
    http_session& session = request.session->second;
    form_context c{request, session, fields, session.variable(str("domain")),
                   str()};
    for (const action_entry& a : actions) {
      str name(a.field);
      bool present = a.test == test_kind::field ? form_has_action(fields, name)
                                                : form_has_value(fields, name);
      if (!present || !permitted(request, a.needs)) continue;
      c.value = form_field(fields, a.field);
      a.run(c);
      answered = c.answered;
      break;
    }
  }
  if (!answered)
    request.serve_page(page.empty() ? str("reg_index.htm") : page, str());
}

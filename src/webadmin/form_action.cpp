#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings_file.h"
#include "foundation/log.h"
#include "web/http_head.h"
#include "web/http_request.h"
#include "web/request_origin.h"
#include "webadmin/button_actions.h"
#include "webadmin/dial_plan_actions.h"
#include "webadmin/domain_actions.h"
#include "webadmin/form_actions.h"
#include "webadmin/system_actions.h"
#include "webadmin/trunk_actions.h"

namespace {

enum class test_kind { field, value };
// What a session needs: `tested` as part of the action's test (the
// dispatcher goes on when it fails), `inside` once the action is taken
// (a failure runs nothing and ends the dispatch).
enum class permission {
  any,
  admin,  // system or domain administrator
  system_admin,
  restore,  // system administrator with a default-configuration file
  dial_plans,
  trunks,
  accounts,  // may_create_accounts
};
// Actions that change the whole system run only on POST.
enum class method { any, post };

struct action_entry {
  const char* field;
  test_kind test;
  permission tested;
  permission inside;
  method only;
  void (*run)(form_context&);
};

using tk = test_kind;
using pm = permission;
constexpr method any_method = method::any;
constexpr method post = method::post;

// The actions in the order they are tried.
const action_entry actions[] = {
    {"save", tk::field, pm::system_admin, pm::any, any_method, action_save},
    {"adddomain", tk::field, pm::system_admin, pm::any, any_method,
     action_adddomain},
    {"savetar", tk::field, pm::system_admin, pm::any, post, action_savetar},
    {"savepnp", tk::field, pm::system_admin, pm::any, any_method,
     action_savepnp},
    {"loadcore", tk::field, pm::system_admin, pm::any, post, action_loadcore},
    {"savemoh", tk::field, pm::system_admin, pm::any, any_method,
     action_savemoh},
    {"deletemoh", tk::field, pm::system_admin, pm::any, any_method,
     action_deletemoh},
    {"newmoh", tk::field, pm::system_admin, pm::any, any_method, action_newmoh},
    {"restart", tk::field, pm::system_admin, pm::any, post, action_restart},
    {"restore", tk::field, pm::restore, pm::any, post, action_restore},
    {"upload", tk::field, pm::system_admin, pm::any, post, action_upload},
    {"dump", tk::field, pm::system_admin, pm::any, any_method, action_dump},
    {"quickdump", tk::field, pm::system_admin, pm::any, any_method,
     action_quickdump},
    {"templates", tk::field, pm::system_admin, pm::any, any_method,
     action_templates},
    {"editdomainname", tk::field, pm::system_admin, pm::any, any_method,
     action_editdomainname},
    {"getconfig", tk::field, pm::system_admin, pm::any, post, action_getconfig},
    {"adddialplan", tk::field, pm::dial_plans, pm::any, any_method,
     action_adddialplan},
    {"addtrunk", tk::field, pm::trunks, pm::any, any_method, action_addtrunk},
    {"setrates", tk::field, pm::trunks, pm::any, any_method, action_setrates},
    {"addbutton", tk::field, pm::any, pm::admin, any_method, action_addbutton},
    {"addconf", tk::field, pm::any, pm::any, any_method, action_addconf},
    {"searchadrbook", tk::field, pm::any, pm::any, any_method,
     action_searchadrbook},
    {"addadrbook", tk::field, pm::any, pm::any, any_method, action_addadrbook},
    {"loadadrbook", tk::field, pm::any, pm::any, any_method,
     action_loadadrbook},
    {"deletetrunk", tk::field, pm::any, pm::trunks, any_method,
     action_deletetrunk},
    {"editaccount", tk::field, pm::any, pm::any, any_method,
     action_editaccount},
    {"addacc", tk::field, pm::any, pm::accounts, any_method, action_addacc},
    {"editdomain", tk::field, pm::any, pm::admin, any_method,
     action_editdomain},
    {"savedial", tk::field, pm::dial_plans, pm::any, any_method,
     action_savedial},
    {"savebutton", tk::field, pm::any, pm::any, any_method, action_savebutton},
    {"editbutton", tk::field, pm::any, pm::any, any_method, action_editbutton},
    {"addreg", tk::field, pm::any, pm::admin, any_method, action_addreg},
    {"sendim", tk::field, pm::any, pm::any, any_method, action_sendim},
    {"clearlog", tk::value, pm::system_admin, pm::any, any_method,
     action_clearlog},
    {"clearreg", tk::value, pm::any, pm::any, any_method, action_clearreg},
    {"welcome", tk::value, pm::any, pm::any, any_method, action_welcome},
    {"checksync", tk::value, pm::any, pm::any, any_method, action_checksync},
    {"trunkdel", tk::value, pm::any, pm::trunks, any_method, action_trunkdel},
    {"trunkreg", tk::value, pm::any, pm::trunks, any_method, action_trunkreg},
    {"adrbookdel", tk::value, pm::any, pm::any, any_method, action_adrbookdel},
    {"domaindel", tk::value, pm::system_admin, pm::any, any_method,
     action_domaindel},
    {"gotodomain", tk::value, pm::system_admin, pm::any, any_method,
     action_gotodomain},
    {"domainedit", tk::value, pm::system_admin, pm::any, any_method,
     action_domainedit},
    {"dialplanedit", tk::value, pm::dial_plans, pm::any, any_method,
     action_dialplanedit},
    {"dialplandel", tk::value, pm::dial_plans, pm::any, any_method,
     action_dialplandel},
    {"bd", tk::value, pm::any, pm::admin, any_method, action_bd},
    {"send_cdr", tk::value, pm::any, pm::admin, any_method, action_send_cdr},
    {"midnight_event", tk::value, pm::system_admin, pm::any, any_method,
     action_midnight_event},
    {"sq", tk::value, pm::any, pm::any, any_method, action_sq},
    {"addaccess", tk::value, pm::system_admin, pm::any, any_method,
     action_addaccess},
    {"da", tk::value, pm::system_admin, pm::any, any_method, action_da},
    {"bc", tk::value, pm::any, pm::admin, any_method, action_bc},
    {"msgdel", tk::value, pm::any, pm::any, any_method, action_msgdel},
    {"editmoh", tk::value, pm::system_admin, pm::any, any_method,
     action_editmoh},
    {"delete_conf", tk::value, pm::any, pm::any, any_method,
     action_delete_conf},
    {"sched_conf", tk::value, pm::any, pm::any, any_method, action_sched_conf},
    {"load_conf", tk::value, pm::any, pm::any, any_method, action_load_conf},
    {"delete_call", tk::value, pm::any, pm::any, any_method,
     action_delete_call},
};
static_assert(sizeof(actions) / sizeof(actions[0]) == 58);

bool permitted(const http_request& request, permission needs) {
  switch (needs) {
    case permission::any: return true;
    case permission::admin: return request.is_admin();
    case permission::system_admin: return request.is_system_admin();
    case permission::restore:
      return request.is_system_admin() && !default_config_file_name.empty();
    case permission::dial_plans: return request.may_edit_dial_plans();
    case permission::trunks: return request.may_edit_trunks();
    case permission::accounts: return may_create_accounts(request);
  }
  return false;
}

// The first action the fields name whose test passes; null when none.
const action_entry* find_action(const http_request& request,
                                const form_fields& fields, bool posted) {
  for (const action_entry& a : actions) {
    str name(a.field);
    bool present = a.test == test_kind::field ? form_has_action(fields, name)
                                              : form_has_value(fields, name);
    if (!present || !permitted(request, a.tested)) continue;
    if (a.only == method::post && !posted) continue;
    return &a;
  }
  return nullptr;
}

// The request came from a page of this server, or from no browser page at
// all; otherwise the refusal is logged.
bool from_own_origin(const http_request& request, const http_head& head) {
  str refused;
  if (request_from_own_origin(head, request.secure, refused)) return true;
  if (log_enabled(log_web, 3))
    log_write(log_web, 3,
              str::format("Form action refused from origin %s", &refused),
              str::null);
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
    http_head head = parse_http_head(request.request_text);
    bool posted = head.request_line.word(0, str(" \t")) == "POST";
    const action_entry* a = find_action(request, fields, posted);
    if (a != nullptr && from_own_origin(request, head) &&
        permitted(request, a->inside)) {
      http_session& session = request.session->second;
      form_context c{request, session, fields, session.variable(str("domain")),
                     form_field(fields, a->field)};
      a->run(c);
      answered = c.answered;
    }
  }
  if (!answered)
    request.serve_page(page.empty() ? str("reg_index.htm") : page, str());
}
